/*
 * Feeds scripted keys to ChooseOption and checks the index it hands back, the mark it draws and
 * the keys it leaves unread. The index goes in as the starting option and comes out as the choice,
 * through the same variable. MarkColumn reads the marker column off a screen and MarkAt builds the
 * string it should equal, both for the final screen and for those saved at each wait.
 */
#include "console/option_selector.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/keys.h"
#include "platform/front_end.h"
#include "platform/pc/console.h"
#include "support/test_front_end.h"

namespace {

namespace console = platform::console;
namespace keys = testing_support::keys;
using testing_support::Padded;
using testing_support::RowText;

class OptionSelectorTest : public ::testing::Test {
 protected:
  OptionSelectorTest() { Fresh(); }
  ~OptionSelectorTest() override { platform::SetFrontEnd(nullptr); }

  // Starts a case with a blank console and an empty keyboard. The assignment destroys the previous
  // front end, so SetFrontEnd has to follow before anything uses the console again.
  void Fresh() {
    console::Reset();
    front_end = std::make_unique<testing_support::TestFrontEnd>();
    platform::SetFrontEnd(front_end.get());
  }

  std::unique_ptr<testing_support::TestFrontEnd> front_end;
};

constexpr char kMark = '\xfb';

// The marker column over the options' rows, as the screen shows it: '\xfb' or ' '.
std::string MarkColumn(const platform::Screen& screen, int column, int top_row, int count) {
  // Rows are read downwards from top_row, so character i belongs to option i.
  std::string marks;
  for (int i = 0; i < count; ++i)
    marks.push_back(static_cast<char>(screen.CellAt(column, top_row + i).ch));
  return marks;
}

// MarkAt(2, 4) gives two spaces, the mark and a space. The index must lie from 0 to count - 1, as
// it is not checked.
std::string MarkAt(int index, int count) {
  std::string marks(count, ' ');
  marks[index] = kMark;
  return marks;
}

struct Case {
  std::string name;
  std::string hot_keys;
  std::uint8_t start;
  std::string keys;
  std::uint8_t chosen;
  std::size_t keys_left = 0;
};

// In CIURQ the options count from 0, so u picks 2 and Up from 0 wraps to 4. Esc picks the last
// option. In the case where other keys change nothing, Page Up carries scan code 73, the letter I,
// whose index 1 is also the starting one; only the check that no keys are left proves that the
// code was not taken as a hot key.
const Case kCases[] = {
    {"Enter at once", "CIURQ", 2, "\r", 2},
    {"hot key in lower case", "CIURQ", 0, "u", 2},
    {"hot key in upper case", "CIURQ", 4, "R", 3},
    {"hot keys given in lower case", "abc", 0, "B", 1},
    {"a hot key ends the choice at once", "CIURQ", 0, "iq", 1, 1},
    {"up from the first wraps to the last", "CIURQ", 0, keys::kUp + "\r", 4},
    {"down from the last wraps to the first", "CIURQ", 4, keys::kDown + "\r", 0},
    {"down twice", "LMNABCQ", 0, keys::kDown + keys::kDown + "\r", 2},
    {"up once", "LMNABCQ", 3, keys::kUp + "\r", 2},
    {"moves then a hot key", "CIURQ", 0, keys::kDown + keys::kDown + "c", 0},
    {"Esc from the first", "CIURQ", 0, "\x1b", 4},
    {"Esc from the last", "CIURQ", 4, "\x1b", 4},
    {"Esc from the middle", "ABC", 1, "\x1b", 2},
    {"a hot key twice selects its first place", "ABA", 2, "a", 0},
    {"other keys change nothing", "CIURQ", 1,
     keys::kLeft + keys::kRight + keys::kHome + keys::kEnd + keys::kPageUp + keys::kPageDown +
         keys::kIns + keys::kDel + "\t7 x\b" + keys::kShiftF6 + "\r",
     1},
    {"one option", "Q", 0, keys::kUp + keys::kDown + "\r", 0},
    {"one option, its hot key", "Q", 0, "q", 0},
    {"a mark below the options starts on the first", "ABC", 7, "\r", 0},
};

TEST_F(OptionSelectorTest, Choices) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Fresh();
    // A background other than 0 shows that the mark is drawn in its own colour, 15, but on the
    // caller's background.
    console::SetBackground(1);
    front_end->Type(c.keys);
    std::uint8_t index = c.start;
    ChooseOption(8, 5, c.hot_keys, index);
    EXPECT_EQ(index, c.chosen);
    EXPECT_EQ(front_end->KeysLeft(), c.keys_left);

