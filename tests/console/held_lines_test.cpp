// Lines held back from a front end that does not look at every row must leave, whenever the
// screen is looked at, the very screen that writing each line at once leaves: the same cells
// (characters and colours), cursor and current colours, and the same bells. A front end that
// takes the rows as text must be told the same rows, by number and text, in the same order as
// one that reads every row as it ends, and so keep the same lines.

#include "console/held_lines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "console/coded_output.h"
#include "console/keys.h"
#include "console/listing_lines.h"
#include "platform/front_ends/batch_front_end.h"
#include "platform/front_ends/command_front_end.h"
#include "platform/pc/console.h"
#include "platform/pc/screen_text.h"

namespace {

namespace console = platform::console;
using platform::Screen;
using platform::ScreenWatch;

// The commands' front end, told to look at the screen as asked; it keeps every row it is told
// of with its number, the screens it is handed at its waits and while the program works, and
// the bells.
class WatchingFrontEnd : public platform::CommandFrontEnd {
 public:
  explicit WatchingFrontEnd(ScreenWatch watch) : watch_(watch) {
    // Keys for the steps that read some, Enter among them for the lines.
    std::string answers;
    for (int i = 0; i < 4000; ++i) answers += "ab\r";
    SetAnswers(answers);
  }
  ScreenWatch Watches() const override { return watch_; }
  void RowEnded(const Screen& screen, int row) override {
    rows.push_back(std::to_string(row) + ": " + platform::PlainRowText(screen, row));
    CommandFrontEnd::RowEnded(screen, row);
  }
  void RowTextEnded(int row, std::string_view text) override {
    rows.push_back(std::to_string(row) + ": " + std::string(text));
    rows_as_text.push_back(rows.back());
    CommandFrontEnd::RowTextEnded(row, text);
  }
  // Each row of a run told at once is looked at as RowTextEnded tells it.
  void RowTextsEnded(int row, std::string_view texts) override {
    FrontEnd::RowTextsEnded(row, texts);
  }
  platform::KeyPress NextKey(const Screen& screen, platform::WaitKind why) override {
    screens_at_waits.push_back(screen);
    return CommandFrontEnd::NextKey(screen, why);
  }
  void Working(const Screen& screen) override {
    working_screens.push_back(screen);
    if (on_working) on_working();
  }
  void Bell() override { ++bells; }

  std::vector<std::string> rows;
  // Those of them told as text alone.
  std::vector<std::string> rows_as_text;
  std::vector<Screen> screens_at_waits;
  std::vector<Screen> working_screens;
  std::function<void()> on_working;
  int bells = 0;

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
  EXPECT_EQ(held.cursor_shape(), direct.cursor_shape()) << where;
}

void ExpectSameScreenLists(const std::vector<Screen>& held, const std::vector<Screen>& direct,
                           const std::string& where) {
  ASSERT_EQ(held.size(), direct.size()) << where;
  for (std::size_t i = 0; i < held.size(); ++i)
    ExpectSameScreens(held[i], direct[i], where + ", screen " + std::to_string(i));
}

struct Outcome {
  Screen screen;
  int bells = 0;
  std::vector<std::string> rows;
  std::vector<std::string> rows_as_text;
  std::vector<std::string> lines;
  std::vector<Screen> screens_at_waits;
  std::vector<Screen> working_screens;
  // The screens that the steps looked at on their way.
  std::vector<Screen> looks;
};

// Screens that the steps look at, kept for the run that takes them.
std::vector<Screen>* looks = nullptr;
void Look() {
  looks->push_back(console::CurrentScreen());
}

// Runs the steps from a fresh screen with a front end that watches as told.
Outcome RunSteps(ScreenWatch watch, const std::function<void()>& steps) {
  console::Reset();
  WatchingFrontEnd front_end(watch);
  Outcome run;
  looks = &run.looks;
  platform::SetFrontEnd(&front_end);
  steps();
  run.screen = console::CurrentScreen();
  platform::SetFrontEnd(nullptr);
  looks = nullptr;
  run.bells = front_end.bells;
  run.rows = front_end.rows;
  run.rows_as_text = front_end.rows_as_text;
  run.lines = front_end.lines();
  run.screens_at_waits = front_end.screens_at_waits;
  run.working_screens = front_end.working_screens;
  return run;
}

// Runs the steps with every kind of front end against the direct steps with one that reads
// each row as it ends; returns how many rows the one that takes them as text was told as text
// alone. Where the steps are other than the direct ones, they are also run with a front end
// that reads each row.
std::size_t ExpectHeldAsDirect(const std::function<void()>& direct_steps,
                               const std::function<void()>& steps, const std::string& where,
                               bool also_every_row) {
  const Outcome direct = RunSteps(ScreenWatch::kEveryRow, direct_steps);
  EXPECT_TRUE(direct.rows_as_text.empty()) << where;
  std::size_t rows_as_text = 0;
  std::vector<ScreenWatch> watches = {ScreenWatch::kWaitsOnly, ScreenWatch::kWhileWorking,
                                      ScreenWatch::kRowTexts};
  if (also_every_row) watches.push_back(ScreenWatch::kEveryRow);
  for (ScreenWatch watch : watches) {
    const std::string here = where + ", watch " + std::to_string(static_cast<int>(watch));
    const Outcome held = RunSteps(watch, steps);
    if (watch == ScreenWatch::kEveryRow) {
      EXPECT_EQ(held.rows, direct.rows) << here;
    }
    ExpectSameScreens(held.screen, direct.screen, here);
    EXPECT_EQ(held.bells, direct.bells) << here;
    ExpectSameScreenLists(held.screens_at_waits, direct.screens_at_waits, here + ", waits");
    ExpectSameScreenLists(held.looks, direct.looks, here + ", looks");
    if (watch == ScreenWatch::kRowTexts) {
      EXPECT_EQ(held.rows, direct.rows) << here;
      EXPECT_EQ(held.lines, direct.lines) << here;
      EXPECT_TRUE(held.working_screens.empty()) << here;
      rows_as_text = held.rows_as_text.size();
    }
  }
  return rows_as_text;
}
std::size_t ExpectHeldAsDirect(const std::function<void()>& steps, const std::string& where) {
  return ExpectHeldAsDirect(steps, steps, where, false);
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
        const std::size_t as_text = ExpectHeldAsDirect(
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
        // Every line on a row scrolled in after the old rows is told as text.
        const int on_old_rows = platform::kScreenRows - start_row + 1;
        EXPECT_GE(static_cast<int>(as_text), count - on_old_rows) << count << ", " << start_row;
      }
    }
  }
}

