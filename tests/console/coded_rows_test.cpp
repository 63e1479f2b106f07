// The coded writers put whole runs and rows into the screen model at once. Here they are held
// against writers that go through the text character by character, each character through
// console::WriteChar and each code through the console's colour setters, as the writers' rules
// read step by step: from the same screen, both must leave the same cells (characters and
// colours), cursor and current colours, and tell the front end of the same rows ended and
// bells rung.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "console/coded_output.h"
#include "platform/pc/console.h"
#include "platform/pc/screen_text.h"
#include "support/test_front_end.h"

namespace {

namespace console = platform::console;
using platform::kScreenColumns;
using platform::kScreenRows;
using platform::Screen;

// ---- The writers character by character ----

std::optional<int> LetterColour(char letter) {
  switch (letter) {
    case '0':
      return 10;
    case '!':
      return 11;
    case '@':
      return 12;
    case '#':
      return 13;
    case '$':
      return 14;
    case '%':
      return 15;
    default:
      if (letter >= '1' && letter <= '9') return letter - '0';
      return std::nullopt;
  }
}

void OneByOne(std::string_view text) {
  for (char c : text) console::WriteChar(static_cast<std::uint8_t>(c));
}

void StepwiseWriteCoded(std::string_view text, bool line_end) {
  text = text.substr(0, 255);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '`' && i + 1 < text.size() && LetterColour(text[i + 1])) {
      console::SetTextColour(*LetterColour(text[i + 1]));
      ++i;
    } else {
      console::WriteChar(static_cast<std::uint8_t>(text[i]));
    }
  }
  if (line_end) console::EndLine();
}

void StepwiseWriteCodedAt(std::uint8_t mode, std::uint8_t column, std::uint8_t row,
                          std::string_view text) {
  text = text.substr(0, 255);
  int text_colour = 7;
  int background = 0;
  if (column != 0) console::MoveCursor(column, row);
  console::SetBackground(background);
  console::SetTextColour(text_colour);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool code_char = c == '`' || (mode != 0 && c == '~');
    if (code_char && i + 1 < text.size()) {
      const char letter = text[i + 1];
      std::optional<int> value = LetterColour(letter);
      if (letter == '^' && mode == 1) value = 0;
      if (value) {
        if (c == '`') {
          if (*value != background) text_colour = *value;
        } else if (*value % 8 != text_colour) {
          background = *value % 8;
        }
      }
      if (value || letter == '^') {
        console::SetBackground(background);
        console::SetTextColour(text_colour);
        ++i;
      }
    } else {
      console::WriteChar(static_cast<std::uint8_t>(c));
    }
    if (console::CursorColumn() >= 80) return;
  }
  if (column == 0 && row == 0) console::EndLine();
}

// ---- Comparing the two ----

// The test front end, telling also of every row ended: its number and text then.
class RowsFrontEnd : public testing_support::TestFrontEnd {
 public:
  void RowEnded(const Screen& screen, int row) override {
    rows_ended.push_back(std::to_string(row) + ": " + platform::PlainRowText(screen, row));
  }
  std::vector<std::string> rows_ended;
};

// What a writer leaves: the screen, and what the front end was told.
struct Outcome {
  Screen screen;
  std::vector<std::string> rows_ended;
  int bells = 0;
};

std::string CellText(const platform::Cell& cell) {
  return "'" + std::string(1, static_cast<char>(cell.ch)) + "' " + std::to_string(cell.fg) + "/" +
         std::to_string(cell.bg) + (cell.blink ? " blink" : "");
}

