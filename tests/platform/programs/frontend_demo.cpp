// A small program on the platform for the front-end tests: every colour, a few code page 437
// glyphs, a line drawn by the colour-code writers, and each key read shown by its codes.
//
// Keys: x ends (status 0), l reads a line, h u b hide the cursor or make it an underline or a
// block, w waits 50 ms, r ends with a run-time error, n with one from reading LINKED.TXT (a test
// makes it a link the program may not follow), k takes the lock of DEMO.DAT, p shows the
// program's own path and the current directory, c shows every text colour on every background,
// g clears the screen for the text colours on red alone. The environment variable
// DEMO_PID_FILE names a file to write the process id into.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/coded_output.h"
#include "files/file_locks.h"
#include "platform/dos/dos.h"
#include "platform/pc/console.h"
#include "platform/run_error.h"
#include "platform/start.h"

namespace console = platform::console;

namespace {

void Label(int row, const char* text) {
  console::RestoreStartColours();
  console::MoveCursor(1, row);
  console::WriteText(text);
  console::MoveCursor(15, row);
}

// The digit of a text colour, in that colour.
void WriteColourDigit(int colour) {
  console::SetTextColour(colour);
  console::WriteChar(static_cast<std::uint8_t>("0123456789ABCDEF"[colour]));
}

void DrawDemo() {
  console::ClearScreen();
  WriteCodedAt(0, 1, 1, "`%Front end demo `7(`0keys`7)");
  Label(2, "Text colours:");
  for (int colour = 0; colour < 16; ++colour) WriteColourDigit(colour);
  Label(3, "Backgrounds:");
  for (int background = 0; background < 8; ++background) {
    console::SetTextColour(15);
    console::SetBackground(background);
    console::WriteChar(static_cast<std::uint8_t>('0' + background));
  }
  Label(4, "Blink:");
  console::SetTextColour(14 + 16);
  console::WriteText("blinking");
  console::SetTextColour(14);
  console::WriteText(" steady");
  Label(5, "Glyphs:");
  console::SetTextColour(11);
  for (int glyph : {1,   2,   3,   4,   5,   6,   127, 176, 177, 178, 219, 205, 186, 201,
                    187, 200, 188, 251, 225, 156, 20,  21,  24,  25,  26,  27,  255, 65}) {
    console::WriteChar(static_cast<std::uint8_t>(glyph));
  }
  console::RestoreStartColours();
  console::MoveCursor(1, 6);
  WriteCodedLn("`2Coded `@line `%with `1colours");
  WriteCodedAt(1, 1, 7, "~1`%White on blue~0`7 and back");
  Label(8, "Keys: x ends, l line, h u b cursor, w wait, r error.");
}

void ReadAndShowLine() {
  console::MoveCursor(1, 20);
  console::ClearToEndOfLine();
  console::WriteText("Line? ");
  std::string line = console::ReadLine();
  console::MoveCursor(1, 21);
  console::ClearToEndOfLine();
  console::WriteText("Line: [" + line + "]");
}

// Rows 12-19 from column 41: the text colours 0-15 on the backgrounds 0-7.
void DrawColourGrid() {
  for (int background = 0; background < 8; ++background) {
    console::MoveCursor(41, 12 + background);
    console::SetBackground(background);
    for (int colour = 0; colour < 16; ++colour) WriteColourDigit(colour);
  }
  console::RestoreStartColours();
}

// A cleared screen with the text colours on red alone.
void DrawColoursOnRed() {
  console::RestoreStartColours();
  console::ClearScreen();
  console::SetBackground(4);
  for (int colour = 0; colour < 16; ++colour) WriteColourDigit(colour);
  console::RestoreStartColours();
  console::MoveCursor(1, 10);
}

// What a key does (see the list of keys above).
void Act(std::uint8_t key) {
  switch (key) {
    case 'x':
      console::MoveCursor(1, 22);
      console::WriteText("Bye.");
      console::EndLine();
      console::EndProgram(0);
    case 'l':
      ReadAndShowLine();
      break;
    case 'h':
      console::SetCursorShape(0x20, 0);
      break;
    case 'u':
      console::SetCursorShape(6, 7);
      break;
    case 'b':
      console::SetCursorShape(0, 7);
      break;
    case 'k':
      LockFile("DEMO.DAT");
      break;
    case 'p':
      console::MoveCursor(1, 24);
      console::WriteText("Own: " + platform::dos::OwnFullPath() +
                         "  Dir: " + platform::dos::CurrentDosDirectory());
      break;
    case 'w':
      console::Wait(50);
      break;
    case 'c':
      DrawColourGrid();
      break;
    case 'g':
      DrawColoursOnRed();
      break;
    case 'n': {
      platform::dos::TextReader reader;
      platform::CheckIo(reader.Open("LINKED.TXT"), "Demo", "LINKED.TXT");
      break;
    }
    case 'r':
      platform::RunError(2, "Demo C:\\MISSING.TXT");
    default:
      break;
  }
}

}  // namespace

int main(int, char** argv) {
  if (!platform::StartPlatform(argv[0])) return 1;
  if (const char* pid_file = std::getenv("DEMO_PID_FILE")) {
    if (std::FILE* file = std::fopen(pid_file, "w")) {
      std::fprintf(file, "%d\n", static_cast<int>(getpid()));
      std::fclose(file);
    }
  }
  DrawDemo();
  int log_column = 1, log_row = 10;
  for (;;) {
    console::MoveCursor(log_column, log_row);
    std::uint8_t key = console::ReadKey();
    std::string token = std::to_string(key);
    if (key == 0) token += "+" + std::to_string(console::ReadKey());
    console::RestoreStartColours();
    console::WriteText(token + " ");
    log_column = console::CursorColumn();
    log_row = console::CursorRow();
    Act(key);
  }
}
