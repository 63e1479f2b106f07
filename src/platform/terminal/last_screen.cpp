/*
 * Prints the screen row by row into a caller's fixed buffer, from the top down to the last row
 * worth keeping, and cuts the unseen blanks off each row's end. The string variant runs the same
 * code over its own 96 KB buffer and shrinks it to the length written.
 */
#include "platform/terminal/last_screen.h"

namespace platform {

namespace {

bool ShowsNothing(const Cell& cell) {
  return (cell.ch == ' ' || cell.ch == 0) && cell.bg == 0;
}

// The last row that shows something or holds the cursor (0: none).
int LastRowShown(const Screen& screen) {
  // A cursor in column 1 does not count its own row, since the CR LF after the row above already
  // leaves the terminal there: row 5, column 1 gives 4, but column 3 gives 5.
  int last_row = screen.cursor_column() > 1 ? screen.cursor_row() : screen.cursor_row() - 1;
  for (int row = kScreenRows; row > last_row; --row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      if (!ShowsNothing(screen.CellAt(column, row))) return row;
    }
  }
  return last_row;
}

}  // namespace

std::size_t FormatLastScreen(const Screen& screen, ColourMode mode, char* buffer, std::size_t size,
                             const TerminalCharset* charset) {
  BufferOut out(buffer, size);
  const int last_row = LastRowShown(screen);
  for (int row = 1; row <= last_row; ++row) {
    int last_column = kScreenColumns;
    while (last_column > 0 && ShowsNothing(screen.CellAt(last_column, row))) --last_column;
    WriteSgrRow(out, screen, row, last_column, mode,
                charset != nullptr ? &charset->printed : nullptr);
    out.Put("\r\n");
  }
  return out.length();
}

std::string LastScreenText(const Screen& screen, ColourMode mode, const TerminalCharset* charset) {
  std::string text(96 * 1024, '\0');
  text.resize(FormatLastScreen(screen, mode, text.data(), text.size(), charset));
  return text;
}

}  // namespace platform
