#include "platform/pc/screen_text.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace platform {

namespace {

void PutNumber(TextOut& out, int n) {
  char digits[4];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0 && count < sizeof digits);
  while (count > 0) out.Put(std::string_view(&digits[--count], 1));
}

// What a cell looks like in the colour mode: cells with the same key need no new SGR between them.
int StyleKey(const Cell& cell, ColourMode mode) {
  if (mode == ColourMode::kNone)
    return (cell.fg >= 8 ? 1 : 0) | (cell.bg != 0 ? 2 : 0) | (cell.blink ? 4 : 0);
  return cell.fg | cell.bg << 4 | (cell.blink ? 1 << 7 : 0);
}

// The SGR sequence that sets a cell's look from the terminal's plain state.
void PutStyle(TextOut& out, const Cell& cell, ColourMode mode) {
  out.Put("\x1b[0");
  if (mode == ColourMode::kNone) {
    if (cell.fg >= 8) out.Put(";1");
    if (cell.bg != 0) out.Put(";7");
  } else {
    out.Put(";");
    if (mode == ColourMode::kSixteen) {
      PutNumber(out, (cell.fg >= 8 ? 90 : 30) + AnsiOfDos(cell.fg));
    } else {
      PutNumber(out, 30 + AnsiOfDos(cell.fg));
      if (cell.fg >= 8) out.Put(";1");
    }
    out.Put(";");
    PutNumber(out, 40 + AnsiOfDos(cell.bg));
  }
  if (cell.blink) out.Put(";5");
  out.Put("m");
}

}  // namespace

std::string PlainRowText(const Screen& screen, int row) {
  std::string text;
  AppendPlainRowText(screen, row, text);
  return text;
}

void AppendPlainRowText(const Screen& screen, int row, std::string& text) {
  const Cell* const cells = screen.RowCells(row);
  // Nearly every row is plain ASCII, each cell one byte of UTF-8: its characters are taken in
  // one sweep, and only a row with other glyphs is gone over again.
  // The cells are read as plain numbers, the character in the byte that comes first, which
  // the compiler can sweep many at a time.
  static_assert(sizeof(Cell) == 4 && offsetof(Cell, ch) == 0);
  constexpr int kCharShift = std::endian::native == std::endian::little ? 0 : 24;
  std::uint32_t words[kScreenColumns];
  std::memcpy(words, static_cast<const void*>(cells), sizeof words);
  char line[kScreenColumns];
  unsigned outside = 0;  // non-zero when a character is no printable ASCII
  for (int column = 0; column < kScreenColumns; ++column) {
    const auto ch = static_cast<std::uint8_t>(words[column] >> kCharShift);
    line[column] = static_cast<char>(ch);
    outside |= static_cast<std::uint8_t>(ch - 32) >= 95 ? 1u : 0u;
  }
  const bool ascii = outside == 0;
  if (ascii) {
    // The blanks at its end eight at a time, then one by one.
    std::size_t used = kScreenColumns;
    constexpr std::uint64_t kEightBlanks = 0x2020202020202020;
    for (std::uint64_t last; used >= 8; used -= 8) {
      std::memcpy(&last, line + used - 8, 8);
      if (last != kEightBlanks) break;
    }
    while (used > 0 && line[used - 1] == ' ') --used;
    text.append(line, used);
    return;
  }
  const PrintedGlyphs& glyphs = Utf8Glyphs();
  char utf8[kScreenColumns * sizeof(PrintedGlyph::bytes)];
  std::size_t length = 0;
  std::size_t kept = 0;  // the length up to the last glyph that is no blank
  for (int column = 0; column < kScreenColumns; ++column) {
    const PrintedGlyph& glyph = glyphs[cells[column].ch];
    std::memcpy(utf8 + length, glyph.bytes, sizeof glyph.bytes);
    length += glyph.length;
    if (glyph.length != 1 || glyph.bytes[0] != ' ') kept = length;
  }
  text.append(utf8, kept);
}

void BufferOut::Put(std::string_view text) {
  for (char c : text) {
    if (length_ < size_) buffer_[length_++] = c;
  }
}

void WriteSgrRow(TextOut& out, const Screen& screen, int row, int last_column, ColourMode mode,
                 const PrintedGlyphs* glyphs) {
  bool coloured = false;
  int current = 0;
  for (int column = 1; column <= last_column; ++column) {
    const Cell& cell = screen.CellAt(column, row);
    if (!coloured || StyleKey(cell, mode) != current) {
      PutStyle(out, cell, mode);
      coloured = true;
      current = StyleKey(cell, mode);
    }
    if (cell.ch == 0) {
      out.Put(" ");
    } else if (glyphs != nullptr) {
      const PrintedGlyph& glyph = (*glyphs)[cell.ch];
      out.Put(std::string_view(glyph.bytes, glyph.length));
    } else {
      out.Put(Cp437ToUtf8(cell.ch));
    }
  }
  if (coloured) out.Put("\x1b[0m");
}

}  // namespace platform
