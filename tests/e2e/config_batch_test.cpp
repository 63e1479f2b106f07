// Batch runs of the built program that create and change the configuration: a first run with
// automatic configuration, a first run copying another game's file, and the editor.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/batch_run.h"
#include "support/sample_tree.h"
#include "support/temp_tree.h"

namespace {

using testing_support::ConfigFile;
using testing_support::kConfigFile;
using testing_support::kMenuTitle;
using testing_support::Lines;
using testing_support::RunInSampleTree;
using testing_support::ScreenRows;

// The index of the first printed screen at or after `from` that has `line` as one whole row.
std::size_t ScreenWithLine(const std::vector<std::string>& screens, const std::string& line,
                           std::size_t from = 0) {
  for (std::size_t i = from; i < screens.size(); ++i) {
    const std::vector<std::string> lines = ScreenRows(screens[i]);
    if (std::find(lines.begin(), lines.end(), line) != lines.end()) return i;
  }
  return screens.size();
}

class ConfigBatch : public ::testing::Test {
 protected:
  testing_support::TempTree tree;
};

TEST_F(ConfigBatch, FirstRunWithAutomaticConfiguration) {
  testing_support::MakeSampleTree(tree.root());
  // A on the first-run screen, three answers, the pause, then Q in the main menu.
  const testing_support::BatchResult result =
      RunInSampleTree(tree.root(), "Amy bbs\rthe sysop\rnightowl\rxQ");
  ASSERT_EQ(result.status, 0) << result.errors << result.output;
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(tree.ReadFile(kConfigFile), ConfigFile({.visits = "0"}));
  EXPECT_FALSE(tree.Exists(testing_support::kModuleDir + "/MIREFEN.CFX"));

  // The screen at the pause after the questions.
  const std::size_t pause = ScreenWithLine(result.screens, "  What is your Sysop Handle?");
  ASSERT_LT(pause + 1, result.screens.size()) << result.output;
  const std::vector<std::string> expected = {
      "",
      "    **  AtTempting Auto-Config **",
      "",
      "  **  Looking for the LORD.EXE file now. **",
      "",
      "  LORD.EXE was found in: C:\\DOORS\\LORD\\",
      "",
      "  MIREFEN.EXE was found in:  C:\\DOORS\\LORD\\MIREFEN\\",
      "",
      "    What is your BBS Name or Web-Site Name?",
      "my bbs",
      "",
      "  What is your Sysop Name?",
      "the sysop",
      "",
      "  What is your Sysop Handle?",
      "nightowl",
      "",
      "    <PAUSE>",
  };
  EXPECT_EQ(ScreenRows(result.screens[pause + 1], 7, expected.size()), expected);
  EXPECT_LT(ScreenWithLine(result.screens, kMenuTitle, pause + 1), result.screens.size());
}

TEST_F(ConfigBatch, FirstRunCopyingAnotherGamesConfiguration) {
  testing_support::MakeSampleTree(tree.root());
  tree.WriteFile("GAME1/LORD/MIREFEN/MIREFEN.CFG",
                 Lines({"C:\\GAME1\\LORD\\", "FIRST GAME", "C:\\GAME1\\LORD\\MIREFEN\\", "OWL",
                        "JO SYSOP", "4 visits"}));
  // B, the path, the pause; in the main menu the editor: this game's two directories, Quit &
  // Save, its pause; then Q.
  const testing_support::BatchResult result = RunInSampleTree(
      tree.root(), "Bc:\\game1\\lord\\mirefen\rxCLc:\\doors\\lord\rMc:\\doors\\lord\\mirefen\rQxQ");
  ASSERT_EQ(result.status, 0) << result.errors << result.output;
  EXPECT_EQ(result.errors, "");
  // The other game's file is written again in place, its visits line normalised.
  EXPECT_EQ(tree.ReadFile("GAME1/LORD/MIREFEN/MIREFEN.CFG"),
            Lines({"C:\\GAME1\\LORD\\", "FIRST GAME", "C:\\GAME1\\LORD\\MIREFEN\\", "OWL",
                   "JO SYSOP", "4"}));
  EXPECT_EQ(tree.ReadFile(kConfigFile),
            Lines({"C:\\DOORS\\LORD\\", "FIRST GAME", "C:\\DOORS\\LORD\\MIREFEN\\", "OWL",
                   "JO SYSOP", "4"}));
  EXPECT_LT(ScreenWithLine(result.screens, "  COPYING C:\\GAME1\\LORD\\MIREFEN\\MIREFEN.CFG"),
            result.screens.size());
  EXPECT_LT(
      ScreenWithLine(result.screens, "  Remember to check the Configuration before Installing!"),
      result.screens.size());
  // The editor first shows the copied directories.
  EXPECT_LT(ScreenWithLine(result.screens,
                           "   (M)irefen path                 : C:\\GAME1\\LORD\\MIREFEN\\"),
            result.screens.size());
}

TEST_F(ConfigBatch, EditorChangesEveryLineAndSaves) {
  testing_support::MakeSampleTree(tree.root(), {"--config"});
  tree.WriteFile("DOORS/LORD2/LORD.EXE", "");
  // The start-up pause, C, every line, Q, the save's pause, then Q in the main menu.
  const testing_support::BatchResult result =
      RunInSampleTree(tree.root(),
                      "xCLc:\\doors\\lord2\rMc:\\doors\\lord\\mirefen\\\rNnew bbs\rAnew handle\r"
                      "Bnew name\rC4\rQxQ");
  ASSERT_EQ(result.status, 0) << result.errors << result.output;
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(tree.ReadFile(kConfigFile),
            Lines({"C:\\DOORS\\LORD2\\", "NEW BBS", "C:\\DOORS\\LORD\\MIREFEN\\", "NEW HANDLE",
                   "NEW NAME", "4"}));
  const std::size_t saved = ScreenWithLine(
      result.screens, "  Saving Configuration Data to Mirefen.cfg file  ...   DONE!");
  ASSERT_LT(saved, result.screens.size()) << result.output;
  const std::vector<std::string> expected = {
      "  C:\\DOORS\\LORD2\\LORD.EXE found!",
      "**",
      "  Checking MIREFEN.EXE Directory path **",
      "",
      "  C:\\DOORS\\LORD\\MIREFEN\\MIREFEN.EXE found!",
      "**",
      "  Now checking MIRECFG.EXE Directory path **",
      "",
      "  C:\\DOORS\\LORD\\MIREFEN\\MIRECFG.EXE found!",
      "",
      "  Saving Configuration Data to Mirefen.cfg file  ...   DONE!",
      "    File Used:  C:\\DOORS\\LORD\\MIREFEN\\MIREFEN.CFG",
      "",
      "    <PAUSE>",
  };
  EXPECT_EQ(ScreenRows(result.screens[saved], 12, expected.size()), expected);
  // The edited form, just before Q: every value in upper case.
  const std::size_t form =
      ScreenWithLine(result.screens, " \xe2\x88\x9a (C) - Max Visits per Day       : 4 Visits");
  ASSERT_LT(form, result.screens.size()) << result.output;
  const std::vector<std::string> rows = {
      "   (L)egend Of The Red Dragon path: C:\\DOORS\\LORD2\\",
      "   (M)irefen path                 : C:\\DOORS\\LORD\\MIREFEN\\",
      "   (N)ame IGM is registered to    : NEW BBS",
      "   (A) - Your Sysop Handle        : NEW HANDLE",
      "   (B) - Your Sysop Name          : NEW NAME",
  };
  EXPECT_EQ(ScreenRows(result.screens[form], 5, rows.size()), rows);
}

}  // namespace
