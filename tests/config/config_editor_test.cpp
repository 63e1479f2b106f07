/*
 * Feeds scripted keys to the configuration editor and checks the settings in global state, the
 * form on an 80 by 25 screen, the files written and the way the run ended. The fixture fills the
 * settings and creates the program files, so a test changes just what it is about. RunEditor draws
 * the form first and then starts the editor on it. Its result is std::nullopt when the editor
 * returns by itself, 255 when it waits for a key after the last scripted one, and the exit status
 * 0 when a missing module program ends the run.
 */
#include "config/config_editor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/igm_config.h"
#include "platform/pc/console.h"
#include "state/program_state.h"
#include "support/program_fixture.h"

namespace {

namespace console = platform::console;
using testing_support::Colours;
using testing_support::Lines;
using testing_support::Padded;
using testing_support::RowBlinks;
using testing_support::RowColours;
using testing_support::RowText;

// The character in column 2 that marks the selector's current line. Screen cells are cast to char
// before the comparison, because 0xfb is -5 where char is signed and would not equal an unsigned
// 251.
constexpr char kMark = '\xfb';

// The colours of a form row up to its value: the marker column, then a label of one of the two
// shapes ("(L)egend ...: " or "(A) - Your ...: ").
std::vector<std::pair<int, int>> LabelColours(bool spaced_label) {
  // Both shapes add up to 36 cells, so the value starts in column 37 either way. Behind the hot
  // key the spaced label has 2 + 27 cells where the other has 1 + 28.
  if (spaced_label) return {{8, 1}, {15, 1}, {8, 1}, {13, 1}, {15, 1}, {13, 2}, {15, 27}, {13, 2}};
  return {{8, 1}, {15, 1}, {8, 1}, {13, 1}, {15, 1}, {13, 1}, {15, 28}, {13, 2}};
}

// Builds the colours of a whole row from its runs. The last run is stretched to column 80, so a
// caller can give the value's colour once with count 1 and the blanks behind it are expected in
// that colour too. The list must not be empty, because the fill is taken from out.back().
std::string RowColoursOf(std::vector<std::pair<int, int>> runs) {
  std::string out;
  for (auto [colour, count] : runs) out += Colours({{colour, count}}, false);
  out.resize(80, out.back());
  return out;
}

// The screen rows as they read at the moment of a wait.
std::string ScreenRow(const platform::Screen& screen, int row) {
  return screen.RowText(row);
}

// 'B' for a blinking cell, '.' for a steady one.
std::string RowBlinksOf(const platform::Screen& screen, int row) {
  std::string out;
  // Columns count from 1, and CellAt takes the column before the row.
  for (int column = 1; column <= 80; ++column)
    out.push_back(screen.CellAt(column, row).blink ? 'B' : '.');
  return out;
}

// Starts from a state in which saving succeeds: the three programs exist in the folders that
// LordPath and IgmPath name. The visits are set twice, as text and as number, because the editor
// changes the two at different moments.
class ConfigEditorTest : public testing_support::ProgramTest {
 protected:
  ConfigEditorTest() {
    tree.WriteFile("DOORS/LORD/LORD.EXE", "");
    tree.WriteFile("DOORS/MIRE/MIREFEN.EXE", "");
    tree.WriteFile("DOORS/MIRE/MIRECFG.EXE", "");
    StartDir = "C:\\DOORS\\MIRE\\";
    LordPath = "C:\\DOORS\\LORD\\";
    IgmPath = "C:\\DOORS\\MIRE\\";
    BoardName = "MY BBS";
    SysopHandle = "NIGHTOWL";
    SysopName = "THE SYSOP";
    MaxVisitsText = "3";
    MaxVisits = 3;
  }

