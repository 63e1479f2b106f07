#include "console/coded_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/front_end.h"
#include "platform/pc/console.h"
#include "support/test_front_end.h"

namespace {

namespace console = platform::console;
using testing_support::Padded;
using testing_support::RowBackgrounds;
using testing_support::RowColours;
using testing_support::RowText;

class CodedOutputTest : public ::testing::Test {
 protected:
  CodedOutputTest() {
    console::Reset();
    platform::SetFrontEnd(&front_end);
  }
  ~CodedOutputTest() override { platform::SetFrontEnd(nullptr); }

  testing_support::TestFrontEnd front_end;
};

// A row's colour digits: the given ones for the written cells, then the untouched cells'.
std::string Cells(std::string written, char rest) {
  written.resize(80, rest);
  return written;
}

std::string Hex(int colour) {
  return std::string(1, "0123456789ABCDEF"[colour]);
}

const platform::Screen& TheScreen() {
  return console::CurrentScreen();
}

// ---- WriteCoded and WriteCodedLn ----

struct LetterCase {
  char letter;
  int text_colour;  // after a backtick in every writer
  int background;   // after a tilde in WriteCodedAt
};

const LetterCase kLetters[] = {
    {'1', 1, 1},  {'2', 2, 2},  {'3', 3, 3},  {'4', 4, 4},  {'5', 5, 5},
    {'6', 6, 6},  {'7', 7, 7},  {'8', 8, 0},  {'9', 9, 1},  {'0', 10, 2},
    {'!', 11, 3}, {'@', 12, 4}, {'#', 13, 5}, {'$', 14, 6}, {'%', 15, 7},
};

TEST_F(CodedOutputTest, EveryBacktickLetterSetsItsTextColourAndLeavesTheBackground) {
  for (bool line_end : {false, true}) {
    for (const LetterCase& c : kLetters) {
      SCOPED_TRACE(std::string("letter ") + c.letter +
                   (line_end ? " WriteCodedLn" : " WriteCoded"));
      console::Reset();
      console::SetBackground(3);
      std::string text = std::string("a`") + c.letter + "b";
      line_end ? WriteCodedLn(text) : WriteCoded(text);
      EXPECT_EQ(RowText(1), Padded("ab"));
      EXPECT_EQ(RowColours(1), Cells("7" + Hex(c.text_colour), '7'));
      EXPECT_EQ(RowBackgrounds(1), Cells("33", '0'));
      EXPECT_EQ(TheScreen().text_colour(), c.text_colour);
      EXPECT_EQ(TheScreen().background(), 3);
    }
  }
}

struct WriteCase {
  std::string text;
  std::string shown;
  std::string colours;  // one digit a written cell
  int colour_after;
};

// Written from (1,1) in yellow on blue.
const WriteCase kWriteCases[] = {
    {"    `!<`$PAUSE`!> `0", "    <PAUSE> ", "EEEEBEEEEEBB", 10},
    {"Plain text", "Plain text", "EEEEEEEEEE", 14},
    // Beginning with a code letter but holding no backtick: written whole.
    {"5 visits", "5 visits", "EEEEEEEE", 14},
    {"`1`2ab", "ab", "22", 2},
    {"ab`4", "ab", "EE", 4},
    {"`%", "", "", 15},
    // A backtick without a colour letter is shown, and so is the character after it.
    {"a`xb", "a`xb", "EEEE", 14},
    {"a`^b", "a`^b", "EEEE", 14},
    {"a`\"b", "a`\"b", "EEEE", 14},
    {"a`~4b", "a`~4b", "EEEEE", 14},
    {"a`", "a`", "EE", 14},
    {"`", "`", "E", 14},
    // Of two backticks the first is shown and the second may start a code.
    {"``1a", "`a", "E1", 1},
    {"```", "```", "EEE", 14},
    {"`1a``2b`", "a`b`", "1122", 2},
    // Tildes mean nothing to these writers.
    {"~4a", "~4a", "EEE", 14},
};

TEST_F(CodedOutputTest, WritersApplyBacktickCodes) {
  for (bool line_end : {false, true}) {
    for (const WriteCase& c : kWriteCases) {
      SCOPED_TRACE(c.text + (line_end ? " WriteCodedLn" : " WriteCoded"));
      console::Reset();
      console::SetTextColour(14);
      console::SetBackground(1);
      line_end ? WriteCodedLn(c.text) : WriteCoded(c.text);
      EXPECT_EQ(RowText(1), Padded(c.shown));
      EXPECT_EQ(RowColours(1), Cells(c.colours, '7'));
      EXPECT_EQ(RowBackgrounds(1), Cells(std::string(c.shown.size(), '1'), '0'));
      EXPECT_EQ(TheScreen().text_colour(), c.colour_after);
      EXPECT_EQ(TheScreen().background(), 1);
      EXPECT_EQ(console::CursorColumn(), line_end ? 1 : 1 + static_cast<int>(c.shown.size()));
      EXPECT_EQ(console::CursorRow(), line_end ? 2 : 1);
    }
  }
}

TEST_F(CodedOutputTest, EmptyTextWritesNothingAndWriteCodedLnOnlyEndsTheLine) {
  console::MoveCursor(5, 3);
  console::SetTextColour(12);
  WriteCoded("");
  EXPECT_EQ(console::CursorColumn(), 5);
  EXPECT_EQ(console::CursorRow(), 3);
  EXPECT_EQ(TheScreen().text_colour(), 12);
  WriteCodedLn("");
  EXPECT_EQ(console::CursorColumn(), 1);
  EXPECT_EQ(console::CursorRow(), 4);
  EXPECT_EQ(RowText(3), Padded(""));
  EXPECT_EQ(TheScreen().text_colour(), 12);
}

TEST_F(CodedOutputTest, CodeAtTheEndOfAFullTextSetsItsColour) {
  std::string text(253, 'a');
  text += "`4";
  WriteCoded(text);
  // 253 characters: three full rows and 13 cells of the fourth.
  EXPECT_EQ(RowText(3), std::string(80, 'a'));
  EXPECT_EQ(RowText(4), Padded(std::string(13, 'a')));
  EXPECT_EQ(RowColours(4), Cells("", '7'));
  EXPECT_EQ(console::CursorColumn(), 14);
  EXPECT_EQ(TheScreen().text_colour(), 4);
}

// ---- WriteCodedAt ----

TEST_F(CodedOutputTest, WriteCodedAtBacktickLettersInEveryMode) {
  for (int mode : {0, 1, 2}) {
    for (const LetterCase& c : kLetters) {
      SCOPED_TRACE("mode " + std::to_string(mode) + " letter " + c.letter);
      console::Reset();
      WriteCodedAt(static_cast<std::uint8_t>(mode), 0, 1, std::string("a`") + c.letter + "b");
      EXPECT_EQ(RowText(1), Padded("ab"));
      EXPECT_EQ(RowColours(1), Cells("7" + Hex(c.text_colour), '7'));
      EXPECT_EQ(RowBackgrounds(1), Cells("", '0'));
    }
  }
}

TEST_F(CodedOutputTest, WriteCodedAtTildeLettersSetTheBackgroundOutsideMode0) {
  for (int mode : {1, 2}) {
    for (const LetterCase& c : kLetters) {
      SCOPED_TRACE("mode " + std::to_string(mode) + " letter " + c.letter);
      console::Reset();
      // Light green text first, so that no tilde value equals the text colour.
      WriteCodedAt(static_cast<std::uint8_t>(mode), 0, 1, std::string("`0a~") + c.letter + "b");
      EXPECT_EQ(RowText(1), Padded("ab"));
      EXPECT_EQ(RowColours(1), Cells("AA", '7'));
      EXPECT_EQ(RowBackgrounds(1), Cells("0" + Hex(c.background), '0'));
    }
  }
}

struct AtCase {
  int mode;
  std::string text;
  std::string shown;
  std::string colours;
  std::string backgrounds;
};

// Written at the cursor, (1,1), from yellow on blue: every text starts in light grey on black.
const AtCase kAtCases[] = {
    {0, "ab", "ab", "77", "00"},
    {0, "a~4b", "a~4b", "7777", "0000"},
    {1, "a~4b", "ab", "77", "04"},
    {2, "~4b", "b", "7", "4"},
    // A text colour equal to the background, or a background equal to the text colour, is refused.
    {1, "~4`4b", "b", "7", "4"},
    {1, "`4~4b", "b", "4", "0"},
    {1, "~2`2a`@b", "ab", "7C", "22"},
    {1, "`@~4a", "a", "C", "4"},
    {1, "`7a~7b~1c`1d", "abcd", "7777", "0011"},
    {1, "`7~3a", "a", "7", "3"},
    // The caret: black in mode 1, a code without colour in the other modes.
    {1, "`^a", "a", "7", "0"},
    {1, "~4`^a", "a", "0", "4"},
    {1, "`4~1~^a", "a", "4", "0"},
    {1, "~^a", "a", "7", "0"},
    {0, "`4a`^b", "ab", "44", "00"},
    {2, "~4`^a~^b", "ab", "77", "44"},
    // A code character before a character that is no code letter is dropped; the letter stays.
    {0, "a`xb", "axb", "777", "000"},
    {0, "a`\"b", "a\"b", "777", "000"},
    {1, "a~xb", "axb", "777", "000"},
    {1, "a~\"b", "a\"b", "777", "000"},
    {0, "`~4a", "~4a", "777", "000"},
    {1, "`~4a", "a", "7", "4"},
    {1, "~`4a", "a", "4", "0"},
    {0, "``4a", "a", "4", "0"},
    // A code character at the very end is shown.
    {0, "ab`", "ab`", "777", "000"},
    {1, "ab~", "ab~", "777", "000"},
    {0, "`", "`", "7", "0"},
    {0, "a`4", "a", "7", "0"},
};

TEST_F(CodedOutputTest, WriteCodedAtColourRules) {
  for (const AtCase& c : kAtCases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " " + c.text);
    console::Reset();
    console::SetTextColour(14);
    console::SetBackground(1);
    WriteCodedAt(static_cast<std::uint8_t>(c.mode), 0, 1, c.text);
    EXPECT_EQ(RowText(1), Padded(c.shown));
    EXPECT_EQ(RowColours(1), Cells(c.colours, '7'));
    EXPECT_EQ(RowBackgrounds(1), Cells(c.backgrounds, '0'));
    EXPECT_EQ(console::CursorColumn(), 1 + static_cast<int>(c.shown.size()));
    EXPECT_EQ(console::CursorRow(), 1);
  }
}

