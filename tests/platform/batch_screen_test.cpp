// The screen as the batch front end prints it.
#include <gtest/gtest.h>

#include "platform/batch_front_end.h"
#include "platform/screen.h"

namespace {

TEST(BatchScreen, TwentyFiveLinesInUtf8WithoutTrailingBlanksThenAFormFeedLine) {
  platform::Screen screen;
  for (char c : std::string_view("Hi  ")) screen.WriteChar(static_cast<std::uint8_t>(c));
  screen.MoveCursor(3, 3);
  screen.SetBackground(4);
  // Bytes 1, 205 and 251 are ☺, ═ and √ in code page 437. The 32, 0 and 32 after them are dropped
  // as blanks, even on the background set above.
  for (int byte : {1, 205, 251, 32, 0, 32}) screen.WriteChar(static_cast<std::uint8_t>(byte));
  // Column 79 leaves 78 blanks before the Z, and blanks before text are kept.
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

}  // namespace
