// The screen model's paths for whole runs: glyphs written along a row and cells put in a row at
// once must leave what writing them one character at a time leaves, and a row read in one sweep
// must give the text that reading it cell by cell gives.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/cp437.h"
#include "platform/pc/screen.h"
#include "platform/pc/screen_text.h"

namespace {

using platform::Cell;
using platform::kScreenColumns;
using platform::kScreenRows;
using platform::Screen;

void ExpectSameScreens(const Screen& a, const Screen& b, const std::string& what) {
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      ASSERT_EQ(a.CellAt(column, row), b.CellAt(column, row))
          << what << ": cell " << column << "," << row;
    }
  }
  EXPECT_EQ(a.cursor_column(), b.cursor_column()) << what;
  EXPECT_EQ(a.cursor_row(), b.cursor_row()) << what;
}

// A screen that has scrolled, so that its rows are stored away from where they are shown, with
// the cursor at a place and in colours.
Screen ScrolledScreen(int column, int row, int text_colour, int background) {
  Screen screen;
  for (int line = 0; line < 37; ++line) {
    screen.SetTextColour(line % 16);
    for (char c : "line " + std::to_string(line)) screen.WriteChar(static_cast<std::uint8_t>(c));
    screen.EndLine();
  }
  screen.MoveCursor(column, row);
  screen.SetTextColour(text_colour);
  screen.SetBackground(background);
  return screen;
}

struct RunCase {
  std::string bytes;
  std::size_t written;  // how many WriteGlyphs takes from column 70
};

const RunCase kRunCases[] = {
    {"", 0},
    {"abc", 3},
    {"eight ch", 8},
    {"nine char", 9},
    {"past the row's end", 10},     // column 70 to 79: the cursor stops in column 80
    {std::string("ab\acd", 5), 2},  // the bell
    {"ab\bcd", 2},
    {"ab\ncd", 2},
    {"ab\rcd", 2},
    {std::string("\0\x01\x09\x0b\x0c\x0e\x1b\x7f\xff", 9), 9},  // other low bytes are glyphs
    {"\x07", 0},
    {"12345678\r", 8},
};

TEST(RowRuns, WriteGlyphsStopsBeforeANonGlyphAndAtColumn80AndWritesAsWriteCharDoes) {
  for (const RunCase& c : kRunCases) {
    for (const bool blink : {false, true}) {
      Screen fast = ScrolledScreen(70, 25, blink ? 30 : 14, 1);
      Screen stepwise = fast;
      EXPECT_EQ(fast.WriteGlyphs(c.bytes), c.written) << c.bytes;
      for (std::size_t i = 0; i < c.written; ++i)
        stepwise.WriteChar(static_cast<std::uint8_t>(c.bytes[i]));
      ExpectSameScreens(fast, stepwise, c.bytes);
    }
  }
}

TEST(RowRuns, WriteGlyphsInColumn80WritesNothing) {
  Screen screen = ScrolledScreen(80, 7, 7, 0);
  const Screen before = screen;
  EXPECT_EQ(screen.WriteGlyphs("wraps"), 0u);
  ExpectSameScreens(screen, before, "column 80");
}

TEST(RowRuns, PutCellsPutsTheirOwnLooksAndNoMoreThanTheRowHolds) {
  std::vector<Cell> cells;
  for (int i = 0; i < 20; ++i)
    cells.push_back(Cell{static_cast<std::uint8_t>('A' + i), static_cast<std::uint8_t>(i % 16),
                         static_cast<std::uint8_t>(i % 8), i % 5 == 0});
  for (int column : {1, 40, 61, 70, 80}) {
    Screen fast = ScrolledScreen(column, 12, 9, 3);
    Screen stepwise = fast;
    const std::size_t room = static_cast<std::size_t>(kScreenColumns - column);
    const std::size_t expected = std::min(room, cells.size());
    EXPECT_EQ(fast.PutCells(cells.data(), cells.size()), expected) << column;
    for (std::size_t i = 0; i < expected; ++i) {
      stepwise.SetTextColour(cells[i].fg + (cells[i].blink ? 16 : 0));
      stepwise.SetBackground(cells[i].bg);
      stepwise.WriteChar(cells[i].ch);
    }
    // The current colours are the screen's own: PutCells leaves them.
    stepwise.SetTextColour(9);
    stepwise.SetBackground(3);
    ExpectSameScreens(fast, stepwise, "from column " + std::to_string(column));
    EXPECT_EQ(fast.text_colour(), 9);
    EXPECT_EQ(fast.background(), 3);
  }
}

// A row's text as the cells give it one by one: each glyph in UTF-8, then the blanks at the end
// taken off.
std::string RowTextCellByCell(const Screen& screen, int row) {
  std::string text;
  for (int column = 1; column <= kScreenColumns; ++column)
    text.append(platform::Cp437ToUtf8(screen.CellAt(column, row).ch));
  const std::size_t end = text.find_last_not_of(' ');
  text.resize(end == std::string::npos ? 0 : end + 1);
  return text;
}

TEST(RowRuns, ARowReadInOneSweepIsTheTextOfItsCells) {
  // Rows of every byte, of ASCII only, of blanks with a last glyph in each column, blanks made
  // of byte 0, no-break spaces (255) at the end, and rows left blank.
  std::vector<std::string> rows;
  for (int start = 0; start < 256; start += 80) {
    std::string row;
    for (int byte = start; byte < start + 80 && byte < 256; ++byte) row += static_cast<char>(byte);
    rows.push_back(row);
  }
  rows.push_back(std::string(79, 'a') + "b");
  rows.push_back("ends in blanks      ");
  rows.push_back(std::string(3, '\0') + "nul blanks" + std::string(20, '\0'));
  rows.push_back("no-break\xff\xff");
  for (int column : {1, 8, 9, 16, 17, 32, 33, 48, 49, 64, 65, 72, 73, 80})
    rows.push_back(std::string(column - 1, ' ') + "x");
  rows.push_back(std::string(80, ' '));
  rows.push_back("");

  Screen screen;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Rows past the 25th scroll the screen, so the rows are read from every place in the ring.
    screen.MoveCursor(1, kScreenRows);
    screen.EndLine();
    screen.MoveCursor(1, kScreenRows - 1);
    screen.SetTextColour(static_cast<int>(i % 32));
    for (std::size_t c = 0; c < rows[i].size() && c < 80; ++c) {
      const auto ch = static_cast<std::uint8_t>(rows[i][c]);
      if (Screen::IsGlyph(ch)) {
        screen.WriteChar(ch);
      } else {
        screen.CellAt(static_cast<int>(c) + 1, kScreenRows - 1).ch = ch;
        screen.MoveCursor(static_cast<int>(c) + 2, kScreenRows - 1);
      }
    }
    for (int row = 1; row <= kScreenRows; ++row) {
      ASSERT_EQ(platform::PlainRowText(screen, row), RowTextCellByCell(screen, row))
          << "after row " << i << ", row " << row;
    }
    std::string appended = "before|";
    platform::AppendPlainRowText(screen, kScreenRows - 1, appended);
    EXPECT_EQ(appended, "before|" + RowTextCellByCell(screen, kScreenRows - 1));
  }
}

}  // namespace