    const int count = static_cast<int>(c.hot_keys.size());
    const platform::Screen& screen = console::CurrentScreen();
    EXPECT_EQ(MarkColumn(screen, 8, 5, count), MarkAt(c.chosen, count));
    const platform::Cell& mark = screen.CellAt(8, 5 + c.chosen);
    EXPECT_EQ(mark.fg, 15);
    EXPECT_EQ(mark.bg, 1);
    // Nothing but the marks is written.
    for (int row = 1; row <= 25; ++row) {
      // Seven spaces put the mark in column 8, the column passed to ChooseOption.
      std::string expected = row == 5 + c.chosen ? Padded(std::string(7, ' ') + kMark) : Padded("");
      EXPECT_EQ(RowText(row), expected) << row;
    }
    EXPECT_EQ(console::CursorColumn(), 9);
    EXPECT_EQ(console::CursorRow(), 5 + c.chosen);
    EXPECT_EQ(screen.text_colour(), 15);
    EXPECT_TRUE(screen.cursor_shape().hidden());
  }
}

TEST_F(OptionSelectorTest, TheMarkFollowsEachKey) {
  front_end->Type(keys::kDown + keys::kDown + keys::kUp + keys::kUp + keys::kUp + "\r");
  std::uint8_t index = 0;
  ChooseOption(2, 5, "ABCD", index);
  EXPECT_EQ(index, 3);
  std::vector<std::string> seen;
  for (const platform::Screen& screen : front_end->screens_at_waits())
    seen.push_back(MarkColumn(screen, 2, 5, 4));
  // Six keys give six snapshots, as the second byte of an arrow key brings none of its own. The
  // first is taken before any move, and the third Up wraps from 0 to 3, where Enter accepts it.
  EXPECT_EQ(seen, (std::vector<std::string>{MarkAt(0, 4), MarkAt(1, 4), MarkAt(2, 4), MarkAt(1, 4),
                                            MarkAt(0, 4), MarkAt(3, 4)}));
  for (const platform::Screen& screen : front_end->screens_at_waits())
    EXPECT_TRUE(screen.cursor_shape().hidden());
}

TEST_F(OptionSelectorTest, AScanCodeLeftPendingIsAnOrdinaryKey) {
  // Page Up at the pause prompt leaves 73, the code of I, for the menu that follows.
  front_end->Type(keys::kPageUp);
  // The prompt consumes just the zero byte, so ChooseOption meets 73 without the prefix that would
  // make it an extended key.
  PausePrompt();
  std::uint8_t index = 0;
  ChooseOption(8, 5, "CIURQ", index);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(front_end->KeysLeft(), 0u);

  // The scan code of the down arrow, 80, is P: no hot key here, so the mark stays.
  Fresh();
  front_end->Type(keys::kDown + "\r");
  // Taking the zero byte here strips the arrow of its meaning; read whole, it would have moved the
  // mark to 1.
  EXPECT_EQ(console::ReadKey(), 0);
  index = 0;
  ChooseOption(8, 5, "CIURQ", index);
  EXPECT_EQ(index, 0);
}

// With no options there is nothing to wait for: the Enter stays unread, no mark is drawn, and the
// index keeps its 3 rather than being set to the first option.
TEST_F(OptionSelectorTest, AnEmptyHotKeyStringReturnsAtOnce) {
  front_end->Type("\r");
  std::uint8_t index = 3;
  ChooseOption(1, 12, "", index);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(front_end->KeysLeft(), 1u);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(RowText(row), Padded("")) << row;
}

}  // namespace
