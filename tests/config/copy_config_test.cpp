/*
 * Runs CopyConfiguration, which asks for the folder of another game, reads the MIREFEN.CFG in it
 * and saves the settings again. The save goes to the folder named in the file's third line, so it
 * can land with the other game or with this one. If no file is found, neither files nor settings
 * change. The tests type a path, Enter and one more key for the pause, then compare the globals,
 * the screen and the folder tree.
 */
#include "config/copy_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/igm_config.h"
#include "platform/pc/console.h"
#include "state/program_state.h"
#include "support/program_fixture.h"

namespace {

using testing_support::Lines;
using testing_support::Padded;
using testing_support::RowText;

// The last line reads "3 visits", which a save turns into "3". A file equal to kOtherFile was
// therefore left alone, and one equal to kOtherRewritten was read and saved.
const std::string kOtherFile =
    Lines({"C:\\BBS1\\LORD\\", "BOARD ONE", "C:\\BBS1\\LORD\\MIREFEN\\", "OWL", "JO", "3 visits"});
const std::string kOtherRewritten =
    Lines({"C:\\BBS1\\LORD\\", "BOARD ONE", "C:\\BBS1\\LORD\\MIREFEN\\", "OWL", "JO", "3"});

class CopyConfigTest : public testing_support::ProgramTest {
 protected:
  // G1 holds a file whose third line names a different folder, and this game's folder in BBS2
  // exists without a file. LordPath and MenuChoice start with values that a completed copy
  // changes, so an aborted one can be told apart.
  CopyConfigTest() {
    tree.WriteFile("BBS1/LORD/MIREFEN/MIREFEN.CFG", kOtherFile);
    tree.WriteFile("G1/MIREFEN.CFG", kOtherFile);
    tree.MakeDir("BBS2/LORD/MIREFEN");
    StartDir = "C:\\BBS2\\LORD\\MIREFEN\\";
    IgmPath = StartDir;
    LordPath = " ";
    MenuChoice = 1;  // B on the first-run screen
  }
};

// The config_file is the name built from the typed text, as the screen shows it. For the relative
// answer it has no drive, yet ConfigFile has one at the end, because the save names the file anew
// from IgmPath.
struct FoundCase {
  const char* name;
  std::string typed;
  std::string config_file;
};

class CopyFoundTest : public CopyConfigTest, public ::testing::WithParamInterface<FoundCase> {};

const FoundCase kFoundCases[] = {
    {"lower_case_without_backslash", "c:\\bbs1\\lord\\mirefen",
     "C:\\BBS1\\LORD\\MIREFEN\\MIREFEN.CFG"},
    {"upper_case_with_backslash", "C:\\BBS1\\LORD\\MIREFEN\\",
     "C:\\BBS1\\LORD\\MIREFEN\\MIREFEN.CFG"},
    {"relative_to_the_current_directory", "bbs1\\lord\\mirefen",
     "BBS1\\LORD\\MIREFEN\\MIREFEN.CFG"},
};

// The file whose third line names its own directory is read and written again in place; this
// game's directory still has none.
TEST_P(CopyFoundTest, ReadsAndRewritesTheOtherGamesFile) {
  const FoundCase& c = GetParam();
  ASSERT_EQ(Run(CopyConfiguration, c.typed + "\r "), std::nullopt);
  EXPECT_EQ(tree.ReadFile("BBS1/LORD/MIREFEN/MIREFEN.CFG"), kOtherRewritten);
  EXPECT_FALSE(tree.Exists("BBS2/LORD/MIREFEN/MIREFEN.CFG"));
  EXPECT_EQ(LordPath.str(), "C:\\BBS1\\LORD\\");
  EXPECT_EQ(IgmPath.str(), "C:\\BBS1\\LORD\\MIREFEN\\");
  EXPECT_EQ(BoardName.str(), "BOARD ONE");
  EXPECT_EQ(MaxVisits, 3);
  EXPECT_EQ(ConfigFile.str(), "C:\\BBS1\\LORD\\MIREFEN\\MIREFEN.CFG");
  // A copy leaves the configuration unconfirmed; drawing the editor's form is what sets
  // IsConfigured to 1.
  EXPECT_EQ(IsConfigured, 0);
  EXPECT_EQ(MenuChoice, 0);
  // This delay comes from ReadConfig, which holds its report on the screen for three seconds.
  EXPECT_EQ(front_end.delays(), std::vector<std::uint32_t>{3000});

  const std::vector<std::string> rows = {
      "  COPYING " + c.config_file,
      "",
      "  The IGM Configuration data has been read from this file/location:",
      "    Config_FN:  " + c.config_file,
      "",
      "  Remember to check the Configuration before Installing!",
      "",
      "    <PAUSE>",
  };
  const platform::Screen& at_pause = front_end.screens_at_waits().back();
  // The cursor stays on the prompt, the last of the 8 rows, so the first one is 7 rows higher.
  const int first = at_pause.cursor_row() - static_cast<int>(rows.size()) + 1;
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(at_pause.RowText(first + static_cast<int>(i)), Padded(rows[i])) << "row " << i;
}

INSTANTIATE_TEST_SUITE_P(Answers, CopyFoundTest, ::testing::ValuesIn(kFoundCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CopyConfigTest, EmptyAnswerLooksInTheRoot) {
  tree.WriteFile("MIREFEN.CFG",
                 Lines({"C:\\LORD\\", "ROOT BBS", "C:\\BBS2\\LORD\\MIREFEN\\", "A", "B", "2"}));
  // Moving away from the root separates two readings of an empty answer: finding ROOT BBS proves
  // that it means \MIREFEN.CFG and not a file in the current directory.
  tree.ChangeDir("BBS2/LORD/MIREFEN");
  ASSERT_EQ(Run(CopyConfiguration, "\r "), std::nullopt);
  EXPECT_EQ(BoardName.str(), "ROOT BBS");
  // Its third line names this game's directory, so the copy lands here.
  EXPECT_EQ(tree.ReadFile("BBS2/LORD/MIREFEN/MIREFEN.CFG"),
            Lines({"C:\\LORD\\", "ROOT BBS", "C:\\BBS2\\LORD\\MIREFEN\\", "A", "B", "2"}));
}

struct NotFoundCase {
  const char* name;
  std::string typed;
  std::string shown_path;
};

class CopyNotFoundTest : public CopyConfigTest,
                         public ::testing::WithParamInterface<NotFoundCase> {};

// The answer is taken as a folder even when it names the file. "c:\g1\mirefen.cfg" gets a
// backslash and the file name once more, so the existing file in G1 is not found.
const NotFoundCase kNotFoundCases[] = {
    {"the_file_itself", "c:\\g1\\mirefen.cfg", "C:\\G1\\MIREFEN.CFG\\MIREFEN.CFG"},
    {"empty_with_no_file_in_the_root", "", "\\MIREFEN.CFG"},
    {"a_directory_without_one", "c:\\bbs2", "C:\\BBS2\\MIREFEN.CFG"},
};

TEST_P(CopyNotFoundTest, AbortsWithoutReadingOrWriting) {
  const NotFoundCase& c = GetParam();
  ASSERT_EQ(Run(CopyConfiguration, c.typed + "\r "), std::nullopt);
  // With the blank used up, the abort must have paused too.
  EXPECT_EQ(front_end.KeysLeft(), 0u);
  EXPECT_EQ(tree.ReadFile("BBS1/LORD/MIREFEN/MIREFEN.CFG"), kOtherFile);
  EXPECT_EQ(tree.ReadFile("G1/MIREFEN.CFG"), kOtherFile);
  EXPECT_FALSE(tree.Exists("BBS2/LORD/MIREFEN/MIREFEN.CFG"));
  EXPECT_EQ(IgmPath.str(), "C:\\BBS2\\LORD\\MIREFEN\\");
  EXPECT_EQ(LordPath.str(), " ");
  EXPECT_EQ(MenuChoice, 1);
  // No delay means that ReadConfig was not reached.
  EXPECT_TRUE(front_end.delays().empty());
  const int row = platform::console::CursorRow();
  EXPECT_EQ(RowText(row - 3),
            Padded("  ** " + c.shown_path + " not found, please check path, ABORTING! **"));
  // The blank line after the pause also covers what the pause prompt left of itself.
  EXPECT_EQ(RowText(row - 1), Padded(""));
}

INSTANTIATE_TEST_SUITE_P(Answers, CopyNotFoundTest, ::testing::ValuesIn(kNotFoundCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CopyConfigTest, PromptAndFieldStandBelowTheFirstRunScreen) {
  std::string prompt_row, title_row;
  int field_column = 0;
  // Records the first wait alone, the one at the path field. Columns start at 1, so 0 means that
  // nothing is recorded yet; without this test the later pause would overwrite the rows.
  front_end.OnKeyWait([&](const platform::Screen& screen) {
    if (field_column != 0) return;
    title_row = screen.RowText(20);
    prompt_row = screen.RowText(22);
    field_column = screen.cursor_column();
  });
  ASSERT_EQ(Run(CopyConfiguration, "x\r "), std::nullopt);
  EXPECT_EQ(title_row, Padded("  -= Copy setup from another LORD game running Mirefen =-"));
  EXPECT_EQ(prompt_row, Padded("  PATH TO MIREFEN.CFG:"));
  // The prompt ends in column 22 and two blanks follow it.
  EXPECT_EQ(field_column, 25);
}

}  // namespace
