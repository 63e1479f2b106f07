// Whole screens written as rows of text with colour marks: "{X}" (X a hex digit) sets the text
// colour for the characters after it; the cells after the text are blank in colour `fill`.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/screen.h"

namespace testing_support {

struct RowSpec {
  std::string text;
  std::string colours;
};

RowSpec ParseRow(std::string_view row_text, char fill);
RowSpec RowOf(const platform::Screen& screen, int row);
// Compares every row of the screen, text and colours, all on black without blinking; rows past
// the list are blank in `fill`.
void ExpectScreen(const platform::Screen& screen, const std::vector<std::string>& rows,
                  char fill = '7');

}  // namespace testing_support
