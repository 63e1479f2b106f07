/*
 * Feeds EditField scripted keys and compares what it leaves in the text variable and on the screen
 * with expected values. A table of cases runs through one parameterised test, which samples row,
 * colours and cursor at the waits for a key and again after the editor returns. The key script is
 * split so that the last sample shows the state just before Enter or Esc. Two further tests cover
 * old texts of 100 characters, where the part shown and edited is shorter than the variable's
 * content.
 */
#include "console/field_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/pc/console.h"
#include "support/program_fixture.h"

namespace {

namespace console = platform::console;
namespace keys = testing_support::keys;
using testing_support::Padded;
using testing_support::RowBackgrounds;
using testing_support::RowColours;
using testing_support::RowText;

// The field starts away from column 1 so that nine untouched cells stand to its left; a write
// before the field start would show up in the row comparisons. A field of width 10 covers columns
// 10 to 19.
constexpr int kColumn = 10;
constexpr int kRow = 5;

// Held as strings so that the cases can join keys and typed characters with + into one script, as
// in kHome + "X".
const std::string kHome = keys::kHome;
const std::string kEnd = keys::kEnd;
const std::string kLeft = keys::kLeft;
const std::string kRight = keys::kRight;
const std::string kDel = keys::kDel;
const std::string kIns = keys::kIns;
const std::string kBs = "\b";
const std::string kEnter = "\r";
const std::string kEsc = "\x1b";

struct EditCase {
  const char* name;
  std::string old_text;
  std::uint8_t width;
  std::string keys;      // the keys before the last one
  std::string shown;     // the row from the field start at the wait for the last key
  // Counted from 1 at the field's first cell, up to width + 1 just right of the field: position 11
  // in a field of width 10 is screen column 20.
  int position;          // the edit position at that wait
  bool block;            // overwrite mode at that wait
  std::string last_key;  // Enter or Esc
  // Differs from the row shown afterwards when an old text is longer than the field and Enter is
  // pressed: the variable gets the 10 characters of the field, while the 5 behind it stay on the
  // screen.
  std::string result;    // the text variable afterwards
  std::string after;     // the row from the field start afterwards
};

// In a field of width 10, A to J are editable and K is the character behind the field. Del at the
// start gives BCDEFGHIJK in the field, with KLMNO unchanged behind it; a second Del gives
// CDEFGHIJKK, so K comes in twice and L does not.
const std::string kLong15 = "ABCDEFGHIJKLMNO";

const EditCase kCases[] = {
    {"Enter first keeps the old text", "C:\\LORD\\", 10, "", "C:\\LORD\\", 1, false, kEnter,
     "C:\\LORD\\", "C:\\LORD\\"},
    {"Enter first cuts trailing blanks, keeps leading ones", "  AB    ", 10, "", "  AB", 1, false,
     kEnter, "  AB", "  AB"},
    {"Enter first cuts trailing NUL characters", std::string("AB \0 \0", 6), 10, "",
     std::string("AB \0 \0", 6), 1, false, kEnter, "AB", "AB"},
    {"the first typed key replaces the field", "C:\\LORD\\", 10, "X", "X", 2, false, kEnter, "X",
     "X"},
    {"Home first, then typing inserts before", "C:\\LORD\\", 10, kHome + "X", "XC:\\LORD\\", 2,
     false, kEnter, "XC:\\LORD\\", "XC:\\LORD\\"},
    {"Left first, then typing inserts before", "C:\\LORD\\", 10, kLeft + "X", "XC:\\LORD\\", 2,
     false, kEnter, "XC:\\LORD\\", "XC:\\LORD\\"},
    {"Right first, then typing inserts after the C", "C:\\LORD\\", 10, kRight + "X", "CX:\\LORD\\",
     3, false, kEnter, "CX:\\LORD\\", "CX:\\LORD\\"},
    {"an unused extended key also ends the replacing", "C:\\LORD\\", 10, keys::kPageUp + "X",
     "XC:\\LORD\\", 2, false, kEnter, "XC:\\LORD\\", "XC:\\LORD\\"},
    {"Backspace first does nothing and the next key still replaces", "C:\\LORD\\", 10, kBs + "X",
     "X", 2, false, kEnter, "X", "X"},
    {"insert into a full field pushes the last character out", "ABCDEFGHIJ", 10, kHome + "X",
     "XABCDEFGHI", 2, false, kEnter, "XABCDEFGHI", "XABCDEFGHI"},
    {"insert at the width replaces the last character", "ABCDEFGHIJ", 10, kEnd + kLeft + "X",
     "ABCDEFGHIX", 11, false, kEnter, "ABCDEFGHIX", "ABCDEFGHIX"},
    {"typing right of the field is ignored in insert mode", "ABCDEFGHIJ", 10, kEnd + "XY",
     "ABCDEFGHIJ", 11, false, kEnter, "ABCDEFGHIJ", "ABCDEFGHIJ"},
    {"typing right of the field is ignored in overwrite mode", "ABCDEFGHIJ", 10, kEnd + kIns + "XY",
     "ABCDEFGHIJ", 11, true, kEnter, "ABCDEFGHIJ", "ABCDEFGHIJ"},
    {"Right stops just right of the field", "AB", 3, kRight + kRight + kRight + kRight + kRight,
     "AB", 4, false, kEnter, "AB", "AB"},
    {"Left stops at the field start", "AB", 10, kEnd + kLeft + kLeft + kLeft + kLeft, "AB", 1,
     false, kEnter, "AB", "AB"},
    {"End in a short field stands just right of the text", "C:\\LORD\\", 10, kEnd + "Y",
     "C:\\LORD\\Y", 10, false, kEnter, "C:\\LORD\\Y", "C:\\LORD\\Y"},
    {"End skips inner blanks back to the last character", "AB  CD   ", 10, kEnd, "AB  CD", 7, false,
     kEnter, "AB  CD", "AB  CD"},
    {"End in a full field stands just right of the field", "ABCDEFGHIJ", 10, kEnd, "ABCDEFGHIJ", 11,
     false, kEnter, "ABCDEFGHIJ", "ABCDEFGHIJ"},
    {"End in an empty field stays at the start", "", 10, kEnd + "A", "A", 2, false, kEnter, "A",
     "A"},
    {"Home after End", "C:\\LORD\\", 10, kEnd + kHome, "C:\\LORD\\", 1, false, kEnter, "C:\\LORD\\",
     "C:\\LORD\\"},
    {"overwrite mode replaces at the position", "C:\\LORD\\", 10, kIns + "D", "D:\\LORD\\", 2, true,
     kEnter, "D:\\LORD\\", "D:\\LORD\\"},
    {"Ins twice is insert mode again", "C:\\LORD\\", 10, kIns + kIns + "D", "DC:\\LORD\\", 2, false,
     kEnter, "DC:\\LORD\\", "DC:\\LORD\\"},
    {"overwrite mode may write past the old text", "AB", 10, kEnd + kIns + "CD", "ABCD", 5, true,
     kEnter, "ABCD", "ABCD"},
    {"Backspace at the end removes the last character", "ABCDEF", 10, kEnd + kBs, "ABCDE", 6, false,
     kEnter, "ABCDE", "ABCDE"},
    {"Backspace in the middle closes the gap", "ABCDEF", 10, kRight + kRight + kBs, "ACDEF", 2,
     false, kEnter, "ACDEF", "ACDEF"},
    {"Backspace at the field start does nothing", "ABCDEF", 10, kHome + kBs, "ABCDEF", 1, false,
     kEnter, "ABCDEF", "ABCDEF"},
    {"Del at the start removes the first character", "ABCDEF", 10, kDel, "BCDEF", 1, false, kEnter,
     "BCDEF", "BCDEF"},
    {"Del right of the field does nothing", "ABCDEFGHIJ", 10, kEnd + kDel, "ABCDEFGHIJ", 11, false,
     kEnter, "ABCDEFGHIJ", "ABCDEFGHIJ"},
    {"control characters are typed", "AB", 10, kEnd + "\t", "AB\t", 4, false, kEnter, "AB\t",
     "AB\t"},
    {"Esc after editing gives the old text back", "C:\\LORD\\", 10, kRight + "XYZ" + kDel,
     "CXYZ\\LORD", 5, false, kEsc, "C:\\LORD\\", "C:\\LORD\\"},
    {"Esc after replacing gives the old text back", "C:\\LORD\\", 10, "Q", "Q", 2, false, kEsc,
     "C:\\LORD\\", "C:\\LORD\\"},
    {"a field left empty returns the empty text", "ABC", 10, kDel + kDel + kDel, "", 1, false,
     kEnter, "", ""},
    {"Enter on an empty field", "", 10, "", "", 1, false, kEnter, "", ""},
    // An old text longer than the field: shown whole, only the field part is edited, and the
    // character behind the field comes in again with every deletion.
    {"long text, Enter first returns the field part", kLong15, 10, "", kLong15, 1, false, kEnter,
     "ABCDEFGHIJ", kLong15},
    {"long text, Del twice brings in the same character", kLong15, 10, kDel + kDel,
     "CDEFGHIJKKKLMNO", 1, false, kEnter, "CDEFGHIJKK", "CDEFGHIJKKKLMNO"},
    {"long text, Backspace twice brings in the same character", kLong15, 10, kEnd + kBs + kBs,
     "ABCDEFGHKKKLMNO", 9, false, kEnter, "ABCDEFGHKK", "ABCDEFGHKKKLMNO"},
    {"long text, Esc shows it whole again", kLong15, 10, "X", "X         KLMNO", 2, false, kEsc,
     kLong15, kLong15},
};

// Joins the program fixture, which gives the test Run and front_end, with the parameter interface,
// which gives it GetParam.
class EditFieldTest : public testing_support::ProgramTest,
                      public ::testing::WithParamInterface<EditCase> {};

// One character a cell, in runs; the last run is stretched to the end of the row.
std::string Runs(std::initializer_list<std::pair<char, int>> runs) {
  std::string out;
  // A negative count is taken as zero, since the cast would turn it into a huge length.
  for (auto [c, n] : runs) out.append(static_cast<std::size_t>(std::max(n, 0)), c);
  // A last run of length 0 still names the character that fills the row: {'0', 9}, {'1', 10},
  // {'0', 0} gives 9 zeros, 10 ones and 61 zeros. The empty list is tested first because it has no
  // last run to read.
  out.resize(80, runs.begin() == runs.end() ? ' ' : (runs.end() - 1)->first);
  return out;
}

TEST_P(EditFieldTest, KeysGiveTextCursorAndCells) {
  const EditCase& c = GetParam();
  // Overwritten at each wait for a key, so after Run they hold the state at the wait for the last
  // key.
  std::string shown_row, shown_colours, shown_backgrounds;
  int shown_column = 0;
  platform::CursorShape shown_shape;
  front_end.OnKeyWait([&](const platform::Screen& screen) {
    shown_row = RowText(kRow);
    shown_colours = RowColours(kRow);
    shown_backgrounds = RowBackgrounds(kRow);
    shown_column = screen.cursor_column();
    shown_shape = screen.cursor_shape();
  });
  Text255 text = c.old_text;
  // EditField is given no position: the field starts where the cursor stands.
  console::MoveCursor(kColumn, kRow);
  ASSERT_EQ(Run([&] { EditField(c.width, text); }, c.keys + c.last_key), std::nullopt);
  // Keys left over would mean that the editor returned before the closing Enter or Esc.
  EXPECT_EQ(front_end.KeysLeft(), 0u);

  // While editing: the field in white on blue, and the old text's overflow as well.
  const int extent = std::max<int>(c.width, static_cast<int>(c.old_text.size()));
  EXPECT_EQ(shown_row, Padded(std::string(kColumn - 1, ' ') + c.shown));
  // For the 15-character text in a field of width 10, blue covers columns 10 to 24, although only
  // 10 to 19 can be edited.
  EXPECT_EQ(shown_backgrounds, Runs({{'0', kColumn - 1}, {'1', extent}, {'0', 0}}));
  EXPECT_EQ(shown_colours, Runs({{'7', kColumn - 1}, {'F', extent}, {'7', 0}}));
  EXPECT_EQ(shown_column, kColumn + c.position - 1);
  // The cursor shape is how the test tells overwrite mode from insert mode.
  EXPECT_EQ(shown_shape.start, c.block ? 1 : 6);
  EXPECT_EQ(shown_shape.end, c.block ? 24 : 7);

  // Afterwards: the text in white on black from the field start, the cursor just right of it.
  EXPECT_EQ(text.str(), c.result);
  EXPECT_EQ(RowText(kRow), Padded(std::string(kColumn - 1, ' ') + c.after));
  // The black part covers at least the whole field, and more when Esc brings back a longer text.
  // With the 15-character text, Enter returns 10 characters, so columns 10 to 19 turn black and 20
  // to 24 stay blue; Esc returns all 15 and no blue is left.
  const int black = std::max<int>(c.width, static_cast<int>(c.result.size()));
  EXPECT_EQ(RowBackgrounds(kRow),
            Runs({{'0', kColumn - 1}, {'0', black}, {'1', extent - black}, {'0', 0}}));
  // The text colour does not show that split: the cells left blue are white as well.
  EXPECT_EQ(RowColours(kRow), Runs({{'7', kColumn - 1}, {'F', std::max(extent, black)}, {'7', 0}}));
  // Follows the returned text, not what is on the row: after Enter on the long text the cursor is
  // in column 20, on the K still shown there.
  EXPECT_EQ(console::CursorColumn(), kColumn + static_cast<int>(c.result.size()));
  EXPECT_EQ(console::CursorRow(), kRow);
  // The cursor shape is left as the last mode had it.
  EXPECT_EQ(console::CurrentScreen().cursor_shape().start, c.block ? 1 : 6);
}

INSTANTIATE_TEST_SUITE_P(Keys, EditFieldTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<EditCase>& info) {
                           // GoogleTest takes only letters, digits and underscores in a test name
                           // and needs the names to be unique, so two cases must differ in more
                           // than punctuation.
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p)
                             name.push_back(std::isalnum(static_cast<unsigned char>(*p)) ? *p
                                                                                         : '_');
                           return name;
                         });

