/*
 * Keeps the state of the text screen as bytes are written to it. Cells are stored as a ring of
 * rows starting at top_, so cursor moves, scrolling and clearing change a few fields and blank
 * cells rather than shift the contents.
 */
#include "platform/pc/screen.h"

#include <algorithm>

namespace platform {

Screen::Screen() {
  cells_.fill(Cell{});
}

void Screen::RestoreStartColours() {
  fg_ = 7;
  bg_ = 0;
  blink_ = false;
}

void Screen::MoveCursor(int column, int row) {
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return;
  column_ = column;
  row_ = row;
}

Cell Screen::Blank() const {
  return Cell{' ', fg_, bg_, blink_};
}

void Screen::LineFeed() {
  if (row_ < kScreenRows) {
    ++row_;
    return;
  }
  // The old top row becomes the new bottom row, blank in the current colours.
  const auto old_top = cells_.begin() + top_ * kScreenColumns;
  // Blanked before top_ moves on, while top_ still names the row scrolled out. With top_ at 24,
  // the next line makes it 0, and stored row 24 is then screen row 25.
  std::fill(old_top, old_top + kScreenColumns, Blank());
  top_ = top_ + 1 == kScreenRows ? 0 : top_ + 1;
}

bool Screen::WriteControl(std::uint8_t ch) {
  switch (ch) {
    case 7:
      return true;
    case 8:
      if (column_ > 1) --column_;
      break;
    case 10:
      LineFeed();
      break;
    case 13:
      column_ = 1;
      break;
  }
  return false;
}

void Screen::EndLine() {
  // 13, then 10.
  column_ = 1;
  LineFeed();
}

void Screen::Clear() {
  cells_.fill(Blank());
  top_ = 0;
  column_ = 1;
  row_ = 1;
}

// The cursor stays where it is.
void Screen::ClearToEndOfLine() {
  for (int c = column_; c <= kScreenColumns; ++c) cells_[Index(c, row_)] = Blank();
}

std::string Screen::RowText(int row) const {
  std::string text;
  for (int c = 1; c <= kScreenColumns; ++c) text.push_back(static_cast<char>(CellAt(c, row).ch));
  return text;
}

}  // namespace platform
