/*
 * Runs the program from its start with typed keys and checks which way it goes. The program's own
 * path less eleven characters gives StartDir, and StartDir with MIREFEN.CFG behind it gives
 * ConfigFile. If that file is found, a summary, a pause and the main menu follow; if not, the
 * first-run screen offers to create one, copy one or leave. StartUpTest sets the usual module
 * path, and tests that need another replace it before the run. The last test calls
 * NoteWhereItLooks directly and checks the advice it prints when the file was looked for in the
 * wrong folder.
 */
#include "shell/start_up.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/igm_config.h"
#include "platform/dos/dos.h"
#include "platform/pc/console.h"
#include "state/program_state.h"
#include "support/program_fixture.h"
#include "support/screen_rows.h"

namespace {

namespace keys = testing_support::keys;
using testing_support::Lines;

using testing_support::ExpectScreen;
using testing_support::ParseRow;
using testing_support::RowOf;
using testing_support::RowSpec;

// Entry 0 is screen row 1, so the mark stands on row 12. The rows below the last entry are
// expected to be blank.
const std::vector<std::string> kFirstRunScreen = {
    "",
    "",
    "{7}  {4}**{7}  {B}Welcome to the {D}Mirefen {B}IGM Config Program.{4}**{F} ",
    "{F} ",
    "{F}      {D}WARNING:  {F}ERROR READING {B}MIREFEN.CFG {F}FILE {4}**{7} ",
    "",
    "{7}  {F}This could be because {B}MIREFEN.CFG {F}was not found in the ",
    "{F}  current directory, or because you have not yet created one.",
    "{F} ",
    "{7}  {D}({A}If you are setting up {B}M{D}irefen {F}IGM {D})",
    "{7}  {A}for the first time, {F}use the {D}\"A\" {A}menu option!{D})",
    "{F}\xfb",
    "{7}  {F}Here are your choices{D}:",
    "{D} ",
    "{7}  {D}({F}A{D}) {F}Create a NEW {B}MIREFEN.CFG {F}file with defaults {D})",
    "{7}       {D}({F}auto-detects the IGM/LORD directory paths{D})",
    "{7}  {D}({F}B{D}) {F}Copy {B}MIREFEN.CFG {F}from another {C}LORD {F}game running {B}MRFN.",
    "{7}  {D}({F}C{D}) {F}Return to DOS, and forget the whole thing.",
};

// After C: two blank lines over rows 17 and 18, the banner below, two rows scrolled away.
const std::vector<std::string> kAfterChoiceC = {
    "{7}  {4}**{7}  {B}Welcome to the {D}Mirefen {B}IGM Config Program.{4}**{F} ",
    "{F} ",
    "{F}      {D}WARNING:  {F}ERROR READING {B}MIREFEN.CFG {F}FILE {4}**{7} ",
    "",
    "{7}  {F}This could be because {B}MIREFEN.CFG {F}was not found in the ",
    "{F}  current directory, or because you have not yet created one.",
    "{F} ",
    "{7}  {D}({A}If you are setting up {B}M{D}irefen {F}IGM {D})",
    "{7}  {A}for the first time, {F}use the {D}\"A\" {A}menu option!{D})",
    "{F} ",
    "{7}  {F}Here are your choices{D}:",
    "{F}\xfb",
    "{7}  {D}({F}A{D}) {F}Create a NEW {B}MIREFEN.CFG {F}file with defaults {D})",
    "{7}       {D}({F}auto-detects the IGM/LORD directory paths{D})",
    "{F} {7} {D}({F}B{D}) {F}Copy {B}MIREFEN.CFG {F}from another {C}LORD {F}game running {B}MRFN.",
    "{F} {7} {D}({F}C{D}) {F}Return to DOS, and forget the whole thing.",
    "{F} ",
    "{F}     {B}MIRECFG{D} v2.24 Beta {A}for {E}Mirefen {D}LORD IGM:",
    "{D} ",
    "{D}    {E} v2.24 Beta {A}compile date:  {F}January 17, 2005{A}.",
    "{A} ",
    "{A}     Mirefen and its set-up program MIRECFG are by {E}the Mirefen team{A}.",
    "{A}     Copyright the Mirefen team; all rights reserved.",
    "{A} {A}",
    "{A} {A}",
};

// A directory without a configuration, so a test that adds nothing gets the first-run screen.
class StartUpTest : public testing_support::ProgramTest {
 protected:
  StartUpTest() {
    tree.MakeDir("DOORS/MIRE");
    platform::dos::SetOwnFullPath("C:\\DOORS\\MIRE\\MIRECFG.EXE");
  }
};

class LeaveKeyTest : public StartUpTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(LeaveKeyTest, FirstRunScreenThenTheKeyLeavesWithTheBanner) {
  // C in either case and Esc must give the very same result: exit code 0, the same last screen, no
  // configuration in effect and no file made.
  EXPECT_EQ(Run(RunProgram, GetParam()), 0);
  ASSERT_EQ(front_end.screens_at_waits().size(), 2u);
  ExpectScreen(front_end.screens_at_waits()[0], kFirstRunScreen);
  // The rows that scrolled in last are blank in the colour then in effect.
  const platform::Screen& last = platform::console::CurrentScreen();
  for (int row = 1; row <= platform::kScreenRows; ++row) {
    // The fill is the colour expected for the blank rest of a row. Rows 24 and 25 were scrolled in
    // while light green was in effect, so they differ from the 23 above. The table needs an entry
    // for each screen row, since it is read at `row - 1`.
    const char fill = row >= 24 ? 'A' : '7';
    const RowSpec expected = ParseRow(kAfterChoiceC[row - 1], fill);
    EXPECT_EQ(RowOf(last, row).text, expected.text) << "row " << row;
    EXPECT_EQ(RowOf(last, row).colours, expected.colours) << "row " << row;
  }
  EXPECT_EQ(last.cursor_shape(), (platform::CursorShape{6, 7}));
  EXPECT_EQ(IsConfigured, 0);
  EXPECT_FALSE(tree.Exists("DOORS/MIRE/MIREFEN.CFG"));
}

INSTANTIATE_TEST_SUITE_P(Keys, LeaveKeyTest, ::testing::Values("C", "c", "\x1b"),
                         [](const auto& info) {
                           // Esc is a control character and may not stand in a test name, so it
                           // gets a word instead.
                           return info.param == "\x1b" ? std::string("Esc") : "Key" + info.param;
                         });

TEST_F(StartUpTest, EnterAtOnceTakesAutomaticConfiguration) {
  tree.WriteFile("DOORS/MIRE/MIREFEN.EXE", "placeholder");
  tree.WriteFile("DOORS/MIRE/MIRECFG.EXE", "placeholder");
  tree.WriteFile("LORD/LORD.EXE", "placeholder");
  // Enter; the three names; the pause; Quit in the main menu.
  const std::string typed = "\rMY BBS\rTHE SYSOP\rNIGHTOWL\r\rQ";
  EXPECT_EQ(Run(RunProgram, typed), 0);
  ExpectScreen(front_end.screens_at_waits()[0], kFirstRunScreen);
  // No key may be left over: one prompt fewer would pass the rest of the typing on to the menu.
  EXPECT_EQ(front_end.KeysLeft(), 0u);
  EXPECT_EQ(tree.ReadFile("DOORS/MIRE/MIREFEN.CFG"),
            Lines({"C:\\LORD\\", "MY BBS", "C:\\DOORS\\MIRE\\", "NIGHTOWL", "THE SYSOP", "0"}));
}

// The own path decides the directory the configuration is looked for in.
struct PathCase {
  // `name` becomes the test's name. `start_dir` and `config_file` are the exact strings the
  // program must end up with, even where they name no real place.
  std::string name;
  std::string own_path;
  std::string config_at;  // where a MIREFEN.CFG lies in the tree
  std::string start_dir;
  std::string config_file;
  bool found;
};

void PrintTo(const PathCase& c, std::ostream* out) {
  *out << c.name;
}

// The cut is by length and not at the last backslash. With MIRECFG.EXE, itself 11 characters, 25
// become 14 and the directory is left whole; with SETUP.EXE the cut also takes "E\" from the
// directory, and the joined name no longer meets the file that lies there. A path of 11 characters
// or fewer leaves an empty StartDir, and the bare file name is then found in the current
// directory.
const std::vector<PathCase> kPathCases = {
    {"OwnName", "C:\\DOORS\\MIRE\\MIRECFG.EXE", "DOORS/MIRE/MIREFEN.CFG", "C:\\DOORS\\MIRE\\",
     "C:\\DOORS\\MIRE\\MIREFEN.CFG", true},
    // The 23 characters of this path lose 11: 12 are left.
    {"OtherNameLosesElevenCharacters", "C:\\DOORS\\MIRE\\SETUP.EXE", "DOORS/MIRE/MIREFEN.CFG",
     "C:\\DOORS\\MIR", "C:\\DOORS\\MIRMIREFEN.CFG", false},
    {"ElevenCharactersLeaveNothing", "C:\\MIRE.EXE", "MIREFEN.CFG", "", "MIREFEN.CFG", true},
    {"ShorterLeavesNothing", "C:\\M.EXE", "MIREFEN.CFG", "", "MIREFEN.CFG", true},
};

class OwnPathTest : public StartUpTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(OwnPathTest, StartDirAndConfigFile) {
  const PathCase& c = GetParam();
  tree.WriteFile(c.config_at, Lines({"C:\\LORD\\", "BBS", "", "H", "N", "3"}));
  platform::dos::SetOwnFullPath(c.own_path);
  // Found: the pause, then Quit. Not found: C on the first-run screen.
  EXPECT_EQ(Run(RunProgram, c.found ? "\rQ" : "C"), 0);
  EXPECT_EQ(StartDir, c.start_dir);
  EXPECT_EQ(ConfigFile, c.config_file);
  EXPECT_EQ(IsConfigured, c.found ? 1 : 0);
  EXPECT_EQ(front_end.KeysLeft(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Paths, OwnPathTest, ::testing::ValuesIn(kPathCases),
                         [](const auto& info) { return info.param.name; });

// The same file in the same place is found in OwnPathTest when StartDir comes out empty. Here
// StartDir is the module directory, so the program must not fall back to the current one.
TEST_F(StartUpTest, AConfigurationInTheCurrentDirectoryIsNotSeen) {
  tree.WriteFile("MIREFEN.CFG", Lines({"C:\\LORD\\", "BBS", "", "H", "N", "3"}));
  EXPECT_EQ(Run(RunProgram, "C"), 0);
  EXPECT_EQ(IsConfigured, 0);
  ExpectScreen(front_end.screens_at_waits()[0], kFirstRunScreen);
}

// The summary of a configuration found at start, up to the pause.
std::vector<std::string> SummaryScreen(const std::vector<std::string>& value_rows) {
  // These 11 rows, the 6 rows of values and the 8 rows after them fill the 25 rows of the screen
  // exactly, with the pause on the last. A row more would scroll the top away.
  std::vector<std::string> rows = {
      "",     "{7}     {B}MIRECFG{D} v2.24 Beta {A}for {E}Mirefen {D}LORD IGM:",
      "{D} ", "{D}    {E} v2.24 Beta {A}compile date:  {F}January 17, 2005{A}.",
      "{A} ", "{A}    {B}Reading current data from {D}Mirefen.CFG {B}file now {F}...",
      "{F} ", "{F}    Using file:  {A}C:\\DOORS\\MIRE\\MIREFEN.CFG",
      "{A} ", "{A}    Finished reading configuration data.  Your current info is: ",
      "{A} ",
  };
  rows.insert(rows.end(), value_rows.begin(), value_rows.end());
  const std::vector<std::string> rest = {
      "{B} ",
      "{B}  {F}" + std::string(63, '-') + " ",
      "{F}  {B}NOTE: {A}If {F}*ANY* {A}value shown above is missing, or incorrect, you ",
      "{A}  should immediately fix the errors in the {E}Configuration Editor. ",
      "{E} ",
      "{E}    {F}Running {B}Main IGM Setup Menu {F}next.",
      "{F} ",
      "{7}    {B}<{E}PAUSE{B}> ",
  };
  rows.insert(rows.end(), rest.begin(), rest.end());
  return rows;
}

struct SummaryCase {
  std::string name;
  std::string file;
  std::vector<std::string> value_rows;  // rows 12 to 17
};

void PrintTo(const SummaryCase& c, std::ostream* out) {
  *out << c.name;
}

// The file's lines are LORD path, board name, IGM directory, handle, sysop name and visits. Visits
// are kept in eight bits, so 300 shows as 300 - 256 = 44. An empty file still counts as found: the
// texts are empty and visits show 5. A backquote code is not printed but changes the colour, which
// lasts into the next row: after "`%BBS" the following row starts in F.
const std::vector<SummaryCase> kSummaryCases = {
    {"Complete",
     Lines({"C:\\DOORS\\LORD\\", "MY BBS", "C:\\DOORS\\MIRE\\", "NIGHTOWL", "THE SYSOP", "3"}),
     {"{A}    Lord Path is:    {B}C:\\DOORS\\LORD\\", "{B}    {A}Board Name is:   {B}MY BBS",
      "{B}    {A}IGM Dir. Path:   {B}C:\\DOORS\\MIRE\\", "{B}    {A}Sysop Handle:    {B}NIGHTOWL",
      "{B}    {A}Sysop Name is:   {B}THE SYSOP", "{B}    {A}Max Visits/Day:  {B}3"}},
    {"VisitsShownAsTheEightBitNumber",
     Lines({"C:\\DOORS\\LORD\\", "MY BBS", "C:\\DOORS\\MIRE\\", "NIGHTOWL", "THE SYSOP", "300"}),
     {"{A}    Lord Path is:    {B}C:\\DOORS\\LORD\\", "{B}    {A}Board Name is:   {B}MY BBS",
      "{B}    {A}IGM Dir. Path:   {B}C:\\DOORS\\MIRE\\", "{B}    {A}Sysop Handle:    {B}NIGHTOWL",
      "{B}    {A}Sysop Name is:   {B}THE SYSOP", "{B}    {A}Max Visits/Day:  {B}44"}},
    {"EmptyFile",
     "",
     {"{A}    Lord Path is:    ", "{B}    {A}Board Name is:   ", "{B}    {A}IGM Dir. Path:   ",
      "{B}    {A}Sysop Handle:    ", "{B}    {A}Sysop Name is:   ",
      "{B}    {A}Max Visits/Day:  {B}5"}},
    {"ColourCodesInValuesTakeEffect",
     Lines({"C:\\L\\", "`@RED `%BBS", "C:\\DOORS\\MIRE\\", "OWL", "`#SYS", "2"}),
     {"{A}    Lord Path is:    {B}C:\\L\\", "{B}    {A}Board Name is:   {C}RED {F}BBS",
      "{F}    {A}IGM Dir. Path:   {B}C:\\DOORS\\MIRE\\", "{B}    {A}Sysop Handle:    {B}OWL",
      "{B}    {A}Sysop Name is:   {D}SYS", "{D}    {A}Max Visits/Day:  {B}2"}},
};

class SummaryTest : public StartUpTest, public ::testing::WithParamInterface<SummaryCase> {};

TEST_P(SummaryTest, ShowsTheValuesReadThenPausesAndEntersTheMenu) {
  const SummaryCase& c = GetParam();
  tree.WriteFile("DOORS/MIRE/MIREFEN.CFG", c.file);
  // The summary is written in two steps around the first wait.
  std::string during_first_wait;
  front_end.At(
      1, [&] { during_first_wait = testing_support::RowText(8) + testing_support::RowText(10); });
  std::string during_second_wait;
  // Time 4001 is just after the first wait and inside the second, which lasts 2000: the last value
  // is on row 17, but the line on row 23 has not been written yet.
  front_end.At(4001, [&] {
    during_second_wait = testing_support::RowText(17) + testing_support::RowText(23);
  });
  EXPECT_EQ(Run(RunProgram, "\rQ"), 0);
  ASSERT_GE(front_end.screens_at_waits().size(), 2u);
  ExpectScreen(front_end.screens_at_waits()[0], SummaryScreen(c.value_rows));
  EXPECT_EQ(during_first_wait, ParseRow("    Using file:  C:\\DOORS\\MIRE\\MIREFEN.CFG", '7').text +
                                   std::string(80, ' '));
  EXPECT_EQ(during_second_wait, ParseRow(c.value_rows[5], '7').text + std::string(80, ' '));
  // The first two are the waits of the summary; the 3000 is the farewell's, once Q has ended the
  // menu.
  EXPECT_EQ(front_end.delays(), (std::vector<std::uint32_t>{4000, 2000, 3000}));
  EXPECT_EQ(IsConfigured, 1);
  EXPECT_EQ(ConfigFile, "C:\\DOORS\\MIRE\\MIREFEN.CFG");
  // This name has X for the last letter of the extension, as the database's lock MIREPLAY.DAX has,
  // and must be gone after the run.
  EXPECT_FALSE(tree.Exists("DOORS/MIRE/MIREFEN.CFX"));
}

INSTANTIATE_TEST_SUITE_P(Files, SummaryTest, ::testing::ValuesIn(kSummaryCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace

namespace {

// Where the program's own folder is not the folder the sysop is in and holds no MIREFEN.CFG,
// standard error says where it looked and how to start it for a game.
TEST_F(StartUpTest, StartedForNoGameItSaysWhereItLookedAndHowToStartIt) {
  // The folders differ in what they hold, and the advice depends on it. GAME2 has both the module
  // and a MIRECFG.EXE to start, MIRE has the module alone, GAME3 has a configuration, and USR/BIN
  // and ELSEWHERE have nothing that marks a game.
  tree.MakeDir("USR/BIN");
  tree.MakeDir("ELSEWHERE");
  tree.WriteFile("DOORS/MIRE/MIREFEN.EXE", "placeholder");
  tree.WriteFile("DOORS/GAME2/MIREFEN.EXE", "placeholder");
  tree.WriteFile("DOORS/GAME2/MIRECFG.EXE", "placeholder");
  tree.WriteFile("DOORS/GAME3/MIREFEN.CFG", "placeholder");
  const std::string looked_in_bin =
      "MIRECFG.EXE: MIREFEN.CFG was looked for in the program's "
      "own folder, C:\\USR\\BIN\\ (" +
      tree.Host("USR/BIN") + "), not in the folder you are in, ";
  // `notes` are the complete messages in order; an empty list means that nothing may be printed.
  struct Case {
    const char* what;
    std::string own_path;
    std::string here;  // the folder the sysop is in
    std::vector<std::string> notes;
  };
  // The command printed has to be usable as it stands, so it carries host paths and not DOS names.
  // For MIRE-SETUP the path has 21 characters and loses 11, which leaves C:\USR\BIN without its
  // backslash, so the name looked for is C:\USR\BINMIREFEN.CFG. C:\MIRECFG has 10 characters,
  // fewer than the 11 to cut, and gives no message.
  const Case cases[] = {
      {"found on PATH, in a module folder without a link",
       "C:\\USR\\BIN\\MIRECFG.EXE",
       "DOORS/MIRE",
       {looked_in_bin + "C:\\DOORS\\MIRE\\ (" + tree.Host("DOORS/MIRE") + "), and is not there.",
        "MIRECFG.EXE: to run it for the game here, give this folder a link named MIRECFG.EXE "
        "to the program and start it by that: ln -s " +
            tree.Host("USR/BIN/MIRECFG.EXE") + " " + tree.Host("DOORS/MIRE/MIRECFG.EXE") +
            " && ./MIRECFG.EXE"}},
      {"found on PATH, in a module folder with its link",
       "C:\\USR\\BIN\\MIRECFG.EXE",
       "DOORS/GAME2",
       {looked_in_bin + "C:\\DOORS\\GAME2\\ (" + tree.Host("DOORS/GAME2") + "), and is not there.",
        "MIRECFG.EXE: to run it for the game here, start it by the MIRECFG.EXE in this folder: "
        "./MIRECFG.EXE"}},
      {"found on PATH, in a folder of no game",
       "C:\\USR\\BIN\\MIRECFG.EXE",
       "ELSEWHERE",
       {looked_in_bin + "C:\\ELSEWHERE\\ (" + tree.Host("ELSEWHERE") + "), and is not there.",
        "MIRECFG.EXE: to run it for a game, give the game's module folder (where MIREFEN.EXE "
        "is) a link named MIRECFG.EXE to the program and start it by that from there: ln -s " +
            tree.Host("USR/BIN/MIRECFG.EXE") + " MODULE-FOLDER/MIRECFG.EXE"}},
      {"a module's own program started from elsewhere",
       "C:\\DOORS\\MIRE\\MIRECFG.EXE",
       "ELSEWHERE",
       {"MIRECFG.EXE: MIREFEN.CFG was looked for in the program's own folder, C:\\DOORS\\MIRE\\ "
        "(" +
            tree.Host("DOORS/MIRE") + "), not in the folder you are in, C:\\ELSEWHERE\\ (" +
            tree.Host("ELSEWHERE") + "), and is not there.",
        "MIRECFG.EXE: it runs for the game whose module folder that is; for another game, "
        "start it by the MIRECFG.EXE in that game's module folder."}},
      {"started by another name",
       "C:\\USR\\BIN\\MIRE-SETUP",
       "DOORS/GAME2",
       {"MIRECFG.EXE: MIREFEN.CFG was looked for as C:\\USR\\BINMIREFEN.CFG (" +
            tree.Host("USR/BINMIREFEN.CFG") +
            "), the program's own "
            "path C:\\USR\\BIN\\MIRE-SETUP less the 11 characters of MIRECFG.EXE (it was started "
            "by "
            "another name), not in the folder you are in, C:\\DOORS\\GAME2\\ (" +
            tree.Host("DOORS/GAME2") + "), and is not there.",
        "MIRECFG.EXE: to run it for the game here, start it by the MIRECFG.EXE in this folder: "
        "./MIRECFG.EXE"}},
      // Nothing to say: it looks where the sysop is, or finds the file where it looks.
      {"started in its own folder", "C:\\DOORS\\MIRE\\MIRECFG.EXE", "DOORS/MIRE", {}},
      {"a configured game's program from elsewhere",
       "C:\\DOORS\\GAME3\\MIRECFG.EXE",
       "ELSEWHERE",
       {}},
      {"a path too short to hold a folder", "C:\\MIRECFG", "ELSEWHERE", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both the program's path and the current folder are set anew for each case, since the message
    // depends on how the two differ.
    platform::dos::SetOwnFullPath(c.own_path);
    tree.ChangeDir(c.here);
    // The messages of earlier cases stay in the list, so what this call adds is found by counting
    // from here.
    const std::size_t before = front_end.errors().size();
    NoteWhereItLooks();
    EXPECT_EQ(
        std::vector<std::string>(front_end.errors().begin() + static_cast<std::ptrdiff_t>(before),
                                 front_end.errors().end()),
        c.notes);
  }
}

}  // namespace