TEST_F(CodedOutputTest, WriteCodedAtLeavesTheLastColoursInEffect) {
  WriteCodedAt(1, 0, 1, "~4`@");
  EXPECT_EQ(TheScreen().text_colour(), 12);
  EXPECT_EQ(TheScreen().background(), 4);
  WriteCodedAt(0, 0, 1, "plain");
  EXPECT_EQ(TheScreen().text_colour(), 7);
  EXPECT_EQ(TheScreen().background(), 0);
}

struct PlaceCase {
  int column;
  int row;
  int first_column;  // where "ab" is written, on the row of first_row
  int first_row;
  int end_column;  // the cursor afterwards
  int end_row;
};

// The cursor stands at (5,3) before each call.
const PlaceCase kPlaceCases[] = {
    {0, 0, 5, 3, 1, 4},     // at the cursor, with a line end
    {0, 1, 5, 3, 7, 3},     // row 1 only suppresses the line end
    {0, 7, 5, 3, 7, 3},     //
    {10, 6, 10, 6, 12, 6},  // at a screen position
    {4, 0, 5, 3, 7, 3},     // row 0 is off the screen: the cursor stays, and no line end
    {81, 2, 5, 3, 7, 3},    // so is column 81
    {1, 26, 5, 3, 7, 3},    // and row 26
    {1, 25, 1, 25, 3, 25},
};

