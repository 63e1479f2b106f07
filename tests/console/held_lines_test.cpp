// Lines held back from a front end that does not look at every row must leave, whenever the
// screen is looked at, the very screen that writing each line at once leaves: the same cells
// (characters and colours), cursor and current colours, and the same bells.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "console/coded_output.h"
#include "platform/front_ends/batch_front_end.h"
#include "platform/pc/console.h"
#include "support/test_front_end.h"

namespace {

namespace console = platform::console;
using platform::Screen;
using platform::ScreenWatch;

// The test front end, told to look at less of the screen; it keeps the screens it is handed
// while the program works.
class WatchingFrontEnd : public testing_support::TestFrontEnd {
 public:
  explicit WatchingFrontEnd(ScreenWatch watch) : watch_(watch) {}
  ScreenWatch Watches() const override { return watch_; }
  void Working(const Screen& screen) override {
    working_screens.push_back(screen);
    if (on_working) on_working();
  }
  std::vector<Screen> working_screens;
  std::function<void()> on_working;

 private:
  ScreenWatch watch_;
};

// The whole state a later operation or a front end can see.
void ExpectSameScreens(const Screen& held, const Screen& direct, const std::string& where) {
  for (int row = 1; row <= platform::kScreenRows; ++row) {
    for (int column = 1; column <= platform::kScreenColumns; ++column) {
      ASSERT_EQ(held.CellAt(column, row), direct.CellAt(column, row))
          << where << ": column " << column << ", row " << row;
    }
  }
  EXPECT_EQ(held.cursor_column(), direct.cursor_column()) << where;
  EXPECT_EQ(held.cursor_row(), direct.cursor_row()) << where;
  EXPECT_EQ(held.text_colour(), direct.text_colour()) << where;
  EXPECT_EQ(held.background(), direct.background()) << where;
  EXPECT_EQ(held.blink(), direct.blink()) << where;
}

struct Outcome {
  Screen screen;
  int bells = 0;
  std::vector<Screen> working_screens;
};

// Runs the steps from a fresh screen with a front end that watches as told.
Outcome RunSteps(ScreenWatch watch, const std::function<void()>& steps) {
  console::Reset();
  WatchingFrontEnd front_end(watch);
  platform::SetFrontEnd(&front_end);
  steps();
  Outcome run{console::CurrentScreen(), front_end.bells(), front_end.working_screens};
  platform::SetFrontEnd(nullptr);
  return run;
}

void ExpectHeldAsDirect(const std::function<void()>& steps, const std::string& where) {
  const Outcome direct = RunSteps(ScreenWatch::kEveryRow, steps);
  for (ScreenWatch watch : {ScreenWatch::kWaitsOnly, ScreenWatch::kWhileWorking}) {
    const Outcome held = RunSteps(watch, steps);
    ExpectSameScreens(held.screen, direct.screen, where);
    EXPECT_EQ(held.bells, direct.bells) << where;
  }
}

// A listing line as the add-on list's search writes it: number and name in their colours.
void ListingLine(int number, const std::string& name) {
  const std::string digits = std::to_string(number);
  WriteCodedAtJoined(1, 0, 0, {"  `#(`%", digits, "`#)`2 ", name});
}

TEST(HeldLines, ListingsOfEveryLengthFromEveryStartLeaveTheScreenTheyWouldHave) {
  // Around a screen's rows and the lines kept, and far past them; from the top, the middle and
  // the bottom row, and from the middle of a row.
  for (int count : {1, 2, 23, 24, 25, 26, 27, 28, 49, 50, 51, 52, 300}) {
    for (int start_row : {1, 10, 25}) {
      for (int start_column : {1, 40}) {
        ExpectHeldAsDirect(
            [&] {
              // Earlier rows with colours of their own, which must scroll or stay as they would.
              console::SetBackground(3);
              console::ClearScreen();
              for (int row = 1; row <= platform::kScreenRows; ++row)
                WriteCodedAt(1, 2, static_cast<std::uint8_t>(row), "~4`%old row~1 text");
              console::MoveCursor(start_column, start_row);
              for (int n = 1; n <= count; ++n)
                ListingLine(
                    n, n % 3 == 0 ? "`2Game ~5on~0 blue`" : "`#Name `%" + std::string(n % 40, 'x'));
              WriteCoded("`4after");
            },
            "count " + std::to_string(count) + ", row " + std::to_string(start_row) + ", column " +
                std::to_string(start_column));
      }
    }
  }
}

TEST(HeldLines, LinesThatMayLeaveTheirRowAreWrittenInTurnAmongHeldOnes) {
  // Raw lengths about the last that surely ends before column 80, a bell, a line feed, a
  // carriage return and a backspace.
  const std::vector<std::string> lines = {
      std::string(78, 'a'), std::string(79, 'b'),  "`%" + std::string(77, 'c'),
      "ring\a here",        "two\nrows",           "back\rto one",
      "step\bback",         std::string(120, 'd'), ""};
  for (const std::string& odd : lines) {
    ExpectHeldAsDirect(
        [&] {
          for (int n = 1; n <= 40; ++n) ListingLine(n, "`3before");
          WriteCodedAt(1, 0, 0, odd);
          for (int n = 1; n <= 40; ++n) ListingLine(n, "`5after");
          WriteCodedAt(0, 0, 0, odd);
          WriteCodedAtJoined(1, 0, 0, {"x", odd});
          console::WriteText("end");
        },
        "line of " + std::to_string(odd.size()) + " bytes");
  }
}

TEST(HeldLines, AnyMixOfWritersAndScreenOperationsLeavesTheSameScreen) {
  std::mt19937 random(20261225);
  const std::string alphabet = "ab ~`!@#$%^0123456789\a\b\n\r\x01\xdb";
  const auto text = [&](std::size_t most) {
    std::string made(std::uniform_int_distribution<std::size_t>(0, most)(random), ' ');
    for (char& c : made)
      c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
    // Most lines of a listing are plain: a control byte in one line of four.
    if (random() % 4 != 0) {
      for (char& c : made)
        if (static_cast<unsigned char>(c) < 14) c = '.';
    }
    return made;
  };
  for (int trial = 0; trial < 60; ++trial) {
    std::vector<std::function<void()>> steps;
    const int count = std::uniform_int_distribution<int>(1, 400)(random);
    for (int i = 0; i < count; ++i) {
      const int kind = std::uniform_int_distribution<int>(0, 19)(random);
      const auto mode = static_cast<std::uint8_t>(random() % 3);
      const std::string a = text(60);
      const std::string b = text(30);
      const int column = std::uniform_int_distribution<int>(0, 85)(random);
      const int row = std::uniform_int_distribution<int>(0, 27)(random);
      if (kind < 12) {
        steps.push_back([=] { WriteCodedAtJoined(mode, 0, 0, {a, b}); });
      } else if (kind < 14) {
        steps.push_back([=] { WriteCodedAt(mode, 0, 0, a); });
      } else if (kind == 14) {
        steps.push_back([=] {
          WriteCodedAt(mode, static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row), a);
        });
      } else if (kind == 15) {
        steps.push_back([=] { WriteCoded(a); });
      } else if (kind == 16) {
        steps.push_back([=] { console::MoveCursor(column, row); });
      } else if (kind == 17) {
        steps.push_back([=] { console::SetTextColour(column % 32); });
      } else if (kind == 18) {
        steps.push_back([=] { console::SetBackground(row % 8); });
      } else if (random() % 8 == 0) {
        steps.push_back([] { console::ClearScreen(); });
      } else {
        steps.push_back([] { console::ClearToEndOfLine(); });
      }
    }
    ExpectHeldAsDirect(
        [&] {
          for (const auto& step : steps) step();
        },
        "trial " + std::to_string(trial));
  }
}

