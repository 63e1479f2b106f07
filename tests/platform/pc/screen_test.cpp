// The screen model against a plain grid that scrolls by moving every row: after long runs of
// writes, line ends, scrolls, cursor moves and clears, both hold the same cells, colours
// included, and the same cursor.

#include "platform/pc/screen.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>

namespace {

using platform::Cell;
using platform::kScreenColumns;
using platform::kScreenRows;
using platform::Screen;

// The screen as a flat grid, row after row, scrolled by copying rows up.
class PlainGrid {
 public:
  PlainGrid() { cells_.fill(Cell{}); }

  void SetTextColour(int colour) {
    fg_ = static_cast<std::uint8_t>(colour & 15);
    blink_ = colour >= 16;
  }
  void SetBackground(int colour) { bg_ = static_cast<std::uint8_t>(colour & 7); }
  void MoveCursor(int column, int row) {
    if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return;
    column_ = column;
    row_ = row;
  }
  void WriteChar(std::uint8_t ch) {
    if (ch == 7) return;
    if (ch == 8) {
      if (column_ > 1) --column_;
      return;
    }
    if (ch == 10) return LineFeed();
    if (ch == 13) {
      column_ = 1;
      return;
    }
    Put(column_, row_) = Cell{ch, fg_, bg_, blink_};
    if (column_ < kScreenColumns) {
      ++column_;
    } else {
      column_ = 1;
      LineFeed();
    }
  }
  void Clear() {
    cells_.fill(Blank());
    column_ = 1;
    row_ = 1;
  }
  void ClearToEndOfLine() {
    for (int c = column_; c <= kScreenColumns; ++c) Put(c, row_) = Blank();
  }

  const Cell& At(int column, int row) const {
    return cells_[(row - 1) * kScreenColumns + column - 1];
  }
  int column() const { return column_; }
  int row() const { return row_; }

 private:
  Cell& Put(int column, int row) { return cells_[(row - 1) * kScreenColumns + column - 1]; }
  Cell Blank() const { return Cell{' ', fg_, bg_, blink_}; }
  void LineFeed() {
    if (row_ < kScreenRows) {
      ++row_;
      return;
    }
    for (int r = 1; r < kScreenRows; ++r)
      for (int c = 1; c <= kScreenColumns; ++c) Put(c, r) = At(c, r + 1);
    for (int c = 1; c <= kScreenColumns; ++c) Put(c, kScreenRows) = Blank();
  }

  std::array<Cell, kScreenColumns * kScreenRows> cells_;
  int column_ = 1;
  int row_ = 1;
  std::uint8_t fg_ = 7;
  std::uint8_t bg_ = 0;
  bool blink_ = false;
};

// Every cell and the cursor agree; the first difference is named.
::testing::AssertionResult SameScreen(const Screen& screen, const PlainGrid& grid) {
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& got = screen.CellAt(column, row);
      const Cell& want = grid.At(column, row);
      if (!(got == want))
        return ::testing::AssertionFailure()
               << "cell " << column << "," << row << " holds " << int{got.ch} << " in "
               << int{got.fg} << "/" << int{got.bg} << (got.blink ? " blinking" : "") << ", not "
               << int{want.ch} << " in " << int{want.fg} << "/" << int{want.bg}
               << (want.blink ? " blinking" : "");
    }
  }
  if (screen.cursor_column() != grid.column() || screen.cursor_row() != grid.row())
    return ::testing::AssertionFailure()
           << "cursor at " << screen.cursor_column() << "," << screen.cursor_row() << ", not "
           << grid.column() << "," << grid.row();
  return ::testing::AssertionSuccess();
}

struct Mix {
  const char* name;
  int line_ends;    // in 100: a line end (13 10) instead of a character
  int moves;        // in 1000: a cursor move, now and then outside the screen
  int clears;       // in 10000: the whole screen
  int line_clears;  // in 1000: to the end of the row
};

class ScreenScroll : public ::testing::TestWithParam<Mix> {};

TEST_P(ScreenScroll, HoldsTheSameCellsAsAGridThatMovesEveryRow) {
  const Mix mix = GetParam();
  std::mt19937 random(12345);
  auto chance = [&](int in) { return static_cast<int>(random() % static_cast<unsigned>(in)); };
  Screen screen;
  PlainGrid grid;
  for (int step = 0; step < 200'000; ++step) {
    if (chance(100) < mix.line_ends) {
      screen.EndLine();
      grid.WriteChar(13);
      grid.WriteChar(10);
    } else if (chance(1000) < mix.moves) {
      const int column = chance(84) - 1;
      const int row = chance(29) - 1;
      screen.MoveCursor(column, row);
      grid.MoveCursor(column, row);
    } else if (chance(10000) < mix.clears) {
      screen.Clear();
      grid.Clear();
    } else if (chance(1000) < mix.line_clears) {
      screen.ClearToEndOfLine();
      grid.ClearToEndOfLine();
    } else if (chance(50) == 0) {
      const int colour = chance(32);
      const int background = chance(8);
      screen.SetTextColour(colour);
      grid.SetTextColour(colour);
      screen.SetBackground(background);
      grid.SetBackground(background);
    } else {
      // Every byte, the control bytes 7, 8, 10 and 13 among them.
      const auto ch = static_cast<std::uint8_t>(chance(256));
      EXPECT_EQ(screen.WriteChar(ch), ch == 7);
      grid.WriteChar(ch);
    }
    if (step % 997 == 0) {
      ASSERT_TRUE(SameScreen(screen, grid)) << "after step " << step;
    }
  }
  ASSERT_TRUE(SameScreen(screen, grid));
  // A copy keeps the rows in their places.
  const Screen copy = screen;
  EXPECT_TRUE(SameScreen(copy, grid));
  for (int row = 1; row <= kScreenRows; ++row) {
    std::string text;
    for (int column = 1; column <= kScreenColumns; ++column)
      text.push_back(static_cast<char>(grid.At(column, row).ch));
    EXPECT_EQ(screen.RowText(row), text) << "row " << row;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Mixes, ScreenScroll,
    ::testing::Values(
        // A listing: short lines, each scrolling the screen once it is full.
        Mix{"Listing", 20, 0, 0, 0},
        // Long runs of characters that wrap at column 80 and scroll from there.
        Mix{"Wrapping", 0, 0, 0, 0},
        // Everything at once: moves into the scrolled rows, clears of the screen and of rows.
        Mix{"Mixed", 10, 20, 5, 20}),
    [](const ::testing::TestParamInfo<Mix>& info) { return std::string(info.param.name); });

}  // namespace
