// The PC's 80 x 25 colour text screen: cells, cursor, current colours and cursor shape.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

  // Every byte but the bell, 8, 10 and 13 is shown as its glyph.
  static constexpr bool IsGlyph(std::uint8_t ch) {
    return ch > 13 || ((1u << ch) & (1u << 7 | 1u << 8 | 1u << 10 | 1u << 13)) == 0;
  }

  // Cells are addressed 1-based, as the program addresses the screen.
  const Cell& CellAt(int column, int row) const { return cells_[Index(column, row)]; }
  Cell& CellAt(int column, int row) { return cells_[Index(column, row)]; }

  // The 80 cells of a row, from column 1 on, side by side.
  const Cell* RowCells(int row) const { return &cells_[Index(1, row)]; }

  int cursor_column() const { return column_; }
  int cursor_row() const { return row_; }
  std::uint8_t text_colour() const { return fg_; }
  std::uint8_t background() const { return bg_; }
  bool blink() const { return blink_; }
  CursorShape cursor_shape() const { return shape_; }

  // A colour of 16 or more is taken modulo 16 and blinks.
  void SetTextColour(int colour) {
    fg_ = static_cast<std::uint8_t>(colour & 15);
    blink_ = colour >= 16;
  }
  void SetBackground(int colour) { bg_ = static_cast<std::uint8_t>(colour & 7); }
  // Light grey on black, the colours the screen had when the program started.
  void RestoreStartColours();
  // A position outside the screen is ignored.
  void MoveCursor(int column, int row);
  // Writes one byte: 8 moves left without erasing, 10 moves down, 13 goes to column 1,
  // 7 is the bell (returns true), every other byte is shown as its glyph.
  // Inline for the glyphs, which are nearly every byte written.
  bool WriteChar(std::uint8_t ch) {
    if (IsGlyph(ch)) {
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
  // Writes glyphs at the cursor along its row, each as WriteChar writes it, and stops before
  // the first byte that is no glyph (7, 8, 10, 13) and once the cursor stands in column 80,
  // where the next glyph would wrap: a run of text goes into its row's cells whole. Returns how
  // many bytes it wrote.
  std::size_t WriteGlyphs(std::string_view bytes) {
    const std::size_t room = static_cast<std::size_t>(kScreenColumns - column_);
    const std::size_t count = GlyphsAtStart(bytes.substr(0, room));
    // The cells of a row lie side by side in the ring; each is its byte on the current look.
    Cell* const cells = &cells_[Index(column_, row_)];
    Cell cell{' ', fg_, bg_, blink_};
    for (std::size_t i = 0; i < count; ++i) {
      cell.ch = static_cast<std::uint8_t>(bytes[i]);
      cells[i] = cell;
    }
    column_ += static_cast<int>(count);
    return count;
  }
  // Puts cells, each with its own look, at the cursor along its row, as WriteChar would write
  // their characters in their looks: for a writer that builds a row's cells itself. The cells'
  // characters must be glyphs; no more are put than leave the cursor in column 80. Returns how
  // many it put.
  std::size_t PutCells(const Cell* cells, std::size_t count) {
    const std::size_t room = static_cast<std::size_t>(kScreenColumns - column_);
    if (count > room) count = room;
    std::copy(cells, cells + count, &cells_[Index(column_, row_)]);
    column_ += static_cast<int>(count);
    return count;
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
  // How many bytes from the start of `bytes` are glyphs. Eight bytes at a time are passed over
  // when none of them is below 14, as text nearly always is.
  static std::size_t GlyphsAtStart(std::string_view bytes) {
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHighBits = 0x8080808080808080;
    std::size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + at, 8);
      if (((word - kOnes * 14) & ~word & kHighBits) != 0) break;
    }
    while (at < bytes.size() && IsGlyph(static_cast<std::uint8_t>(bytes[at]))) ++at;
    return at;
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
