/*
 * Turns marked text and a real screen into the same form, one text character and one colour digit
 * for each column, so that ExpectScreen can compare them row by row.
 */
#include "support/screen_rows.h"

#include <gtest/gtest.h>

namespace testing_support {

RowSpec ParseRow(std::string_view row_text, char fill) {
  RowSpec row;
  char colour = fill;
  for (std::size_t i = 0; i < row_text.size(); ++i) {
    // A mark needs all three characters, so a lone brace stays text. With fill '7', "AB{A}C" gives
    // the text "ABC" and the colours "77A" before padding.
    if (row_text[i] == '{' && i + 2 < row_text.size() && row_text[i + 2] == '}') {
      colour = row_text[i + 1];
      i += 2;
      continue;
    }
    row.text.push_back(row_text[i]);
    row.colours.push_back(colour);
  }
  // Short rows are padded to the screen's width and longer ones are cut there.
  row.text.resize(platform::kScreenColumns, ' ');
  row.colours.resize(platform::kScreenColumns, fill);
  return row;
}

RowSpec RowOf(const platform::Screen& screen, int row) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  RowSpec out;
  for (int column = 1; column <= platform::kScreenColumns; ++column) {
    const platform::Cell& cell = screen.CellAt(column, row);
    out.text.push_back(static_cast<char>(cell.ch));
    out.colours.push_back(kHex[cell.fg]);
  }
  return out;
}

void ExpectScreen(const platform::Screen& screen, const std::vector<std::string>& rows, char fill) {
  for (int row = 1; row <= platform::kScreenRows; ++row) {
    const std::string row_text = row <= static_cast<int>(rows.size()) ? rows[row - 1] : "";
    const RowSpec expected = ParseRow(row_text, fill);
    const RowSpec actual = RowOf(screen, row);
    EXPECT_EQ(actual.text, expected.text) << "row " << row;
    EXPECT_EQ(actual.colours, expected.colours) << "row " << row;
    for (int column = 1; column <= platform::kScreenColumns; ++column) {
      const platform::Cell& cell = screen.CellAt(column, row);
      // This stops at the first bad cell, whereas the comparisons above go on to later rows.
      ASSERT_TRUE(cell.bg == 0 && !cell.blink) << "row " << row << " column " << column;
    }
  }
}

}  // namespace testing_support