// The first difference between two outcomes, or nothing.
std::string Difference(const Outcome& fast, const Outcome& stepwise) {
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const platform::Cell& a = fast.screen.CellAt(column, row);
      const platform::Cell& b = stepwise.screen.CellAt(column, row);
      if (!(a == b))
        return "cell " + std::to_string(column) + "," + std::to_string(row) + ": " + CellText(a) +
               " against " + CellText(b);
    }
  }
  const Screen& a = fast.screen;
  const Screen& b = stepwise.screen;
  if (a.cursor_column() != b.cursor_column() || a.cursor_row() != b.cursor_row())
    return "cursor " + std::to_string(a.cursor_column()) + "," + std::to_string(a.cursor_row()) +
           " against " + std::to_string(b.cursor_column()) + "," + std::to_string(b.cursor_row());
  if (a.text_colour() != b.text_colour() || a.background() != b.background() ||
      a.blink() != b.blink())
    return "colours " + std::to_string(a.text_colour()) + "/" + std::to_string(a.background()) +
           " against " + std::to_string(b.text_colour()) + "/" + std::to_string(b.background());
  if (fast.rows_ended != stepwise.rows_ended)
    return std::to_string(fast.rows_ended.size()) + " rows ended against " +
           std::to_string(stepwise.rows_ended.size());
  if (fast.bells != stepwise.bells)
    return std::to_string(fast.bells) + " bells against " + std::to_string(stepwise.bells);
  return "";
}

class CodedRowsTest : public ::testing::Test {
 protected:
  CodedRowsTest() {
    console::Reset();
    platform::SetFrontEnd(&front_end_);
  }
  ~CodedRowsTest() override { platform::SetFrontEnd(nullptr); }

  // Runs a writer from the screen as it stands and gives what it left; the screen is put back.
  Outcome Run(const std::function<void()>& write) {
    const Screen before = console::CurrentScreen();
    RowsFrontEnd front_end;
    platform::SetFrontEnd(&front_end);
    write();
    Outcome outcome{console::CurrentScreen(), front_end.rows_ended, front_end.bells()};
    platform::SetFrontEnd(&front_end_);
    console::CurrentScreen() = before;
    return outcome;
  }

  // Runs both writers from the screen as it stands, expects the same of them, and goes on from
  // what they left.
  void ExpectAlike(const std::function<void()>& fast, const std::function<void()>& stepwise,
                   const std::string& what) {
    const Outcome a = Run(fast);
    const Outcome b = Run(stepwise);
    EXPECT_EQ(Difference(a, b), "") << what;
    console::CurrentScreen() = a.screen;
  }

  void ExpectCodedAtAlike(int mode, int column, int row, const std::string& text) {
    const auto m = static_cast<std::uint8_t>(mode);
    const auto c = static_cast<std::uint8_t>(column);
    const auto r = static_cast<std::uint8_t>(row);
    ExpectAlike([&] { WriteCodedAt(m, c, r, text); }, [&] { StepwiseWriteCodedAt(m, c, r, text); },
                "WriteCodedAt(" + std::to_string(mode) + ", " + std::to_string(column) + ", " +
                    std::to_string(row) + ", \"" + text + "\")");
  }

  void ExpectCodedAlike(const std::string& text, bool line_end) {
    ExpectAlike([&] { line_end ? WriteCodedLn(text) : WriteCoded(text); },
                [&] { StepwiseWriteCoded(text, line_end); },
                (line_end ? "WriteCodedLn(\"" : "WriteCoded(\"") + text + "\")");
  }

  // Puts the cursor at a place in given colours, blinking or not.
  static void Start(int column, int row, int text_colour, int background) {
    console::MoveCursor(column, row);
    console::SetTextColour(text_colour);
    console::SetBackground(background);
  }

  testing_support::TestFrontEnd front_end_;
};

// Where a text starts, and in which colours.
struct Place {
  int column;
  int row;
  int text_colour;
  int background;
};

const Place kPlaces[] = {
    {1, 1, 7, 0},     // the top left corner
    {40, 12, 14, 1},  // the middle, in yellow on blue
    {75, 5, 12, 4},   // five columns before column 80
    {79, 9, 3, 0},    // one before it
    {80, 3, 2, 0},    // in it: the first character written wraps
    {1, 25, 15, 2},   // the last row: a line end scrolls the screen
    {80, 25, 20, 6},  // the last cell, blinking: a glyph wraps and scrolls
};

