/*
 * Runs the cursor, pause and yes/no routines against scripted keystrokes and compares the emulated
 * text screen with exact expectations. The console and the installed front end are global state,
 * so the fixture resets the one and installs the other before each test. Keys are typed before the
 * call under test; the count left over and the screens saved at each wait show what the call
 * consumed and displayed.
 */
#include "console/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/front_end.h"
#include "platform/pc/console.h"
#include "support/test_front_end.h"

namespace {

namespace console = platform::console;
namespace keys = testing_support::keys;
using platform::CursorShape;
using testing_support::Colours;
using testing_support::Padded;
using testing_support::RowBackgrounds;
using testing_support::RowColours;
using testing_support::RowText;

class KeysTest : public ::testing::Test {
 protected:
  KeysTest() {
    console::Reset();
    platform::SetFrontEnd(&front_end);
  }
  // The destructor body runs before the members are destroyed, so the global pointer is cleared
  // while front_end still exists.
  ~KeysTest() override { platform::SetFrontEnd(nullptr); }

  testing_support::TestFrontEnd front_end;
};

CursorShape Shape() {
  return console::CurrentScreen().cursor_shape();
}

TEST_F(KeysTest, CursorShapes) {
  struct Case {
    void (*set)();
    CursorShape shape;
  };
  const Case cases[] = {
      {HideCursor, {32, 0}},
      {ShowCursor, {6, 7}},
      {BlockCursor, {1, 24}},
  };
  for (const Case& c : cases) {
    c.set();
    EXPECT_EQ(Shape(), c.shape);
  }
  // The table ends with BlockCursor, so its shape is still in force here.
  EXPECT_TRUE(Shape().block());
  // Back to the underline from a block and from a hidden cursor, whatever came before.
  ShowCursor();
  EXPECT_EQ(Shape(), (CursorShape{6, 7}));
  BlockCursor();
  HideCursor();
  EXPECT_TRUE(Shape().hidden());
  ShowCursor();
  EXPECT_EQ(Shape(), (CursorShape{6, 7}));
  EXPECT_FALSE(Shape().hidden());
}

TEST_F(KeysTest, PausePromptShowsThePromptWaitsAndBlanksIt) {
  // Colours 12 on 3 differ from those checked below, which shows that the prompt sets its own.
  console::MoveCursor(1, 5);
  console::SetTextColour(12);
  console::SetBackground(3);
  front_end.Type("x");
  PausePrompt();

  ASSERT_EQ(front_end.screens_at_waits().size(), 1u);
  const platform::Screen& waiting = front_end.screens_at_waits()[0];
  EXPECT_EQ(waiting.RowText(5), Padded("    <PAUSE> "));
  EXPECT_TRUE(waiting.cursor_shape().hidden());
  std::string colours_at_wait;
  for (int column = 1; column <= 12; ++column) {
    // One hex digit per column: four 7s for the indent, B (11) for the bracket, E (14) for the
    // five letters of PAUSE, B for the closing bracket and the space.
    colours_at_wait.push_back("0123456789ABCDEF"[waiting.CellAt(column, 5).fg]);
    EXPECT_EQ(waiting.CellAt(column, 5).bg, 0);
  }
  EXPECT_EQ(colours_at_wait, "7777BEEEEEBB");

  EXPECT_EQ(RowText(5), Padded("          > "));
  // Pairs of colour and run length, adding up to 80 columns. Columns 5 to 10 are overwritten with
  // spaces in colour 10; the closing bracket in column 11 stays in 11, with the cursor on it.
  EXPECT_EQ(RowColours(5), Colours({{7, 4}, {10, 6}, {11, 2}, {7, 68}}));
  EXPECT_EQ(RowBackgrounds(5), Colours({{0, 80}}));
  EXPECT_EQ(console::CursorColumn(), 11);
  EXPECT_EQ(console::CursorRow(), 5);
  EXPECT_EQ(console::CurrentScreen().text_colour(), 10);
  EXPECT_EQ(console::CurrentScreen().background(), 0);
  EXPECT_EQ(Shape(), (CursorShape{6, 7}));
}

TEST_F(KeysTest, PausePromptTakesOneKeyAndLeavesAScanCodePending) {
  struct Case {
    std::string keys;
    std::uint8_t next;
  };
  // An arrow or page key arrives as a zero byte and a scan code. The prompt takes only the zero,
  // so the next read returns the code, 72 for Up.
  const Case cases[] = {
      {"xq", 'q'}, {"\r\r", 13}, {keys::kUp, 72}, {keys::kDown, 80}, {keys::kPageUp, 73},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.next);
    console::Reset();
    front_end.Type(c.keys);
    PausePrompt();
    EXPECT_EQ(console::ReadKey(), c.next);
    EXPECT_EQ(front_end.KeysLeft(), 0u);
  }
}

TEST_F(KeysTest, ReadYesNoKeys) {
  struct Case {
    std::string keys;
    bool answer;
    std::size_t keys_left;
  };
  const Case cases[] = {
      {"Y", true, 0},
      {"y", true, 0},
      {"N", false, 0},
      {"n", false, 0},
      {"\r", false, 0},
      {"yn", true, 1},
      {"\r\ry", false, 2},
      // Every other key is passed over.
      {"a1 ?\x1b\b\tzn", false, 0},
      {"x!Y", true, 0},
      {keys::kUp + "y", true, 0},
      {keys::kLeft + keys::kDel + "\r", false, 0},
      // The scan code of an extended key is judged like a typed character: Shift+F6 gives 89, Y.
      {keys::kShiftF6, true, 0},
      {std::string("\0N", 2), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    console::Reset();
    // A keyboard for each case keeps unread keys, such as the two left after the first Enter, out
    // of the next case's count.
    testing_support::TestFrontEnd keyboard;
    platform::SetFrontEnd(&keyboard);
    keyboard.Type(c.keys);
    console::MoveCursor(7, 4);
    EXPECT_EQ(ReadYesNo(), c.answer);
    EXPECT_EQ(keyboard.KeysLeft(), c.keys_left);
    // Nothing is written and the cursor does not move.
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(RowText(row), Padded("")) << row;
    EXPECT_EQ(console::CursorColumn(), 7);
    EXPECT_EQ(console::CursorRow(), 4);
    EXPECT_EQ(Shape(), (CursorShape{6, 7}));
  }
  // Each case's keyboard ends with its iteration, so the pointer returns to the fixture's front
  // end.
  platform::SetFrontEnd(&front_end);
}

}  // namespace
