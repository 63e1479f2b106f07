/*
 * Checks how automatic configuration finds the LORD directory, asks its three questions and leaves
 * the settings in globals and in MIREFEN.CFG. The first tests call the functions that build the
 * search list and search string directly; the later ones run AutoConfigure or single questions in
 * a temporary directory tree seen as drive C:, with the keys typed in advance. Run gives nullopt
 * when the steps returned and the exit status when they ended the program. StartDir, IgmPath and
 * LordPath are shared globals, so the fixture sets them before a test body starts.
 */
#include "config/auto_config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/igm_config.h"
#include "lord/install.h"
#include "platform/pc/console.h"
#include "state/program_state.h"
#include "support/program_fixture.h"
#include "support/scoped_path.h"

namespace {

using testing_support::Lines;
using testing_support::Padded;
using testing_support::RowText;

using testing_support::ScopedPath;

struct ListCase {
  std::string igm_path;
  std::string list;
};

// An entry is made at each backslash, so the module directory itself is listed only when its path
// ends in one: C:\BBS\MIRE stops at C:\BBS\. Each entry brings its own leading semicolon, and an
// empty path gives an empty list.
TEST(LordSearchListTest, NamesEveryAncestorRootFirst) {
  const ListCase cases[] = {
      {"C:\\BBS\\LORD\\MIREFEN\\", ";C:\\;C:\\BBS\\;C:\\BBS\\LORD\\;C:\\BBS\\LORD\\MIREFEN\\"},
      {"C:\\BBS\\MIRE", ";C:\\;C:\\BBS\\"},
      {"C:\\", ";C:\\"},
      {"", ""},
      {"MIRE\\", ";MIRE\\"},
  };
  for (const ListCase& c : cases) EXPECT_EQ(LordSearchList(c.igm_path).str(), c.list) << c.igm_path;
}

// An entry with k directories takes 4 + 11k characters with its semicolon, so the nine entries
// would need 432. The first six take 189 and the seventh would reach 259, so the cut falls inside
// the seventh and the deepest directories are lost.
TEST(LordSearchListTest, AListOver255CharactersIsCutAtTheEnd) {
  std::string igm_path = "C:\\";
  for (int i = 0; i < 8; ++i) igm_path += "DIRECTORY" + std::to_string(i) + "\\";
  const std::string list = LordSearchList(igm_path).str();
  EXPECT_EQ(list.size(), 255u);
  EXPECT_EQ(list.substr(0, 28), ";C:\\;C:\\DIRECTORY0\\;C:\\DIREC");
}

TEST(LordSearchListTest, WorkedExample) {
  const Text255 list = LordSearchList("C:\\BBS\\LORD\\MIREFEN\\");
  EXPECT_EQ(LordSearchString("C:\\DOS;C:\\UTIL", list).str(),
            "C:\\DOS;C:\\UTIL;\\LORD;;C:\\;C:\\BBS\\;C:\\BBS\\LORD\\;C:\\BBS\\LORD\\MIREFEN\\");
  // The list starts with a semicolon of its own, which makes the empty entry after \LORD. An empty
  // PATH puts another empty entry at the very front, and this is why the search cases without PATH
  // find the root before \LORD.
  EXPECT_EQ(LordSearchString("", list).str(),
            ";\\LORD;;C:\\;C:\\BBS\\;C:\\BBS\\LORD\\;C:\\BBS\\LORD\\MIREFEN\\");
}

// The same directory as C:\BBS\LORD\MIREFEN\, written relative to the tree's root.
constexpr const char* kModule = "BBS/LORD/MIREFEN";
// Board name, sysop name and handle, each ended by Enter, then a space for the closing pause. They
// are in lower case so that the upper-casing shows in the results.
const std::string kAnswers = "my bbs\rthe sysop\rnightowl\r ";

class AutoConfigTest : public testing_support::ProgramTest {
 protected:
  // Both programs are put in place because a run without MIREFEN.EXE ends before the questions,
  // and one without MIRECFG.EXE leaves IsConfigured at 0.
  AutoConfigTest() {
    tree.WriteFile(std::string(kModule) + "/MIREFEN.EXE", "");
    tree.WriteFile(std::string(kModule) + "/MIRECFG.EXE", "");
    StartDir = "C:\\BBS\\LORD\\MIREFEN\\";
    IgmPath = StartDir;
    // No test expects a single space here, so a comparison of LordPath can pass only if the run
    // has set it.
    LordPath = " ";
  }
};

struct SearchCase {
  const char* name;
  std::vector<std::string> lord_exes;            // files named LORD.EXE
  std::vector<std::string> lord_dirs;            // directories named LORD.EXE
  std::string current;                           // the current directory
  // No value means PATH is not set at all, which changes the order of the search; a list, even an
  // empty one, means that it is set.
  std::optional<std::vector<std::string>> path;  // PATH entries, relative to the tree's root
  std::string lord_path;
};

// The places in their order: the current directory, PATH, \LORD, the root, then the ancestors of
// the module directory, shallowest first. Each case puts LORD.EXE in two places.
const SearchCase kSearchCases[] = {
    {"current_directory_first",
     {"GAMES/LORD/LORD.EXE", "LORD/LORD.EXE"},
     {},
     "GAMES/LORD",
     std::vector<std::string>{"UTIL"},
     "C:\\GAMES\\LORD\\"},
    {"current_directory_is_the_lord_directory",
     {"BBS/LORD/LORD.EXE"},
     {},
     "BBS/LORD",
     std::nullopt,
     "C:\\BBS\\LORD\\"},
    {"path_before_lord",
     {"UTIL/LORD.EXE", "LORD/LORD.EXE"},
     {},
     "",
     std::vector<std::string>{"DOS", "UTIL"},
     "C:\\UTIL\\"},
    {"path_in_its_order",
     {"UTIL/LORD.EXE", "DOS/LORD.EXE"},
     {},
     "",
     std::vector<std::string>{"DOS", "UTIL"},
     "C:\\DOS\\"},
    {"lord_before_the_root",
     {"LORD/LORD.EXE", "LORD.EXE"},
     {},
     "BBS",
     std::vector<std::string>{"DOS"},
     "C:\\LORD\\"},
    // Without PATH the search string starts with an empty entry: the root comes before \LORD.
    {"path_unset_root_before_lord", {"LORD/LORD.EXE", "LORD.EXE"}, {}, "BBS", std::nullopt, "C:\\"},
    {"path_unset_lord_before_the_ancestors",
     {"LORD/LORD.EXE", "BBS/LORD.EXE"},
     {},
     "BBS/LORD",
     std::nullopt,
     "C:\\LORD\\"},
    {"root_before_the_ancestors",
     {"LORD.EXE", "BBS/LORD.EXE"},
     {},
     "BBS/LORD/MIREFEN",
     std::nullopt,
     "C:\\"},
    {"only_in_an_ancestor",
     {"BBS/LORD/LORD.EXE"},
     {},
     "BBS/LORD/MIREFEN",
     std::vector<std::string>{"DOS"},
     "C:\\BBS\\LORD\\"},
    {"shallowest_ancestor_first",
     {"BBS/LORD/LORD.EXE", "BBS/LORD.EXE"},
     {},
     "BBS/LORD/MIREFEN",
     std::nullopt,
     "C:\\BBS\\"},
    {"in_the_module_directory",
     {"BBS/LORD/MIREFEN/LORD.EXE"},
     {},
     "",
     std::nullopt,
     "C:\\BBS\\LORD\\MIREFEN\\"},
    {"only_along_path",
     {"UTIL/LORD.EXE"},
     {},
     "BBS",
     std::vector<std::string>{"DOS", "UTIL"},
     "C:\\UTIL\\"},
    {"a_directory_named_lord_exe_is_skipped",
     {"BBS/LORD/LORD.EXE"},
     {"LORD.EXE", "BBS/LORD.EXE", "LORD/LORD.EXE"},
     "",
     std::nullopt,
     "C:\\BBS\\LORD\\"},
    {"a_lower_case_name_matches", {"BBS/LORD/lord.exe"}, {}, "", std::nullopt, "C:\\BBS\\LORD\\"},
};

class LordSearchTest : public AutoConfigTest, public ::testing::WithParamInterface<SearchCase> {};

// Builds the case's tree, current directory and PATH, runs the whole configuration and checks that
// the place found reaches both LordPath and the first line of the file.
TEST_P(LordSearchTest, FindsTheFirstPlaceInOrder) {
  const SearchCase& c = GetParam();
  for (const std::string& file : c.lord_exes) tree.WriteFile(file, "");
  for (const std::string& dir : c.lord_dirs) tree.MakeDir(dir);
  tree.MakeDir(c.current);
  tree.ChangeDir(c.current);
  std::optional<std::string> path;
  if (c.path) {
    path = "";
    for (const std::string& entry : *c.path) {
      tree.MakeDir(entry);
      // PATH is given in the host's form, with colons between host directories, while the expected
      // result is a DOS path; the cases along PATH therefore cover the translation too.
      if (!path->empty()) *path += ":";
      *path += tree.Host(entry);
    }
  }
  ScopedPath scoped(path);
  ASSERT_EQ(Run(AutoConfigure, kAnswers), std::nullopt);
  EXPECT_EQ(LordPath.str(), c.lord_path);
  EXPECT_EQ(IsConfigured, 1);
  // The file's order is not the order of the questions: the handle, typed third, stands before the
  // sysop name, typed second.
  EXPECT_EQ(
      tree.ReadFile(std::string(kModule) + "/MIREFEN.CFG"),
      Lines({c.lord_path, "MY BBS", "C:\\BBS\\LORD\\MIREFEN\\", "NIGHTOWL", "THE SYSOP", "0"}));
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Places, LordSearchTest, ::testing::ValuesIn(kSearchCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AutoConfigTest, FoundFirstRunShowsEveryStepAndAsksThreeQuestions) {
  tree.WriteFile("BBS/LORD/LORD.EXE", "");
  tree.ChangeDir(kModule);
  ScopedPath scoped(std::nullopt);
  // Starts at a value other than 0, so that the check for 0 below proves the run has reset it.
  MenuChoice = 2;
  ASSERT_EQ(Run(AutoConfigure, "My Bbs\rThe Sysop\rnightOwl\r "), std::nullopt);
  EXPECT_EQ(BoardName.str(), "MY BBS");
  EXPECT_EQ(SysopName.str(), "THE SYSOP");
  EXPECT_EQ(SysopHandle.str(), "NIGHTOWL");
  EXPECT_EQ(MenuChoice, 0);
  EXPECT_EQ(ConfigFile.str(), "C:\\BBS\\LORD\\MIREFEN\\MIREFEN.CFG");

  // The screen at the pause: everything since row 19, scrolled up.
  const std::vector<std::string> rows = {
      "",
      "    **  AtTempting Auto-Config **",
      "",
      "  **  Looking for the LORD.EXE file now. **",
      "",
      "  LORD.EXE was found in: C:\\BBS\\LORD\\",
      "",
      "  MIREFEN.EXE was found in:  C:\\BBS\\LORD\\MIREFEN\\",
      "",
      "    What is your BBS Name or Web-Site Name?",
      "My Bbs",
      "",
      "  What is your Sysop Name?",
      "The Sysop",
      "",
      "  What is your Sysop Handle?",
      "nightOwl",
      "",
      "    <PAUSE>",
  };
  const platform::Screen& at_pause = front_end.screens_at_waits().back();
  // The 19 rows end at row 25 and so begin at row 7. The first answer, rows[10], is on row 17,
  // where its colour is checked below. The screen keeps the answers as typed, though the stored
  // values are upper-cased.
  const int first = 25 - static_cast<int>(rows.size()) + 1;
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(at_pause.RowText(first + static_cast<int>(i)), Padded(rows[i])) << "row " << i;
  // The answers are echoed in light red, the prompt's last colour.
  EXPECT_EQ(at_pause.CellAt(1, first + 10).fg, 12);
}

struct AnswerCase {
  const char* name;
  std::string current;
  std::string typed;
  std::string result;
};

// Enter alone keeps the current value, and exactly one space empties it, since an empty answer
// could not say so. Anything else is stored in upper case, two spaces included.
TEST_F(AutoConfigTest, AnswersGiveEmptyKeptOrUpperCaseValues) {
  const AnswerCase cases[] = {
      {"one space empties", "OLD", " ", ""},
      {"empty keeps", "OLD", "", "OLD"},
      {"empty on a first run", "", "", ""},
      {"one space on a first run", "", " ", ""},
      {"lower case", "OLD", "new name", "NEW NAME"},
      {"two spaces are an answer", "OLD", "  ", "  "},
  };
  using Asker = Text255 (*)(Text255);
  // The three questions share one signature and one rule, so the same cases run through each of
  // them.
  const Asker askers[] = {AskBoardName, AskSysopName, AskSysopHandle};
  for (const AnswerCase& c : cases) {
    for (Asker ask : askers) {
      Text255 result;
      ASSERT_EQ(Run([&] { result = ask(c.current); }, c.typed + "\r"), std::nullopt) << c.name;
      EXPECT_EQ(result.str(), c.result) << c.name;
    }
  }
}

// A failed search does not stop the run: the questions are still asked and the file is written
// with the default path. What tells the outcome apart is IsConfigured, which stays 0.
TEST_F(AutoConfigTest, LordExeNowhereGivesTheDefaultAndLeavesTheConfigurationUnconfirmed) {
  ScopedPath scoped(tree.Host("DOS"));
  ASSERT_EQ(Run(AutoConfigure, kAnswers), std::nullopt);
  EXPECT_EQ(LordPath.str(), "C:\\INTERNET\\LORD\\");
  EXPECT_EQ(IsConfigured, 0);
  const platform::Screen& at_pause = front_end.screens_at_waits().back();
  // The message may stand on any row once the screen has scrolled, so all 25 are searched.
  bool shown = false;
  for (int row = 1; row <= 25; ++row)
    shown |= at_pause.RowText(row) ==
             Padded("  LORD.EXE was not found, defaulting to: C:\\INTERNET\\LORD\\");
  EXPECT_TRUE(shown);
  EXPECT_EQ(tree.ReadFile(std::string(kModule) + "/MIREFEN.CFG"),
            Lines({"C:\\INTERNET\\LORD\\", "MY BBS", "C:\\BBS\\LORD\\MIREFEN\\", "NIGHTOWL",
                   "THE SYSOP", "0"}));
}

// Two runs in a row share the globals: AutoConfigure writes the file but leaves IsConfigured at 0,
// and InstallIgm then refuses, although MIREFEN.CFG exists, without creating 3RDPARTY.DAT.
TEST_F(AutoConfigTest, MissingMirecfgExeWritesTheFileButInstallRefuses) {
  tree.WriteFile("BBS/LORD/LORD.EXE", "");
  std::filesystem::rename(tree.Host(std::string(kModule) + "/MIRECFG.EXE"),
                          tree.Host(std::string(kModule) + "/SETUP.EXE"));
  ScopedPath scoped(std::nullopt);
  ASSERT_EQ(Run(AutoConfigure, kAnswers), std::nullopt);
  EXPECT_EQ(IsConfigured, 0);
  EXPECT_TRUE(tree.Exists(std::string(kModule) + "/MIREFEN.CFG"));
  ASSERT_EQ(Run(InstallIgm, " "), std::nullopt);
  EXPECT_FALSE(tree.Exists("BBS/LORD/3RDPARTY.DAT"));
  EXPECT_EQ(RowText(1), Padded("  Must configure Mirefen IGM before Installing!"));
}

TEST_F(AutoConfigTest, MissingModuleProgramEndsBeforeAnyQuestion) {
  tree.WriteFile("BBS/LORD/LORD.EXE", "");
  std::filesystem::remove(tree.Host(std::string(kModule) + "/MIREFEN.EXE"));
  ScopedPath scoped(std::nullopt);
  // The 0 is the exit status of a program that ended inside AutoConfigure; nullopt would mean that
  // it had returned.
  ASSERT_EQ(Run(AutoConfigure, kAnswers), 0);
  // All the keys are still waiting, which proves that no question or pause was reached.
  EXPECT_EQ(front_end.KeysLeft(), kAnswers.size());
  EXPECT_FALSE(tree.Exists(std::string(kModule) + "/MIREFEN.CFG"));
  const std::vector<std::string> rows = {
      "  LORD.EXE was found in: C:\\BBS\\LORD\\",
      "",
      "  MIREFEN.EXE was NOT found, defaulting to:",
      "    C:\\INTERNET\\LORD\\MIREFEN\\ for IGM location.",
      "",
      "          WARNING NOTICE:",
      "  ============================================================",
      "  The IGM Setup process will NOT work properly unless you have",
      "  BOTH MIREFEN.EXE and MIRECFG.EXE in the current directory.",
      "",
      "    Fix this situation, and then re-run MIRECFG.EXE again.",
      "    Both of the EXE files are inside the MRFNWORK.ZIP archive.",
      "",
      "  Cancelling execution of MIRECFG.EXE.",
      "",
  };
  // The 15 rows fill rows 11 to 25. The last is empty because the final message ended its line and
  // scrolled the screen up by one.
  const int first = 25 - static_cast<int>(rows.size()) + 1;
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(RowText(first + static_cast<int>(i)), Padded(rows[i])) << "row " << i;
}

}  // namespace