std::string EveryCode(char code_char) {
  std::string text;
  for (char letter : std::string_view("1234567890!@#$%^x\"~`")) {
    text += code_char;
    text += letter;
    text += "ab";
  }
  return text;
}

std::string Long(std::size_t size) {
  std::string text;
  for (std::size_t i = 0; text.size() < size; ++i)
    text +=
        i % 7 == 3 ? std::string("`") + "1234567890!@#$%"[i % 15] : std::string(1, "abc "[i % 4]);
  return text.substr(0, size);
}

// Texts of every kind the writers meet: every code in each writer, texts up to and past the
// row's end and past 255 characters, codes at the very end, and bytes that are no glyph.
const std::vector<std::string>& Texts() {
  static const std::vector<std::string> texts = {
      "",
      "plain",
      "  `#(`%1`#)`2 `2Game number 0000001",
      "  `#(`%32767`#)`2 `@~4red `#on`! ~1blue~^ `^and black",
      EveryCode('`'),
      EveryCode('~'),
      "`",
      "~",
      "a`",
      "a~",
      "``1``",
      "~~4~~",
      "`~4~`4",
      "~4`4b",
      "`4~4b",
      "~2`^a~^b`^c",
      std::string(79, 'x'),
      std::string(80, 'y'),
      std::string(81, 'z'),
      std::string(78, 'w') + "`4ab",
      std::string(79, 'v') + "`4",
      Long(160),
      Long(255),
      Long(300),
      std::string(255, '`'),
      std::string("bell\a in it"),
      std::string("back\b\b\bwards"),
      std::string("\bat the start"),
      std::string("carriage\rreturn"),
      std::string("line\nfeed"),
      std::string("nul\0and\x01\x0c\x1b\x7f\xff", 12),
      std::string("`\a~\b`\r~\n", 8),
      "ab\xb0\xb1\xb2\xdb high half",
  };
  return texts;
}

TEST_F(CodedRowsTest, WriteCodedAtLeavesWhatWritingItCharacterByCharacterLeaves) {
  for (const Place& place : kPlaces) {
    for (int mode : {0, 1, 2}) {
      for (const std::string& text : Texts()) {
        // At the cursor with a line end, at the cursor without, at a position, and at row 0
        // (outside the screen: the cursor stays).
        for (const auto& [column, row] :
             std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {place.column, place.row}, {4, 0}}) {
          SCOPED_TRACE("from " + std::to_string(place.column) + "," + std::to_string(place.row));
          console::Reset();
          Start(place.column, place.row, place.text_colour, place.background);
          ExpectCodedAtAlike(mode, column, row, text);
        }
      }
    }
  }
}

TEST_F(CodedRowsTest, WriteCodedAndWriteCodedLnLeaveWhatWritingCharacterByCharacterLeaves) {
  for (const Place& place : kPlaces) {
    for (bool line_end : {false, true}) {
      for (const std::string& text : Texts()) {
        SCOPED_TRACE("from " + std::to_string(place.column) + "," + std::to_string(place.row));
        console::Reset();
        Start(place.column, place.row, place.text_colour, place.background);
        ExpectCodedAlike(text, line_end);
      }
    }
  }
}

TEST_F(CodedRowsTest, WriteTextLeavesWhatWritingItByteByByteLeaves) {
  for (const Place& place : kPlaces) {
    for (const std::string& text : Texts()) {
      console::Reset();
      Start(place.column, place.row, place.text_colour, place.background);
      ExpectAlike([&] { console::WriteText(text); }, [&] { OneByOne(text); },
                  "WriteText(\"" + text + "\") from " + std::to_string(place.column) + "," +
                      std::to_string(place.row));
    }
  }
}

