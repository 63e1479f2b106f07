// The screen left in the terminal after the program has ended.
#include <gtest/gtest.h>

#include <functional>

#include "platform/pc/screen.h"
#include "platform/terminal/last_screen.h"

namespace {

using platform::ColourMode;
using platform::Screen;

// Draws on an in-memory Screen and compares the text made of it byte for byte, escape sequences
// and line ends included. The table test gives each case a fresh Screen, lets its function draw,
// and formats the same Screen once per colour mode, so one drawing has three expected texts. The
// second test fills a screen with coloured glyphs and checks that a buffer too short for the text
// gets exactly its beginning.
void Write(Screen& screen, std::string_view text) {
  for (char c : text) screen.WriteChar(static_cast<std::uint8_t>(c));
}

struct LastScreenCase {
  const char* what;
  std::function<void(Screen&)> draw;
  std::string sixteen_colours;
  std::string eight_colours;
  std::string without_colour;
};

TEST(TerminalLastScreen, RowsDownToTheCursorOrTheLastShownCellInColours) {
  const LastScreenCase cases[] = {
      {"a fresh screen with the cursor at the top leaves nothing", [](Screen&) {}, "", "", ""},
      {"one row, bright text on blue, cursor on the next row",
       [](Screen& s) {
         s.SetTextColour(15);
         s.SetBackground(1);
         Write(s, "Hi");
         // Leaves the cursor in column 1 of row 2, and that empty row adds no line end: the
         // expected text has just one.
         s.EndLine();
       },
       "\x1b[0;97;44mHi\x1b[0m\r\n", "\x1b[0;37;1;44mHi\x1b[0m\r\n", "\x1b[0;1;7mHi\x1b[0m\r\n"},
      {"blank rows above the cursor stay",
       [](Screen& s) {
         Write(s, "A");
         s.EndLine();
         s.EndLine();
         s.EndLine();
       },
       "\x1b[0;37;40mA\x1b[0m\r\n\r\n\r\n", "\x1b[0;37;40mA\x1b[0m\r\n\r\n\r\n",
       "\x1b[0mA\x1b[0m\r\n\r\n\r\n"},
      {"the cursor within a row keeps that row",
       [](Screen& s) {
         // Column first, then row. The blank itself shows nothing, but the cursor stays inside row
         // 2, so two line ends are expected.
         s.MoveCursor(4, 2);
         s.WriteChar(' ');
       },
       "\r\n\r\n", "\r\n\r\n", "\r\n\r\n"},
      {"text below the cursor is kept, colours change within a row, blink, glyphs",
       [](Screen& s) {
         s.MoveCursor(1, 3);
         // The 16 added to colour 4 asks for blinking, which comes out as the 5 in "31;40;5".
         s.SetTextColour(4 + 16);
         Write(s, "\x01R");
         s.SetTextColour(8);
         // The PC and the terminal number colours differently: background 6 becomes 43 and text
         // colour 4 becomes 31.
         s.SetBackground(6);
         Write(s, "\xfb");
         // With the cursor back at the top, only the glyphs written in row 3 can keep rows 1 to 3.
         s.MoveCursor(1, 1);
       },
       "\r\n\r\n\x1b[0;31;40;5m☺R\x1b[0;90;43m√\x1b[0m\r\n",
       "\r\n\r\n\x1b[0;31;40;5m☺R\x1b[0;30;1;43m√\x1b[0m\r\n",
       "\r\n\r\n\x1b[0;5m☺R\x1b[0;1;7m√\x1b[0m\r\n"},
      {"blanks on a background are shown, blanks on black at the end are not",
       [](Screen& s) {
         s.SetBackground(2);
         s.ClearToEndOfLine();
         s.MoveCursor(1, 2);
         s.SetBackground(0);
         Write(s, "x  ");
         s.SetTextColour(3);
         // Byte 0 counts as a blank too, so neither it nor its new text colour appears after the
         // "x".
         s.WriteChar(0);
       },
       "\x1b[0;37;42m" + std::string(80, ' ') + "\x1b[0m\r\n\x1b[0;37;40mx\x1b[0m\r\n",
       "\x1b[0;37;42m" + std::string(80, ' ') + "\x1b[0m\r\n\x1b[0;37;40mx\x1b[0m\r\n",
       "\x1b[0;7m" + std::string(80, ' ') + "\x1b[0m\r\n\x1b[0mx\x1b[0m\r\n"},
  };
  for (const LastScreenCase& c : cases) {
    SCOPED_TRACE(c.what);
    Screen screen;
    c.draw(screen);
    EXPECT_EQ(platform::LastScreenText(screen, ColourMode::kSixteen), c.sixteen_colours);
    EXPECT_EQ(platform::LastScreenText(screen, ColourMode::kEight), c.eight_colours);
    EXPECT_EQ(platform::LastScreenText(screen, ColourMode::kNone), c.without_colour);
  }
}

TEST(TerminalLastScreen, AFullScreenFitsAndAShortBufferIsNotOverrun) {
  Screen screen;
  // Writes 1999 of the 2000 cells, so no character goes into the bottom right one.
  for (int cell = 0; cell < 80 * 25 - 1; ++cell) {
    screen.SetTextColour(cell % 32);
    // Backgrounds run from 1 to 7, never black, and differ between neighbours, so the colours
    // change at every written cell and the text becomes long.
    screen.SetBackground(cell % 7 + 1);
    screen.WriteChar(static_cast<std::uint8_t>(176 + cell % 3));
  }
  std::string whole = platform::LastScreenText(screen, ColourMode::kEight);
  // The reset is four bytes and the line end two, hence the last 6.
  EXPECT_EQ(whole.substr(whole.size() - 6), "\x1b[0m\r\n");

  char buffer[100];
  // A marker just past the 99 bytes offered; it must survive the call.
  buffer[99] = '!';
  EXPECT_EQ(platform::FormatLastScreen(screen, ColourMode::kEight, buffer, 99), 99u);
  EXPECT_EQ(std::string(buffer, 99), whole.substr(0, 99));
  EXPECT_EQ(buffer[99], '!');
}

}  // namespace