TEST_F(CodedOutputTest, WriteCodedAtPlacesTheTextAndEndsTheLineOnlyForColumnAndRow0) {
  for (const PlaceCase& c : kPlaceCases) {
    SCOPED_TRACE("column " + std::to_string(c.column) + " row " + std::to_string(c.row));
    console::Reset();
    console::MoveCursor(5, 3);
    WriteCodedAt(0, static_cast<std::uint8_t>(c.column), static_cast<std::uint8_t>(c.row), "ab");
    EXPECT_EQ(RowText(c.first_row), Padded(std::string(c.first_column - 1, ' ') + "ab"));
    EXPECT_EQ(console::CursorColumn(), c.end_column);
    EXPECT_EQ(console::CursorRow(), c.end_row);
  }
}

TEST_F(CodedOutputTest, WriteCodedAtStopsOnReachingColumn80WithoutALineEnd) {
  for (int row : {0, 1}) {
    SCOPED_TRACE(row);
    console::Reset();
    console::MoveCursor(75, 2);
    WriteCodedAt(0, 0, static_cast<std::uint8_t>(row), "ABCDEFGH");
    EXPECT_EQ(RowText(2), Padded(std::string(74, ' ') + "ABCDE"));
    EXPECT_EQ(RowText(3), Padded(""));
    EXPECT_EQ(console::CursorColumn(), 80);
    EXPECT_EQ(console::CursorRow(), 2);
  }
}

