// The console operations of the PC text screen, on the one screen model of the program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/screen.h"

namespace platform::console {

Screen& CurrentScreen();
// A fresh screen and no pending scan code (tests call this).
void Reset();

void SetTextColour(int colour);
void SetBackground(int colour);
void RestoreStartColours();
void MoveCursor(int column, int row);
int CursorColumn();
int CursorRow();
void WriteChar(std::uint8_t ch);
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