  // Both calls share one run, so the keys go to the editor with the form already on the screen. A
  // MenuChoice set by a test beforehand has no effect here, since DrawEditorScreen puts it back to
  // 0.
  std::optional<int> RunEditor(std::string_view keys) {
    return Run(
        [] {
          DrawEditorScreen();
          EditConfiguration();
        },
        keys);
  }
};

TEST_F(ConfigEditorTest, EnteringDrawsTheFormAndMarksTheConfigurationConfirmed) {
  // Any value but 0 would do; it makes the check for 0 below prove a reset.
  MenuChoice = 4;
  ASSERT_EQ(Run([] { DrawEditorScreen(); }), std::nullopt);
  EXPECT_EQ(IsConfigured, 1);
  EXPECT_EQ(MenuChoice, 0);
  const std::vector<std::string> rows = {
      "",
      "",
      "   -=-=-=-[ Mirefen IGM Config Editor ]-=-=-=-",
      "",
      "   (L)egend Of The Red Dragon path: C:\\DOORS\\LORD\\",
      "   (M)irefen path                 : C:\\DOORS\\MIRE\\",
      "   (N)ame IGM is registered to    : MY BBS",
      "   (A) - Your Sysop Handle        : NIGHTOWL",
      "   (B) - Your Sysop Name          : THE SYSOP",
      "   (C) - Max Visits per Day       : 3 Visits",
      "   (Q)uit & Save",
      "       Note: The N line is for your BBS/web-site name.",
      "       If you do not have a BBS or web-site, just create a name.",
  };
  // Rows 14 to 25 lie past the end of the list and must be blank, so stray output below the form
  // fails the test as well.
  for (int row = 1; row <= 25; ++row) {
    const std::string expected = row <= static_cast<int>(rows.size()) ? rows[row - 1] : "";
    EXPECT_EQ(RowText(row), Padded(expected)) << "row " << row;
  }
  EXPECT_EQ(RowColours(3),
            Colours({{8, 3}, {13, 7}, {15, 2}, {11, 1}, {13, 7}, {15, 19}, {13, 7}, {8, 1}}));
  EXPECT_EQ(RowColours(5),
            Colours({{8, 3}, {13, 1}, {15, 1}, {13, 1}, {15, 28}, {13, 2}, {10, 14}, {8, 1}}));
  EXPECT_EQ(RowColours(7),
            Colours({{8, 3}, {13, 1}, {15, 1}, {13, 1}, {15, 28}, {13, 2}, {11, 6}, {8, 1}}));
  // The number and the blank behind it are 2 cells in colour 10, then "Visits" takes 6 in colour
  // 15. An edit redraws this row in other colours, which MaxVisitsTest checks.
  EXPECT_EQ(
      RowColours(10),
      Colours({{8, 3}, {13, 1}, {15, 1}, {13, 2}, {15, 27}, {13, 2}, {10, 2}, {15, 6}, {8, 1}}));
  EXPECT_EQ(RowColours(11), Colours({{8, 3}, {13, 1}, {15, 1}, {13, 1}, {15, 10}, {8, 1}}));
  EXPECT_EQ(RowColours(12), Colours({{8, 7}, {14, 6}, {10, 4}, {14, 2}, {10, 35}, {8, 1}}));
}

// One edit of a text field. The index is the selector's line counted from 0, so the form row is 5
// + index: BoardName has index 2 and stands in row 7. The colour is the value's colour after the
// edit, which can differ from the first drawing: BoardName goes from 11 to 15.
struct FieldCase {
  const char* name;
  std::string keys;  // hot key, typed text, Enter
  Text255* field;
  std::uint8_t index;
  std::string old_value;
  std::string stored;
  bool spaced_label;
  int colour;
};

class EditedFieldTest : public ConfigEditorTest, public ::testing::WithParamInterface<FieldCase> {};

// In each case the stored text is shorter than old_value, so old characters left behind by the
// redraw would show. Hot keys work in upper and lower case. A folder gets a closing backslash if
// it lacks one and no second one if it has it, and a lone space leaves just the backslash. Names
// get none: "night\owl" becomes NIGHT\OWL.
const FieldCase kFieldCases[] = {
    {"LordPath", "Lc:\\bbs\\lord\r", &LordPath, 0, "C:\\DOORS\\LORD\\THE\\GAME\\",
     "C:\\BBS\\LORD\\", false, 10},
    {"LordPath_emptied", "l \r", &LordPath, 0, "C:\\DOORS\\LORD\\", "\\", false, 10},
    {"IgmPath_with_backslash", "mc:\\bbs\\mire\\\r", &IgmPath, 1, "C:\\DOORS\\MIRE\\",
     "C:\\BBS\\MIRE\\", false, 10},
    {"BoardName", "Nmy bbs\r", &BoardName, 2, "A MUCH LONGER OLD BOARD NAME", "MY BBS", false, 15},
    {"SysopHandle", "anight\\owl\r", &SysopHandle, 3, "NIGHTOWL THE GREAT", "NIGHT\\OWL", true, 15},
    {"SysopName", "bthe sysop\r", &SysopName, 4, "SOMEONE WITH A LONG NAME", "THE SYSOP", true, 15},
};

TEST_P(EditedFieldTest, IsStoredInUpperCaseAndRedrawnWithoutTrace) {
  const FieldCase& c = GetParam();
  *c.field = c.old_value;
  // The keys end at the selector's next wait.
  ASSERT_EQ(RunEditor(c.keys), 255);
  EXPECT_EQ(c.field->str(), c.stored);
  const int row = 5 + c.index;
  // The label is taken from the screen itself, so this compares the value and the blanks behind
  // it. The wording of the label is checked where the form is first drawn.
  std::string label = RowText(row).substr(0, 36);
  EXPECT_EQ(RowText(row), Padded(label + c.stored));
  std::vector<std::pair<int, int>> runs = LabelColours(c.spaced_label);
  runs.push_back({c.colour, 1});
  EXPECT_EQ(RowColours(row), RowColoursOf(runs));
  // The selector starts again on the line just used.
  EXPECT_EQ(MenuChoice, c.index);
  // Rows 5 to 11 are the seven selectable lines, L to Q. The mark must stand on the edited one and
  // be gone from the others.
  for (int r = 5; r <= 11; ++r)
    EXPECT_EQ(static_cast<char>(console::CurrentScreen().CellAt(2, r).ch), r == row ? kMark : ' ')
        << "row " << r;
}

// GoogleTest builds the test names from this text, so a case name must be unique in its table and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Fields, EditedFieldTest, ::testing::ValuesIn(kFieldCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct VisitsCase {
  const char* name;
  std::uint8_t before;
  std::string answer;
  std::uint8_t after;
};

