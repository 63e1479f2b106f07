// The screen as the batch front end prints it.
#include <gtest/gtest.h>

#include "platform/front_ends/batch_front_end.h"
#include "platform/pc/screen.h"

namespace {

void Write(platform::Screen& screen, std::string_view text) {
  for (char c : text) screen.WriteChar(static_cast<std::uint8_t>(c));
}

TEST(BatchScreen, TwentyFiveLinesInUtf8WithoutTrailingBlanksThenAFormFeedLine) {
  platform::Screen screen;
  Write(screen, "Hi  ");
  screen.MoveCursor(3, 3);
  screen.SetBackground(4);
  for (int byte : {1, 205, 251, 32, 0, 32}) screen.WriteChar(static_cast<std::uint8_t>(byte));
  screen.MoveCursor(79, 25);
  screen.WriteChar('Z');

  std::string expected = "Hi\n\n  ☺═√\n";
  for (int row = 4; row <= 24; ++row) expected += "\n";
  expected += std::string(78, ' ') + "Z\n\f\n";
  EXPECT_EQ(platform::BatchScreenText(screen), expected);
}

TEST(BatchScreen, ABlankScreenIsTwentyFiveEmptyLines) {
  EXPECT_EQ(platform::BatchScreenText(platform::Screen()), std::string(25, '\n') + "\f\n");
}

// Each cell's colours as SGR parameters: text colour (30-37, bright 90-97), background (40-47),
// blink (5), set anew where they change; a row ends by going back to the terminal's own colours.
TEST(BatchScreen, InColourEveryCellCarriesItsColoursAndColouredBlanksStay) {
  platform::Screen screen;
  screen.WriteChar('A');  // light grey on black
  screen.SetTextColour(1);
  screen.WriteChar('b');
  screen.WriteChar('c');
  screen.SetTextColour(12 + 16);  // blinking light red
  screen.SetBackground(6);        // brown: ANSI yellow
  screen.WriteChar(3);
  screen.RestoreStartColours();
  screen.WriteChar(' ');
  screen.MoveCursor(1, 2);
  screen.SetTextColour(15);
  Write(screen, "  ");  // white blanks: kept
  screen.MoveCursor(1, 3);
  Write(screen, "x");
  screen.RestoreStartColours();
  Write(screen, "   ");  // light grey blanks: dropped

  std::string expected =
      "\x1b[0;37;40mA\x1b[0;34;40mbc\x1b[0;91;43;5m♥\x1b[0m\n"
      "\x1b[0;97;40m  \x1b[0m\n"
      "\x1b[0;97;40mx\x1b[0m\n";
  for (int row = 4; row <= 25; ++row) expected += "\n";
  expected += "\f\n";
  EXPECT_EQ(platform::BatchScreenText(screen, platform::BatchColours::kAnsi), expected);
}

}  // namespace
