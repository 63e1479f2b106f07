#include "platform/pc/screen_text.h"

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
  for (int column = 1; column <= kScreenColumns; ++column)
    text.append(Cp437ToUtf8(screen.CellAt(column, row).ch));
  const std::size_t end = text.find_last_not_of(' ');
  text.resize(end == std::string::npos ? 0 : end + 1);
  return text;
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