// Results stay within 1 to 5. An empty answer or one space keeps the old number, itself brought
// into range: 0 gives 1 and 44 gives 5. An answer that cannot be read as a number gives 1, such as
// "4 " with its trailing blank or a value beyond 32 bits. A leading blank, a plus sign and $ for
// hexadecimal are accepted, so $A is 10 and gives 5. The negative answers give 3, not 1.
const VisitsCase kVisitsCases[] = {
    {"three", 2, "3", 3},
    {"empty_keeps", 2, "", 2},
    {"one_space_keeps", 4, " ", 4},
    {"empty_keeps_zero_as_one", 0, "", 1},
    {"one_space_keeps_zero_as_one", 0, " ", 1},
    {"empty_keeps_a_large_value_as_five", 44, "", 5},
    {"zero", 2, "0", 1},
    {"nine", 2, "9", 5},
    {"minus_two", 2, "-2", 3},
    {"three_hundred", 2, "300", 5},
    {"letters", 2, "abc", 1},
    {"blank_then_four", 2, " 4", 4},
    {"four_then_blank", 2, "4 ", 1},
    {"plus_sign", 2, "+4", 4},
    {"hexadecimal", 2, "$4", 4},
    {"hexadecimal_over_five", 2, "$A", 5},
    {"negative_hexadecimal", 2, "-$1", 3},
    {"beyond_32_bits", 2, "99999999999", 1},
};

class MaxVisitsTest : public ConfigEditorTest, public ::testing::WithParamInterface<VisitsCase> {};

TEST_P(MaxVisitsTest, AnswerGivesOneToFive) {
  const VisitsCase& c = GetParam();
  MaxVisits = c.before;
  // The text is set independently of the number to show which of them the dialogue displays: with
  // 44 in MaxVisits it still reads "2 Visits". The answer changes the number alone, so the text is
  // still "2" afterwards.
  MaxVisitsText = "2";
  ASSERT_EQ(RunEditor("C" + c.answer + "\r"), 255);
  EXPECT_EQ(MaxVisits, c.after);
  EXPECT_EQ(MaxVisitsText.str(), "2");

  // The dialogue as it stood when the answer was asked for.
  const platform::Screen& asked = front_end.screens_at_waits().at(1);
  EXPECT_EQ(ScreenRow(asked, 14), Padded("    Number of Max Visits per Day allowed:  2 Visits"));
  EXPECT_EQ(ScreenRow(asked, 15),
            Padded("    Enter a number, between 1 and 5, on the following line."));
  EXPECT_EQ(ScreenRow(asked, 16), Padded(""));

  const std::string number = std::to_string(c.after);
  EXPECT_EQ(RowText(10), Padded(" \xfb (C) - Max Visits per Day       : " + number + " Visits"));
  std::vector<std::pair<int, int>> runs = LabelColours(true);
  // After an answer the digit and its blank have colour 15, "Visits" has 14 and the rest of the
  // row 11. Two cells suffice for the number because the result has one digit.
  runs.insert(runs.end(), {{15, 2}, {14, 6}, {11, 1}});
  EXPECT_EQ(RowColours(10), RowColoursOf(runs));
  // The three dialogue rows must be wiped once the answer is taken.
  for (int row = 14; row <= 16; ++row) EXPECT_EQ(RowText(row), Padded("")) << "row " << row;
  EXPECT_EQ(MenuChoice, 5);
}