using EditFieldLongTextTest = testing_support::ProgramTest;

// An old text longer than the 79-character buffer is taken as its first 79 characters: only
// those are shown, and the one at position width + 1 is the 79th.
TEST_F(EditFieldLongTextTest, TextOver79CharactersIsTakenAsItsFirst79) {
  // 78 dashes, a 9 as the 79th character and 21 plus signs: a plus sign on the screen or in the
  // result would betray a character past the 79th.
  std::string old_text(79, '-');
  old_text[78] = '9';
  old_text += std::string(21, '+');
  std::string row5_while_editing, row6_while_editing;
  front_end.OnKeyWait([&](const platform::Screen&) {
    // Keeps the first sample, unlike the table test, which keeps the last: the row is wanted
    // before Del changes it.
    if (!row5_while_editing.empty()) return;  // the screen before the first key
    row5_while_editing = RowText(5);
    row6_while_editing = RowText(6);
  });
  Text255 text = old_text;
  // From column 1 the 79 characters fit in row 5, whereas all 100 would run on into row 6, which
  // is why that row is expected blank.
  console::MoveCursor(1, 5);
  ASSERT_EQ(Run([&] { EditField(78, text); }, kDel + kEnter), std::nullopt);
  EXPECT_EQ(row5_while_editing, Padded(std::string(78, '-') + "9"));
  EXPECT_EQ(row6_while_editing, Padded(""));
  // Del drops one dash and the 9 from position 79 moves into position 78, the field's last. Its
  // old cell behind the field is not cleared, so the row ends in two nines while the text has one.
  EXPECT_EQ(text.str(), std::string(77, '-') + "9");
  EXPECT_EQ(RowText(5), Padded(std::string(77, '-') + "99"));
}

// The typed xyz replaces the field before Esc. As the edit buffer holds 79 characters, the 100 can
// come back only if the variable's full content outlasts the editing.
TEST_F(EditFieldLongTextTest, EscKeepsATextOver79CharactersWhole) {
  const std::string old_text = std::string(60, 'a') + std::string(40, 'b');
  Text255 text = old_text;
  console::MoveCursor(1, 5);
  ASSERT_EQ(Run([&] { EditField(40, text); }, "xyz" + kEsc), std::nullopt);
  EXPECT_EQ(text.str(), old_text);
}

}  // namespace