// A long listing, as the add-on list gives it, scrolls the screen many times over.
// A text written from pieces leaves what the text joined leaves, wherever it is cut: also right
// after a code character, into empty pieces, and past 255 characters in all.
TEST_F(CodedRowsTest, WriteCodedAtJoinedLeavesWhatTheJoinedTextLeaves) {
  for (const Place& place : kPlaces) {
    for (int mode : {0, 1, 2}) {
      for (const std::string& text : Texts()) {
        const std::string more = text + "`4 and~2 more";
        for (std::size_t cut :
             {std::size_t{0}, std::size_t{1}, text.size() / 3, text.size() / 2, text.size()}) {
          for (std::size_t second : {cut, (cut + text.size()) / 2 + 1}) {
            const std::size_t first = std::min(cut, more.size());
            const std::size_t rest = std::min(second, more.size());
            const std::string_view a = std::string_view(more).substr(0, first);
            const std::string_view b = std::string_view(more).substr(first, rest - first);
            const std::string_view c = std::string_view(more).substr(rest);
            const std::string joined = std::string(a) + std::string(b) + std::string(c);
            const auto m = static_cast<std::uint8_t>(mode);
            console::Reset();
            Start(place.column, place.row, place.text_colour, place.background);
            ExpectAlike(
                [&] {
                  WriteCodedAtJoined(m, 0, 0, {a, b, "", c});
                },
                [&] { WriteCodedAt(m, 0, 0, joined); },
                "WriteCodedAtJoined(" + std::to_string(mode) + ", \"" + std::string(a) + "\" \"" +
                    std::string(b) + "\" \"" + std::string(c) + "\")");
          }
        }
      }
    }
  }
}

TEST_F(CodedRowsTest, AListingThatScrollsLeavesTheSameScreenLineAfterLine) {
  for (int entry = 1; entry <= 200; ++entry) {
    const std::string number = std::to_string(entry);
    std::string name = entry % 3 == 0 ? "`2Game number " + number : "~1`!blue " + number;
    if (entry % 17 == 0) name += std::string(70, '-');  // reaches column 80: cut, no line end
    ExpectCodedAtAlike(1, 0, 0, "  `#(`%" + number + "`#)`2 " + name);
    ExpectAlike(
        [&] {
          WriteCodedAtJoined(1, 0, 0, {"  `#(`%", number, "`#)`2 ", name});
        },
        [&] { StepwiseWriteCodedAt(1, 0, 0, "  `#(`%" + number + "`#)`2 " + name); },
        "the listing line of entry " + number + " from its pieces");
  }
}

// Texts drawn at random from the characters that matter to the writers, in every writer and at
// every place, one after another on one screen: a fixed seed, so every run tries the same ones.
TEST_F(CodedRowsTest, RandomTextsLeaveTheSameScreenOneAfterAnother) {
  static constexpr char kAlphabet[] = "aZ ~`^0123456789!@#$%x\"\a\b\n\r\x00\xff\xdb";
  const std::string alphabet(kAlphabet, sizeof kAlphabet - 1);
  std::mt19937 random(20050117);
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (int step = 0; step < 3000; ++step) {
    std::string text;
    const int size = pick(4) == 0 ? pick(300) : pick(40);
    for (int i = 0; i < size; ++i)
      text += alphabet[static_cast<std::size_t>(pick(static_cast<int>(alphabet.size())))];
    switch (pick(6)) {
      case 0:
        ExpectCodedAlike(text, false);
        break;
      case 1:
        ExpectCodedAlike(text, true);
        break;
      case 2:
        ExpectCodedAtAlike(pick(3), pick(82), pick(27), text);
        break;
      default:
        ExpectCodedAtAlike(pick(3), 0, pick(4) == 0 ? 1 : 0, text);
        break;
    }
    if (HasFailure()) break;
  }
}

}  // namespace