INSTANTIATE_TEST_SUITE_P(Answers, MaxVisitsTest, ::testing::ValuesIn(kVisitsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfigEditorTest, MaxVisitsDialogueShowsTheStoredTextUntilSaved) {
  ASSERT_EQ(RunEditor("C5\r\r"), 255);  // Enter in the selector takes C again
  // The waits are selector, answer, selector, answer, so index 3 is the second dialogue. Row 10
  // already has the new 5, while row 14 still has the 3 from MaxVisitsText.
  const platform::Screen& second = front_end.screens_at_waits().at(3);
  EXPECT_EQ(ScreenRow(second, 14), Padded("    Number of Max Visits per Day allowed:  3 Visits"));
  EXPECT_EQ(ScreenRow(second, 10), Padded(" \xfb (C) - Max Visits per Day       : 5 Visits"));
}

// The 25 rows at the pause after a successful save. By then the screen has scrolled up by 5: the M
// line, drawn in row 6, is row 1 here. The text for a row is at index row - 1, and it holds the
// fixture's folders and names, so a change there must be made here too.
const std::vector<std::string> kSavedScreen = {
    "   (M)irefen path                 : C:\\DOORS\\MIRE\\",
    "   (N)ame IGM is registered to    : MY BBS",
    "   (A) - Your Sysop Handle        : NIGHTOWL",
    "   (B) - Your Sysop Name          : THE SYSOP",
    "   (C) - Max Visits per Day       : 3 Visits",
    " \xfb (Q)uit & Save",
    "       Note: The N line is for your BBS/web-site name.",
    "  **   If you do not have a BBS or web-site, just create a name.",
    "",
    "  Checking LORD Directory path **",
    "",
    "  C:\\DOORS\\LORD\\LORD.EXE found!",
    "**",
    "  Checking MIREFEN.EXE Directory path **",
    "",
    "  C:\\DOORS\\MIRE\\MIREFEN.EXE found!",
    "**",
    "  Now checking MIRECFG.EXE Directory path **",
    "",
    "  C:\\DOORS\\MIRE\\MIRECFG.EXE found!",
    "",
    "  Saving Configuration Data to Mirefen.cfg file  ...   DONE!",
    "    File Used:  C:\\DOORS\\MIRE\\MIREFEN.CFG",
    "",
    "    <PAUSE>",
};

// The file does not follow the order of the form: the board name is its second line and the
// module's folder its third.
const std::string kSavedFile =
    Lines({"C:\\DOORS\\LORD\\", "MY BBS", "C:\\DOORS\\MIRE\\", "NIGHTOWL", "THE SYSOP", "3"});

TEST_F(ConfigEditorTest, QuitAndSaveChecksTheProgramsAndWritesTheFile) {
  // Q starts the checks and the save, and the blank answers the pause. Without the blank the run
  // would end with 255 at that wait.
  ASSERT_EQ(RunEditor("Q "), std::nullopt);
  const platform::Screen& at_pause = front_end.screens_at_waits().back();
  for (int row = 1; row <= 25; ++row)
    EXPECT_EQ(ScreenRow(at_pause, row), Padded(kSavedScreen[row - 1])) << "row " << row;
  EXPECT_EQ(tree.ReadFile("DOORS/MIRE/MIREFEN.CFG"), kSavedFile);
  EXPECT_EQ(ConfigFile.str(), "C:\\DOORS\\MIRE\\MIREFEN.CFG");
  // MIREFEN.CFX is the lock file held while the configuration is open, and a finished save must
  // have removed it.
  EXPECT_FALSE(tree.Exists("DOORS/MIRE/MIREFEN.CFX"));
}

// Folders typed into the file by hand without their trailing backslash: the checks look inside
// them, and the save writes the file into the module's folder, with the backslashes, never
// beside the folders under joined names.
TEST_F(ConfigEditorTest, FoldersReadWithoutTheirBackslashAreSavedWithThem) {
  tree.WriteFile("DOORS/MIRE/MIREFEN.CFG", Lines({"C:\\DOORS\\LORD", "MY BBS", "C:\\DOORS\\MIRE",
                                                  "NIGHTOWL", "THE SYSOP", "3"}));
  ConfigFile = "C:\\DOORS\\MIRE\\MIREFEN.CFG";
  // The read replaces the folders set by the fixture with the ones from the file. The settings are
  // global, so the editor in the next run works with them.
  ASSERT_EQ(Run(ReadConfigAtStartUp), std::nullopt);
  ASSERT_EQ(RunEditor("Q "), std::nullopt);
  const platform::Screen& at_pause = front_end.screens_at_waits().back();
  for (int row = 1; row <= 25; ++row)
    EXPECT_EQ(ScreenRow(at_pause, row), Padded(kSavedScreen[row - 1])) << "row " << row;
  EXPECT_EQ(tree.ReadFile("DOORS/MIRE/MIREFEN.CFG"), kSavedFile);
  // Joined without a backslash, the name would be C:\DOORS\MIREMIREFEN.CFG, a new entry in DOORS.
  // The exact lists also rule out a leftover lock file.
  EXPECT_EQ(tree.Names("DOORS"), (std::vector<std::string>{"LORD", "MIRE"}));
  EXPECT_EQ(tree.Names("DOORS/MIRE"),
            (std::vector<std::string>{"MIRECFG.EXE", "MIREFEN.CFG", "MIREFEN.EXE"}));
}

TEST_F(ConfigEditorTest, EscInTheSelectorActsAsQuit) {
  ASSERT_EQ(RunEditor("\x1b "), std::nullopt);
  // 6 is the Q line, counted from 0 like FieldCase::index.
  EXPECT_EQ(MenuChoice, 6);
  EXPECT_EQ(tree.ReadFile("DOORS/MIRE/MIREFEN.CFG"), kSavedFile);
}

TEST_F(ConfigEditorTest, EveryLineEditedThenSaved) {
  tree.WriteFile("BBS/LORD/LORD.EXE", "");
  tree.WriteFile("BBS/MIRE/MIREFEN.EXE", "");
  tree.WriteFile("BBS/MIRE/MIRECFG.EXE", "");
  // The checks and the save use the folders typed in this same run, hence the second set of
  // programs. Without MIREFEN.EXE and MIRECFG.EXE in BBS/MIRE, Q would end the program before
  // anything is written.
  ASSERT_EQ(RunEditor("Lc:\\bbs\\lord\rMc:\\bbs\\mire\rNother bbs\rAowl\rBjo sysop\rC5\rQ "),
            std::nullopt);
  EXPECT_EQ(tree.ReadFile("BBS/MIRE/MIREFEN.CFG"),
            Lines({"C:\\BBS\\LORD\\", "OTHER BBS", "C:\\BBS\\MIRE\\", "OWL", "JO SYSOP", "5"}));
  // The file in the old module directory stays as it was: there was none.
  EXPECT_FALSE(tree.Exists("DOORS/MIRE/MIREFEN.CFG"));
  // Saving brings the text into line with the number, which the answer to C alone does not.
  EXPECT_EQ(MaxVisitsText.str(), "5");
}

// A missing LORD.EXE only produces a warning, unlike the two programs in MissingProgramTest, whose
// absence stops the save.
TEST_F(ConfigEditorTest, MissingLordExeWarnsAndStillSaves) {
  LordPath = "C:\\NOLORD\\";
  ASSERT_EQ(RunEditor("Q "), std::nullopt);
  const platform::Screen& at_pause = front_end.screens_at_waits().back();
  const std::string warning = "  ** C:\\NOLORD\\LORD.EXE not found!  Please check path!   **";
  EXPECT_EQ(ScreenRow(at_pause, 12), Padded(warning));
  // The runs before the closing one add up to 2 + 2 + 20 + 9 + 22 = 55 cells. The closing run of 4
  // is two blanks and the two stars, and the same columns, 56 to 59, blink.
  EXPECT_EQ(RowColours(12), Colours({{7, 2}, {4, 2}, {7, 20}, {12, 9}, {15, 22}, {4, 4}, {8, 1}}));
  EXPECT_EQ(RowBlinks(12),
            std::string(2, '.') + "BB" + std::string(51, '.') + "BBBB" + std::string(21, '.'));
  EXPECT_EQ(tree.ReadFile("DOORS/MIRE/MIREFEN.CFG"),
            Lines({"C:\\NOLORD\\", "MY BBS", "C:\\DOORS\\MIRE\\", "NIGHTOWL", "THE SYSOP", "3"}));
}

struct MissingCase {
  const char* name;
  const char* removed;
  std::vector<std::string> last_rows;  // the rows above the pause prompt, at the pause
};

// The expected rows end just above the pause prompt, blank rows included, because their count
// tells the test where the message starts.
const MissingCase kMissingCases[] = {
    {"MirefenExe",
     "DOORS/MIRE/MIREFEN.EXE",
     {"  ** C:\\DOORS\\MIRE\\MIREFEN.EXE not found!",
      "  Please check your directory path info!  **", "",
      "  Change to the correct IGM directory and re-run MIRECFG.EXE.",
      "  Exiting program in 5 seconds.", ""}},
    {"MirecfgExe",
     "DOORS/MIRE/MIRECFG.EXE",
     {"  ** C:\\DOORS\\MIRE\\MIRECFG.EXE not found!",
      "  Please check your directory path info!  **", "",
      "  MIRECFG.EXE should be in the same directory as MIREFEN.EXE is.",
      "  Please correct situation and then re-run MIRECFG.EXE again.", "",
      "    Exiting program in 5 seconds.", ""}},
};

class MissingProgramTest : public ConfigEditorTest,
                           public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingProgramTest, EndsTheProgramWithoutSaving) {
  const MissingCase& c = GetParam();
  std::filesystem::remove(tree.Host(c.removed));
  platform::Screen at_pause;
  // The callback runs at each wait and overwrites the copy, so at_pause ends up holding the last
  // one, the pause.
  front_end.OnKeyWait([&](const platform::Screen& screen) { at_pause = screen; });
  ASSERT_EQ(RunEditor("Q "), 0);
  EXPECT_FALSE(tree.Exists("DOORS/MIRE/MIREFEN.CFG"));
  // The delay is in milliseconds and matches the "5 seconds" in the message.
  EXPECT_EQ(front_end.delays(), std::vector<std::uint32_t>{5000});
  const int pause_row = at_pause.cursor_row();
  EXPECT_EQ(ScreenRow(at_pause, pause_row), Padded("    <PAUSE>"));
  // The start is counted back from the prompt because the two messages differ in length: 6 rows
  // for MIREFEN.EXE and 8 for MIRECFG.EXE.
  const int first = pause_row - static_cast<int>(c.last_rows.size());
  for (std::size_t i = 0; i < c.last_rows.size(); ++i)
    EXPECT_EQ(ScreenRow(at_pause, first + static_cast<int>(i)), Padded(c.last_rows[i]))
        << "row " << first + static_cast<int>(i);
  // The blinking red stars around the message.
  EXPECT_EQ(RowBlinksOf(at_pause, first), "..BB" + std::string(76, '.'));
  // The text up to the closing stars fills 42 cells, so they blink in columns 43 and 44.
  EXPECT_EQ(RowBlinksOf(at_pause, first + 1), std::string(42, '.') + "BB" + std::string(36, '.'));
  // The programs are checked in a fixed order. A missing MIREFEN.EXE ends the run before "Now
  // checking" is printed, while a missing MIRECFG.EXE is found after it.
  bool mirecfg_checked = false;
  for (int row = 1; row <= 25; ++row)
    mirecfg_checked |= ScreenRow(at_pause, row).find("Now checking") != std::string::npos;
  EXPECT_EQ(mirecfg_checked, std::string(c.removed) == "DOORS/MIRE/MIRECFG.EXE");
}

INSTANTIATE_TEST_SUITE_P(Programs, MissingProgramTest, ::testing::ValuesIn(kMissingCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
