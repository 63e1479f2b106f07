// One batch run of the built program in a sample tree: install, install again, uninstall, quit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/batch_run.h"
#include "support/sample_tree.h"
#include "support/temp_tree.h"

namespace {

using testing_support::Join;
using testing_support::kConfigFile;
using testing_support::kListFile;
using testing_support::kLordDir;
using testing_support::kModuleDir;
using testing_support::kNewsFile;
using testing_support::Lines;
using testing_support::PrintedScreen;
using testing_support::ScreenRows;

// Returns a copy of the screen with one row replaced, so that a test can state how two screens
// differ by naming that row alone. Rows count from 1 as on the terminal: row 21 is element 20 of
// the vector. The index is not checked, so the row must be one that ScreenRows returned.
std::string WithRow(const std::string& screen, int row, const std::string& text) {
  std::vector<std::string> rows = ScreenRows(screen);
  rows[static_cast<std::size_t>(row - 1)] = text;
  return PrintedScreen(rows);
}

// These rows stay on the screen through the whole first Install: each expected screen from s[2] to
// s[6] starts with them and adds what came next.
const std::vector<std::string> kCreated = {
    "C:\\DOORS\\LORD\\3RDPARTY.DAT could not be found, Please check path!",
    "",
    "    Creating new 3rdparty.dat file in your LORD directory.",
    "      File used:  C:\\DOORS\\LORD\\3RDPARTY.DAT",
    "",
    "      Finished creation of a new 3rdparty.dat LORD data file.",
    "    =========================================================",
};

// The seventh row carries the answer, "Yes", which the key y leaves on the screen. The screen that
// still waits for that key therefore takes only the first six rows and spells the open question
// itself.
const std::vector<std::string> kInstalled = {
    "            Examining 3RDPARTY.DAT file ...",
    "",
    "  Searching for IGM entry:  C:\\DOORS\\LORD\\MIREFEN\\",
    "",
    "",
    "  Ready to write the M.R.F.N. entry in 3rdparty.dat file.",
    "  Do you want version number data added to the entry? [y/N] Yes",
    "",
    "  The following data was written to the 3rdparty.dat file:",
    "",
    "    C:\\DOORS\\LORD\\MIREFEN\\MIREFEN *",
    "    Mirefen v2.24 Beta",
    "",
    "  Mirefen v2.24 Beta IGM is now Installed!",
    "",
    "  May I announce that Mirefen is here",
    "  in your LORD game's Daily Happenings log?",
    "",
};

// Starts with the announcement prompt as it reads once answered: Enter alone gives "Yes". The
// screen before it ends with the same prompt still open, which is why that row is not part of
// kInstalled.
const std::vector<std::string> kNewsCreated = {
    "  Choice [Y/n] : Yes",
    "",
    "  ERROR:  Could not find your LOGNOW.TXT LORD News file.",
    "",
    "    Creating new LOGNOW.dat file ...",
    "      File Used:  C:\\DOORS\\LORD\\LOGNOW.TXT",
    "",
    "      Finished creation of new lognow.txt LORD News file.",
    "    ========================================================",
};

TEST(LordBatch, InstallInstallAgainUninstallQuit) {
  testing_support::TempTree tree;
  testing_support::MakeSampleTree(tree.root(), {"--config"});
  // The two OUT files differ in content, so Un-Install has to tell them apart by their text: OUT.3
  // holds Mirefen's line and must go, OUT.4 holds another and must stay.
  tree.WriteFile("DOORS/LORD/OUT.3", "`!Mirefen was here\r\n");
  tree.WriteFile("DOORS/LORD/OUT.4", "Dragon news\r\n");
  tree.WriteFile("DOORS/LORD/MIREFEN/MIREFEN.DAT", "old");
  // Taken before the run, as the reference for the check at the end that no action touched the
  // configuration.
  const std::string config = tree.ReadFile(kConfigFile);

  // Start-up pause; I: creation pause, version y, announce Enter, news pause, pause; I: pause;
  // U: pause; Q.
  testing_support::BatchResult result =
      testing_support::RunInSampleTree(tree.root(), "xIxy\rxxIxUxQ");
  ASSERT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(result.errors, "");
  // The start-up screen plus one screen for each of the 12 keys makes 13, so s[n] is the screen
  // that the nth key led to: s[8] follows the second I. It is an ASSERT because the indexing below
  // would run past the end of a shorter vector.
  ASSERT_EQ(result.screens.size(), 13u) << result.output;
  const std::vector<std::string>& s = result.screens;

  // The menu screens differ only by the installed note of row 21.
  const std::string& menu = s[1];
  // Shows that row 21 is blank in the plain menu; the later comparison then proves that the note
  // fills an empty row and hides nothing.
  EXPECT_EQ(WithRow(menu, 21, ""), menu);
  EXPECT_EQ(s[7], menu);
  // The note is expected only here, after the second Install has found the entry in the list;
  // s[7], right after the first Install, is still the plain menu.
  EXPECT_EQ(s[9],
            WithRow(menu, 21, "      NOTE:  The IGM is installed in your LORD Game at this time."));
  EXPECT_EQ(s[11], menu);

  EXPECT_EQ(s[2], PrintedScreen(Join({kCreated, {"    <PAUSE>"}})));
  EXPECT_EQ(s[3],
            PrintedScreen(Join({kCreated,
                                {kInstalled.begin(), kInstalled.begin() + 6},
                                {"  Do you want version number data added to the entry? [y/N]"}})));
  EXPECT_EQ(s[4], PrintedScreen(Join({kCreated, kInstalled, {"  Choice [Y/n] :"}})));
  EXPECT_EQ(s[5], PrintedScreen(Join({kCreated, kInstalled, kNewsCreated, {"    <PAUSE>"}})));
  EXPECT_EQ(s[6],
            PrintedScreen(Join(
                {kCreated,
                 kInstalled,
                 kNewsCreated,
                 {"", "  The Mirefen IGM has been installed.", "",
                  "    IGM installation notice was written to your LOGNOW.TXT file.", "",
                  "    Data file used:  C:\\DOORS\\LORD\\LOGNOW.TXT", "", "", "    <PAUSE>"}})));
  // The list exists by now, so the creation rows are gone, and the entry found as number 1 ends
  // the action at a pause, with no question asked.
  EXPECT_EQ(s[8], PrintedScreen({"  Examining 3RDPARTY.DAT file ...", "",
                                 "  Searching for IGM entry:  C:\\DOORS\\LORD\\MIREFEN\\", "",
                                 "  (1) Mirefen v2.24 Beta", "", "  WAIT A SECOND!", "",
                                 "  The Mirefen IGM appears to be Installed already!", "",
                                 "    <PAUSE>"}));
  // OUT.4 gets no "located" or "Deleted" rows, since its text does not match. The colour code "`!"
  // at the start of OUT.3 is not part of the text shown.
  EXPECT_EQ(s[10],
            PrintedScreen({"  Examining 3RDPARTY.DAT file ...",
                           "",
                           "  Searching for IGM entry:  C:\\DOORS\\LORD\\MIREFEN\\",
                           "",
                           "  (1) Mirefen v2.24 Beta",
                           "",
                           "  Searching for any OUT.? files needing to be removed ...",
                           "    Please be patient while search is being done!",
                           "",
                           "    Scanning LORD Directory:  C:\\DOORS\\LORD\\",
                           "    Searching for OUT files created by Mirefen",
                           "",
                           "",
                           "    Located OUT file:  C:\\DOORS\\LORD\\OUT.3",
                           "",
                           "    Checking string data:  Mirefen was here",
                           "    Data string located in C:\\DOORS\\LORD\\OUT.3 file.",
                           "",
                           "      Search result:  Deleted OUT.3 IGM data file.",
                           "",
                           "",
                           "    Located OUT file:  C:\\DOORS\\LORD\\OUT.4",
                           "",
                           "    Checking string data:  Dragon news",
                           "    Completed search for Mirefen's OUT data files.",
                           "",
                           "  Detected Mirefen.dat. File is no longer in use.",
                           "    Deleting C:\\DOORS\\LORD\\MIREFEN\\Mirefen.dat file now.",
                           "",
                           "    File deletion of Mirefen.dat is completed.",
                           "",
                           "  Mirefen IGM has been un-Installed!",
                           "",
                           "  To finish uninstall process, please delete the following files:",
                           "",
                           "  MireTime.dat, MirePlay.dat, MireTalk.txt, and MF-Usage.txt",
                           "",
                           "  Any other IGM data/program files can also be deleted now.",
                           "",
                           "    <PAUSE>"}));

  // Un-Install takes out only the module's entry: the list keeps the lines it was created with,
  // and the announcement stays in the news.
  EXPECT_EQ(tree.ReadFile(kListFile), Lines(testing_support::kCreatedListLines));
  EXPECT_EQ(tree.ReadFile(kNewsFile), Lines(testing_support::kAnnouncedNewsLines));
  EXPECT_EQ(tree.ReadFile("DOORS/LORD/OUT.4"), "Dragon news\r\n");
  EXPECT_EQ(tree.ReadFile(kConfigFile), config);
  // The full listing also proves that OUT.3 is gone and that no lock or work file remains in the
  // folder.
  EXPECT_EQ(tree.Names(kLordDir), (std::vector<std::string>{"3RDPARTY.DAT", "LOGNOW.TXT",
                                                            "LORD.EXE", "MIREFEN", "OUT.4"}));
  // MIREFEN.DAT was deleted, while MirePlay.dat, which the last screen leaves to the sysop to
  // delete, is still there.
  EXPECT_EQ(tree.Names(kModuleDir), (std::vector<std::string>{"MIRECFG.EXE", "MIREFEN.CFG",
                                                              "MIREFEN.EXE", "MirePlay.dat"}));
}

}  // namespace
