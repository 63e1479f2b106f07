// The console operations of the PC text screen, on the one screen model of the program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pc/screen.h"

namespace platform::console {

namespace detail {
// The program's one screen, here for the operations that are written out below: the listings
// put millions of characters through them.
extern Screen screen;
void RingBell();
// Writes a character that ends a row (a line feed, or a glyph in column 80), telling the front
// end which row it completed.
void WriteCharAtRowEnd(std::uint8_t ch);
}  // namespace detail

Screen& CurrentScreen();
// A fresh screen and no pending scan code (tests call this).
void Reset();

void SetTextColour(int colour);
void SetBackground(int colour);
void RestoreStartColours();
void MoveCursor(int column, int row);
inline int CursorColumn() {
  return detail::screen.cursor_column();
}
int CursorRow();
inline void WriteChar(std::uint8_t ch) {
  if (ch == 10 || detail::screen.cursor_column() == kScreenColumns) {
    detail::WriteCharAtRowEnd(ch);
  } else if (detail::screen.WriteChar(ch)) {
    detail::RingBell();
  }
}
void WriteText(std::string_view text);
void EndLine();
void ClearScreen();
void ClearToEndOfLine();
void SetCursorShape(std::uint8_t start_line, std::uint8_t end_line);

// One key without echo: a character, or 0 with the scan code left pending for the next read.
std::uint8_t ReadKey();
// The key that ends a pause prompt: read as ReadKey does; a front end may answer it by itself.
std::uint8_t ReadPauseKey();
// A line with echo, at most 255 characters; Backspace removes the last one, Enter ends the line
// and moves the cursor to column 1 of the next row. Extended keys are ignored.
std::string ReadLine();

// A wait shown to the person at the screen (none in batch mode).
void Wait(std::uint32_t milliseconds);
// A pause while another program holds a shared file; always as long as asked for.
void WaitForPeer(std::uint32_t milliseconds);
std::uint32_t TicksSinceMidnight();

// Ends the program with the exit status, showing the last screen.
[[noreturn]] void EndProgram(int exit_status);

}  // namespace platform::console