TEST_F(CodedOutputTest, WriteCodedAtStartingInColumn80GoesOnOnTheNextRow) {
  WriteCodedAt(0, 80, 2, "ABC");
  EXPECT_EQ(RowText(2), Padded(std::string(79, ' ') + "A"));
  EXPECT_EQ(RowText(3), Padded("BC"));
  EXPECT_EQ(console::CursorColumn(), 3);
  EXPECT_EQ(console::CursorRow(), 3);

  console::MoveCursor(80, 5);
  WriteCodedAt(0, 0, 0, "XY");
  EXPECT_EQ(RowText(5), Padded(std::string(79, ' ') + "X"));
  EXPECT_EQ(RowText(6), Padded("Y"));
  EXPECT_EQ(console::CursorColumn(), 1);
  EXPECT_EQ(console::CursorRow(), 7);
}

TEST_F(CodedOutputTest, WriteCodedAtAtColumn80ReturnsAfterACode) {
  console::MoveCursor(80, 2);
  WriteCodedAt(0, 0, 0, "`4AB");
  EXPECT_EQ(RowText(2), Padded(""));
  EXPECT_EQ(console::CursorColumn(), 80);
  EXPECT_EQ(console::CursorRow(), 2);
  EXPECT_EQ(TheScreen().text_colour(), 4);
}

TEST_F(CodedOutputTest, WriteCodedAtEmptyTextSetsLightGreyOnBlackAndEndsTheLine) {
  console::MoveCursor(5, 3);
  console::SetTextColour(12);
  console::SetBackground(5);
  WriteCodedAt(0, 0, 0, "");
  EXPECT_EQ(TheScreen().text_colour(), 7);
  EXPECT_EQ(TheScreen().background(), 0);
  EXPECT_EQ(console::CursorColumn(), 1);
  EXPECT_EQ(console::CursorRow(), 4);
  EXPECT_EQ(RowText(3), Padded(""));
}

// ---- The fixed outputs ----

TEST_F(CodedOutputTest, WriteBlankLineBlanksTheCellUnderTheCursor) {
  console::WriteText("XYZ");
  console::MoveCursor(2, 1);
  console::SetTextColour(4);
  console::SetBackground(1);
  WriteBlankLine();
  EXPECT_EQ(RowText(1), Padded("X Z"));
  EXPECT_EQ(RowColours(1), Cells("747", '7'));
  EXPECT_EQ(RowBackgrounds(1), Cells("010", '0'));
  EXPECT_EQ(console::CursorColumn(), 1);
  EXPECT_EQ(console::CursorRow(), 2);
}

TEST_F(CodedOutputTest, WriteAlertStarsInRedThenLightGreyOnTheSameBackground) {
  console::SetTextColour(14);
  console::SetBackground(2);
  WriteAlertStars();
  EXPECT_EQ(RowText(1), Padded("**"));
  EXPECT_EQ(RowColours(1), Cells("44", '7'));
  EXPECT_EQ(RowBackgrounds(1), Cells("22", '0'));
  EXPECT_EQ(TheScreen().text_colour(), 7);
  EXPECT_EQ(TheScreen().background(), 2);
}

}  // namespace