TEST(HeldLines, ANumberedListingLeavesWhatItsLinesWrittenOneByOneLeave) {
  // Names of every kind; those that make a line that must be written at once, after which
  // the rows are written anew, come seldom, so that runs of held lines go on long.
  const std::vector<std::string> odd_names = {
      "",
      " ",
      "abc   ",
      "`",
      "``",
      "``2x",
      "`2",
      "`x",
      "`2Game `",
      "~4on blue",
      "a~",
      "`%Red ~4Dragon`@!`^X",
      "`2x`",
      "\xdb\xb0 block",
      "`2\x01 smile ",
      "`2Game of seventeen \xb0 and more",
      "\xdb and sixteen more characters",
      std::string(15, 'o'),
      std::string(16, 'p'),
      std::string(17, 'q'),
      std::string(32, 'r'),
      std::string(33, 's'),
      std::string(60, 'n'),
      "`2" + std::string(61, 'n'),
      std::string(62, 'n'),
      std::string(63, 'n'),
      std::string(64, 'n'),
      std::string(65, 'n'),
  };
  const std::vector<std::string> written_at_once = {"ring\a",
                                                    "two\nrows",
                                                    "a name of more than sixteen\a",
                                                    "\b and more than sixteen bytes",
                                                    std::string(79, 'x'),
                                                    std::string(300, 'y')};
  std::vector<Listed> plain;
  for (int n = 1; n <= 600; ++n)
    plain.push_back({static_cast<std::int16_t>(n), "`2Game number " + std::to_string(n * 7)});
  // Numbers across their carries, the 16-bit wrap and jumps, each with a short name.
  std::vector<Listed> numbers;
  for (int first : {7, 97, 997, 9997, 32760, -32768, -12, -101, -1001, -3, 40})
    for (int n = first; n < first + 9; ++n)
      numbers.push_back({static_cast<std::int16_t>(n), "`#x"});
  for (int n : {5, 3, 3, 100, 0, 1, -1, 0})
    numbers.push_back({static_cast<std::int16_t>(n), "`#y"});
  // Backgrounds that differ from line to line, which the line before those on the screen
  // leaves to the blank row.
  std::vector<Listed> backgrounds;
  for (int n = 1; n <= 600; ++n)
    backgrounds.push_back({static_cast<std::int16_t>(n),
                           "`2Game ~" + std::to_string(n % 7) + "number " + std::to_string(n)});
  std::vector<Listed> odd;
  for (int n = 0; n < 600; ++n)
    odd.push_back({static_cast<std::int16_t>(n % 3 == 0 ? -32768 + n : 9990 + n),
                   n % 97 == 96
                       ? written_at_once[static_cast<std::size_t>(n / 97) % written_at_once.size()]
                       : odd_names[static_cast<std::size_t>(n) % odd_names.size()]});
  struct Case {
    std::string name;
    std::uint8_t mode;
    std::string before;
    std::string after;
    const std::vector<Listed>& lines;
  };
  const std::vector<Case> cases = {
      {"plain names past a batch", 1, "  `#(`%", "`#)`2 ", plain},
      {"backgrounds", 1, "  `#(`%", "`#)`2 ", backgrounds},
      {"numbers", 1, "  `#(`%", "`#)`2 ", numbers},
      {"names of every kind", 1, "  `#(`%", "`#)`2 ", odd},
      {"without tilde codes", 0, "  `#(`%", "`#)`2 ", odd},
      {"tilde codes in mode 2", 2, "  `#(`%", "`#)`2 ", odd},
      {"pieces that end with a code character", 1, "`", "~", odd},
      {"glyphs beyond ASCII in the pieces", 1, "\xdb(", ")~1 ", odd},
      {"pieces with blanks at the ends", 1, " ", "   ", odd},
      {"no pieces", 1, "", "", odd},
  };
  // Steps between the lines that use the screen, or write a line of their own: also while
  // lines are held and others taken after them (after a line of its own, and after the first
  // whole batch).
  const std::map<std::size_t, std::function<void()>> between = {
      {30, Look},
      {100, [] { WriteCoded("`4between"); }},
      {200, [] { ListingLine(7, "`3alone"); }},
      {210, [] { ListingLine(8, "`3alone"); }},
      {215, Look},
      {370, [] { ListingLine(9, "`3alone"); }},
      {380, [] { console::CurrentScreen(); }},
      {390, Look},
      {391, Look},
      {450, [] { console::MoveCursor(1, 3); }},
  };
  for (const Case& c : cases) {
    for (int start_row : {1, 10, 25}) {
      for (int start_column : {1, 40}) {
        const auto steps = [&](bool batched) {
          return [&, batched] {
            console::SetBackground(3);
            console::ClearScreen();
            for (int row = 1; row <= platform::kScreenRows; row += 2)
              WriteCodedAt(1, 2, static_cast<std::uint8_t>(row), "~4`%old row~1 text");
            console::MoveCursor(start_column, start_row);
            WriteListing(batched, c.mode, c.before, c.after, c.lines, between);
            WriteCoded("`4after");
          };
        };
        ExpectHeldAsDirect(steps(false), steps(true),
                           c.name + ", row " + std::to_string(start_row) + ", column " +
                               std::to_string(start_column),
                           true);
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
  std::size_t as_text = 0;
  for (int trial = 0; trial < 60; ++trial) {
    std::vector<std::function<void()>> steps;
    const int count = std::uniform_int_distribution<int>(1, 400)(random);
    for (int i = 0; i < count; ++i) {
      const int kind = std::uniform_int_distribution<int>(0, 31)(random);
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
      } else if (kind == 19) {
        steps.push_back([=] { WriteCodedLn(b); });
      } else if (kind == 20) {
        steps.push_back([=] { console::WriteText(b); });
      } else if (kind == 21) {
        steps.push_back(
            [=] { console::WriteChar(static_cast<std::uint8_t>(a.empty() ? 10 : a[0])); });
      } else if (kind == 22) {
        steps.push_back([] { console::EndLine(); });
      } else if (kind == 23) {
        steps.push_back([] { WriteBlankLine(); });
      } else if (kind == 24) {
        steps.push_back([] { WriteAlertStars(); });
      } else if (kind == 25) {
        steps.push_back([] { PausePrompt(); });
      } else if (kind == 26) {
        steps.push_back([=] {
          if (mode == 0)
            console::ReadKey();
          else
            console::ReadLine();
        });
      } else if (kind == 27) {
        steps.push_back([] { Look(); });
      } else if (kind == 28) {
        // A run of listing lines, as the add-on list's search writes them.
        const int lines = std::uniform_int_distribution<int>(1, 60)(random);
        steps.push_back([=] {
          for (int n = 1; n <= lines; ++n) ListingLine(n * column, b);
        });
      } else if (kind == 29 || random() % 4 == 0) {
        steps.push_back([] { console::ClearScreen(); });
      } else {
        steps.push_back([] { console::ClearToEndOfLine(); });
      }
    }
    as_text += ExpectHeldAsDirect(
        [&] {
          for (const auto& step : steps) step();
        },
        "trial " + std::to_string(trial));
  }
  // The rows told as text were many among them.
  EXPECT_GT(as_text, 2000u);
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
  // The batch front end prints the screen at its waits alone; the commands keep each row's
  // text.
  EXPECT_EQ(platform::BatchFrontEnd().Watches(), ScreenWatch::kWaitsOnly);
  EXPECT_EQ(platform::CommandFrontEnd().Watches(), ScreenWatch::kRowTexts);
  struct Case {
    ScreenWatch watch;
    std::string line;
    bool held;
  };
  const std::vector<Case> cases = {
      {ScreenWatch::kWaitsOnly, "`2Game", true},
      {ScreenWatch::kWhileWorking, "`2Game", true},
      {ScreenWatch::kRowTexts, "`2Game", true},
      {ScreenWatch::kEveryRow, "`2Game", false},
      {ScreenWatch::kWaitsOnly, "ring\a", false},
      {ScreenWatch::kRowTexts, "ring\a", false},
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

TEST(HeldLines, ARowIsToldAsTextExactlyWhereTheLineIsAllThatItsRowHolds) {
  struct Case {
    std::string name;
    ScreenWatch watch;
    std::function<void()> steps;
    // The rows told as text alone, each as "row: text".
    std::vector<std::string> as_text;
  };
  const auto old_text = [](int column, std::string_view text) {
    for (int row = 1; row <= platform::kScreenRows; ++row) {
      console::MoveCursor(column, row);
      console::WriteText(text);
    }
  };
  // A line written by WriteCodedAt at the cursor.
  const auto coded = [](std::uint8_t mode, std::string line) -> std::function<void()> {
    return [=] { WriteCodedAt(mode, 0, 0, line); };
  };
  const std::vector<Case> cases = {
      {"a blank row", ScreenWatch::kRowTexts, [] { ListingLine(1, "`2Game"); }, {"1:   (1) Game"}},
      {"from column 40",
       ScreenWatch::kRowTexts,
       [] {
         console::MoveCursor(40, 1);
         ListingLine(1, "`2Game");
       },
       {}},
      {"text after the line",
       ScreenWatch::kRowTexts,
       [&] {
         old_text(70, "x");
         console::MoveCursor(1, 1);
         ListingLine(1, "`2Game");
       },
       {}},
      {"text that the line covers",
       ScreenWatch::kRowTexts,
       [&] {
         old_text(1, "old");
         console::MoveCursor(1, 1);
         ListingLine(1, "`2Game");
       },
       {"1:   (1) Game"}},
      {"text that the line leaves",
       ScreenWatch::kRowTexts,
       [&] {
         old_text(1, "old");
         console::MoveCursor(1, 1);
         WriteCodedAt(1, 0, 0, "`2ab");
       },
       {}},
      {"blanks at the end", ScreenWatch::kRowTexts, coded(1, "ab  `4 "), {"1: ab"}},
      {"down to the last row and past it",
       ScreenWatch::kRowTexts,
       [] {
         console::MoveCursor(1, 24);
         for (int n = 1; n <= 4; ++n) ListingLine(n, "`2Game");
       },
       {"24:   (1) Game", "25:   (2) Game", "25:   (3) Game", "25:   (4) Game"}},
      {"old rows, then rows scrolled in",
       ScreenWatch::kRowTexts,
       [&] {
         old_text(79, "x");
         console::MoveCursor(1, 24);
         for (int n = 1; n <= 4; ++n) ListingLine(n, "`2Game");
       },
       {"25:   (3) Game", "25:   (4) Game"}},
      {"a bell", ScreenWatch::kRowTexts, [] { ListingLine(1, "ring\a"); }, {}},
      {"glyphs beyond ASCII",
       ScreenWatch::kRowTexts,
       coded(1, "\xdb\xb0`2\x01"),
       {"1: \u2588\u2591\u263a"}},
      {"tildes without tilde codes", ScreenWatch::kRowTexts, coded(0, "~2a`^b~"), {"1: ~2ab~"}},
      {"tildes with tilde codes", ScreenWatch::kRowTexts, coded(2, "~2a`^b~"), {"1: ab~"}},
      {"codes without letters", ScreenWatch::kRowTexts, coded(1, "`~x`a``"), {"1: xa`"}},
      {"every row read", ScreenWatch::kEveryRow, [] { ListingLine(1, "`2Game"); }, {}},
      {"no row read", ScreenWatch::kWaitsOnly, [] { ListingLine(1, "`2Game"); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console::Reset();
    WatchingFrontEnd front_end(c.watch);
    platform::SetFrontEnd(&front_end);
    c.steps();
    EXPECT_EQ(front_end.rows_as_text, c.as_text);
    platform::SetFrontEnd(nullptr);
  }
}

}  // namespace
