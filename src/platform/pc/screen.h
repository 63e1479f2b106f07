// The PC's 80 x 25 colour text screen: cells, cursor, current colours and cursor shape.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

// One character cell: a code page 437 byte and its attribute.
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t fg = 7;  // text colour 0-15
  std::uint8_t bg = 0;  // background 0-7
  bool blink = false;

  friend bool operator==(const Cell&, const Cell&) = default;
};

// Start and end scan line of the cursor; bit 5 of the start line hides it.
struct CursorShape {
  std::uint8_t start = 6;
  std::uint8_t end = 7;

  bool hidden() const { return (start & 0x20) != 0; }
  // A block reaches up into the upper half of the cell; an underline stays in the bottom lines.
  bool block() const { return !hidden() && start < 4; }
  friend bool operator==(const CursorShape&, const CursorShape&) = default;
};

class Screen {
 public:
  Screen();

  // Cells are addressed 1-based, as the program addresses the screen.
  const Cell& CellAt(int column, int row) const { return cells_[Index(column, row)]; }
  Cell& CellAt(int column, int row) { return cells_[Index(column, row)]; }

  int cursor_column() const { return column_; }
  int cursor_row() const { return row_; }
  std::uint8_t text_colour() const { return fg_; }
  std::uint8_t background() const { return bg_; }
  bool blink() const { return blink_; }
  CursorShape cursor_shape() const { return shape_; }

  // A colour of 16 or more is taken modulo 16 and blinks.
  void SetTextColour(int colour);
  void SetBackground(int colour);
  // Light grey on black, the colours the screen had when the program started.
  void RestoreStartColours();
  // A position outside the screen is ignored.
  void MoveCursor(int column, int row);
  // Writes one byte: 8 moves left without erasing, 10 moves down, 13 goes to column 1,
  // 7 is the bell (returns true), every other byte is shown as its glyph.
  // Inline for the glyphs, which are nearly every byte written.
  bool WriteChar(std::uint8_t ch) {
    if (ch > 13 || (ch != 7 && ch != 8 && ch != 10 && ch != 13)) {
      cells_[Index(column_, row_)] = Cell{ch, fg_, bg_, blink_};
      if (column_ < kScreenColumns) {
        ++column_;
      } else {
        column_ = 1;
        LineFeed();
      }
      return false;
    }
    return WriteControl(ch);
  }
  void EndLine();
  void Clear();
  void ClearToEndOfLine();
  void SetCursorShape(CursorShape shape) { shape_ = shape; }

  // The text of one row (80 code page 437 bytes), for tests and printing.
  std::string RowText(int row) const;

 private:
  // The rows are kept as a ring: screen row 1 is stored at top_, and a scroll moves top_ on by
  // one row instead of moving every cell, so a long listing costs the same per line however many
  // rows it scrolls.
  int Index(int column, int row) const {
    int stored = top_ + row - 1;
    if (stored >= kScreenRows) stored -= kScreenRows;
    return stored * kScreenColumns + (column - 1);
  }
  Cell Blank() const;
  void LineFeed();
  // The bell, 8, 10 and 13.
  bool WriteControl(std::uint8_t ch);

  std::array<Cell, kScreenColumns * kScreenRows> cells_;
  int top_ = 0;  // where screen row 1 is stored
  int column_ = 1;
  int row_ = 1;
  std::uint8_t fg_ = 7;
  std::uint8_t bg_ = 0;
  bool blink_ = false;
  CursorShape shape_;
};

}  // namespace platform
