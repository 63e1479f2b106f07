/*
 * Checks a whole screen against rows of marked text: ParseRow expands the expected row, RowOf
 * reads the actual one, and ExpectScreen compares the two as strings of equal width.
 */
#include "support/screen_spec.h"

#include <gtest/gtest.h>

namespace testing_support {

RowSpec ParseRow(std::string_view spec, char fill) {
  RowSpec row;
  char colour = fill;
  for (std::size_t i = 0; i < spec.size(); ++i) {
    // The mark itself takes up no column: "{2}Hi" fills two cells, both in colour '2'. The colour
    // holds until the next mark or the end of the row.
    if (spec[i] == '{' && i + 2 < spec.size() && spec[i + 2] == '}') {
      colour = spec[i + 1];
      i += 2;
      continue;
    }
    row.text.push_back(spec[i]);
    row.colours.push_back(colour);
  }
  row.text.resize(platform::kScreenColumns, ' ');
  // The padding takes fill, not the last marked colour.
  row.colours.resize(platform::kScreenColumns, fill);
  return row;
}

RowSpec RowOf(const platform::Screen& screen, int row) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  RowSpec out;
  for (int column = 1; column <= platform::kScreenColumns; ++column) {
    const platform::Cell& cell = screen.CellAt(column, row);
    out.text.push_back(static_cast<char>(cell.ch));
    // Colour 10 becomes 'A', the digit a mark would use, so marks must be written in upper case.
    out.colours.push_back(kHex[cell.fg]);
  }
  return out;
}

void ExpectScreen(const platform::Screen& screen, const std::vector<std::string>& rows, char fill) {
  for (int row = 1; row <= platform::kScreenRows; ++row) {
    const std::string spec = row <= static_cast<int>(rows.size()) ? rows[row - 1] : "";
    const RowSpec expected = ParseRow(spec, fill);
    const RowSpec actual = RowOf(screen, row);
    EXPECT_EQ(actual.text, expected.text) << "row " << row;
    EXPECT_EQ(actual.colours, expected.colours) << "row " << row;
    for (int column = 1; column <= platform::kScreenColumns; ++column) {
      const platform::Cell& cell = screen.CellAt(column, row);
      ASSERT_TRUE(cell.bg == 0 && !cell.blink) << "row " << row << " column " << column;
    }
  }
}

}  // namespace testing_support