TEST(HeldLines, AFrontEndThatShowsTheWorkIsHandedTheScreenAsWrittenEachTime) {
  // The screens written line by line, after each whole line, and how many lines had been begun
  // at each call of Working.
  constexpr int kLines = 2000;
  std::vector<Screen> after_lines;
  std::vector<int> begun_at_working;
  int begun = 0;
  const auto listing = [&](bool snapshots) {
    console::ClearScreen();
    if (snapshots) after_lines.push_back(console::CurrentScreen());
    for (begun = 1; begun <= kLines; ++begun) {
      ListingLine(begun, "`2Game number " + std::to_string(begun * 7));
      if (snapshots) after_lines.push_back(console::CurrentScreen());
    }
  };
  const Outcome direct = RunSteps(ScreenWatch::kEveryRow, [&] { listing(true); });

  console::Reset();
  WatchingFrontEnd front_end(ScreenWatch::kWhileWorking);
  platform::SetFrontEnd(&front_end);
  front_end.on_working = [&] { begun_at_working.push_back(begun); };
  listing(false);
  const Screen last = console::CurrentScreen();
  platform::SetFrontEnd(nullptr);

  // Told as often as the lines written at once tell it, each time of the screen after the line
  // being written.
  ASSERT_GT(direct.working_screens.size(), 10u);
  ASSERT_EQ(front_end.working_screens.size(), direct.working_screens.size());
  for (std::size_t i = 0; i < front_end.working_screens.size(); ++i)
    ExpectSameScreens(front_end.working_screens[i],
                      after_lines[static_cast<std::size_t>(begun_at_working[i])],
                      "working call " + std::to_string(i));
  ExpectSameScreens(last, direct.screen, "the end");
  // A front end that looks only at its waits is not told of the work.
  EXPECT_TRUE(RunSteps(ScreenWatch::kWaitsOnly, [&] { listing(false); }).working_screens.empty());
}

TEST(HeldLines, OnlyLinesThatNoFrontEndSeesEndingAreHeld) {
  // The batch front end prints the screen at its waits alone.
  EXPECT_EQ(platform::BatchFrontEnd().Watches(), ScreenWatch::kWaitsOnly);
  struct Case {
    ScreenWatch watch;
    std::string line;
    bool held;
  };
  const std::vector<Case> cases = {
      {ScreenWatch::kWaitsOnly, "`2Game", true},
      {ScreenWatch::kWhileWorking, "`2Game", true},
      {ScreenWatch::kEveryRow, "`2Game", false},
      {ScreenWatch::kWaitsOnly, "ring\a", false},
      {ScreenWatch::kWaitsOnly, std::string(79, 'x'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    console::Reset();
    WatchingFrontEnd front_end(c.watch);
    platform::SetFrontEnd(&front_end);
    ListingLine(1, c.line);
    // Something is held back exactly when the line was.
    EXPECT_EQ(console::detail::held_output != nullptr, c.held);
    platform::SetFrontEnd(nullptr);
    EXPECT_EQ(console::detail::held_output, nullptr) << "drawn as the front end changed";
  }
}

}  // namespace
