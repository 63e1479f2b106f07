// The commands for scripts against the flows driven by keys: each command, run in one sample
// tree, leaves the files byte for byte as the same flow driven by its keys in batch mode leaves
// them in another, and its plain answer is the flow's lines without the screens' pauses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "e2e/commands_test_support.h"
#include "support/batch_run.h"
#include "support/json_reader.h"
#include "support/sample_tree.h"
#include "support/temp_tree.h"

namespace {

namespace fs = std::filesystem;
using commands_test::kOtherConfig;
using commands_test::kOtherList;
using commands_test::RunJson;
using testing_support::BatchResult;
using testing_support::Json;
using testing_support::kConfigFile;
using testing_support::kListFile;
using testing_support::kModuleDir;
using testing_support::kNewsFile;
using testing_support::kPlayerFile;
using testing_support::Lines;
using testing_support::MakeSampleTree;
using testing_support::RunInSampleTree;
using testing_support::TempTree;
using testing_support::TreeSnapshot;
using testing_support::WriteHostFiles;

// The module's entry as Install writes it without version data.
const std::string kEntry = Lines(testing_support::kModuleEntryWithoutVersion);

struct FlowCase {
  const char* name;
  std::vector<std::string> tree_options;
  std::vector<std::pair<std::string, std::string>> files;  // written into both trees
  std::vector<std::string> removed;                        // removed from both trees
  std::vector<std::string> command;
  // The same flow in batch mode from the program's start: the start-up pause or first-run
  // choice, the menu key, the answers and pauses, then Q on the menu where it comes back.
  std::string keys;
  int command_status;
  const char* result;
  int batch_status = 0;
};

const std::vector<FlowCase> kFlowCases = {
    {"InstallWithVersionDataAndANewNewsFile",
     {"--config"},
     {},
     {},
     {"install", "--version-data", "--announce"},
     "xIxy\rxxQ",
     0,
     "installed"},
    {"InstallIntoAListAndNewsEndedByCtrlZ",
     {"--config"},
     {{kListFile, kOtherList},
      {kNewsFile, Lines({"`2  The Daily Happenings....", "Old news"}) + "\x1a"}},
     {},
     {"install", "--announce"},
     "xIn\rxQ",
     0,
     "installed"},
    {"InstallWithNoAndNo",
     {"--config"},
     {{kListFile, kOtherList}},
     {},
     {"install"},
     "xInnxQ",
     0,
     "installed"},
    {"InstallWhenInstalled",
     {"--config"},
     {{kListFile, kOtherList + kEntry}},
     {},
     {"install", "--announce"},
     "xIxQ",
     0,
     "already-installed"},
    {"InstallAfterAnEntryWithoutItsName",
     {"--config"},
     {{kListFile, Lines({"C:\\DOORS\\LORD\\DRAGON.EXE *"})}},
     {},
     {"install"},
     "xIxQ",
     10,
     "not-installed"},
    {"Uninstall",
     {"--config"},
     {{kListFile, kOtherList + kEntry},
      {"DOORS/LORD/OUT.3", "`!Mirefen was here\r\n"},
      {"DOORS/LORD/OUT.4", "Dragon news\r\n"},
      {kModuleDir + "/MIREFEN.DAT", "old"}},
     {},
     {"uninstall"},
     "xUxQ",
     0,
     "uninstalled"},
    {"UninstallAnEntryOfTheProgramsFolderWhileConfiguredForAnother",
     {"--config"},
     {{kListFile, kOtherList + kEntry},
      {kConfigFile,
       Lines({"C:\\DOORS\\LORD\\", "MY BBS", "C:\\DOORS\\MIRE2\\", "OWL", "ANN", "3"})}},
     {},
     {"uninstall"},
     "xUxQ",
     0,
     "uninstalled"},
    {"UninstallWhenNotInstalled",
     {"--config"},
     {{kListFile, kOtherList}},
     {},
     {"uninstall"},
     "xUxQ",
     0,
     "not-installed"},
    {"Report", {"--config"}, {}, {}, {"report"}, "xR", 0, "written"},
    {"ReportOfThreePages",
     {"--config", "--players", "15"},
     {},
     {},
     {"report"},
     "xRxx",
     0,
     "written"},
    {"ReportWithoutPlayers",
     {"--config"},
     {{kModuleDir + "/MF-Usage.txt", "An old report\r\n"}},
     {kPlayerFile},
     {"report"},
     "xR",
     10,
     "no-database"},
    {"InstallWithANewsFileThatCannotBeMade",
     {"--config"},
     {{"DOORS/LORD/LOGNOW.TXT/NOTE", "a folder in the news file's place"}},
     {},
     {"install", "--announce"},
     "xIxn\r",
     5,
     "error",
     5},
    {"ConfigureInTheEditor",
     {"--config"},
     {},
     {},
     // A name that fills the editor's field of 40.
     {"configure", "--lord-dir", "c:\\doors\\lord", "--board", "Fen Café", "--sysop-name",
      "Ann " + std::string(36, 's'), "--visits", "9"},
     "xCLc:\\doors\\lord\rNFen Caf\x82\rBAnn " + std::string(36, 's') + "\rC9\rQxQ",
     0,
     "saved"},
    {"ConfigureAModuleFolderWithoutTheModule",
     {"--config"},
     {},
     {},
     {"configure", "--module-dir", "C:\\DOORS"},
     "xCMC:\\DOORS\rQx",
     10,
     "not-saved"},
    {"ConfigureFirstRunA",
     {},
     {},
     {},
     {"configure", "--board", "Fen BBS", "--sysop-name", "Ann Sysop", "--sysop-handle", "owl"},
     "AFen BBS\rAnn Sysop\rowl\rxQ",
     0,
     "saved"},
    {"ConfigureFirstRunAThenTheEditor",
     {},
     {},
     {},
     {"configure", "--sysop-handle", "owl", "--visits", "4", "--lord-dir", "C:\\DOORS\\LORD\\"},
     "A\r\rowl\rxCLC:\\DOORS\\LORD\\\rC4\rQxQ",
     0,
     "saved"},
    {"ConfigureFirstRunWithoutTheModule",
     {},
     {},
     {kModuleDir + "/MIREFEN.EXE"},
     {"configure", "--board", "Fen BBS"},
     "A",
     10,
     "not-saved"},
    {"ConfigureFirstRunB",
     {},
     {{"DOORS/OTHER/MIREFEN.CFG", kOtherConfig}},
     {},
     {"configure", "--copy-from", "c:\\doors\\other", "--module-dir", "C:\\DOORS\\LORD\\MIREFEN"},
     "Bc:\\doors\\other\rxCMC:\\DOORS\\LORD\\MIREFEN\rQxQ",
     0,
     "saved"},
    {"ConfigureFirstRunBFromNowhere",
     {},
     {},
     {},
     {"configure", "--copy-from", "C:\\NOWHERE"},
     "BC:\\NOWHERE\rxQ",
     10,
     "not-copied"},
};

void Prepare(const TempTree& tree, const FlowCase& c) {
  MakeSampleTree(tree.root(), c.tree_options);
  WriteHostFiles(tree.root(), c.files);
  for (const std::string& name : c.removed) fs::remove(tree.Host(name));
}

TEST(Commands, LeaveTheFilesAsTheFlowsDrivenByKeysDo) {
  for (const FlowCase& c : kFlowCases) {
    SCOPED_TRACE(c.name);
    TempTree by_command, by_keys;
    Prepare(by_command, c);
    Prepare(by_keys, c);

    const Json answer = RunJson(by_command.root(), c.command, c.command_status);
    EXPECT_EQ(answer["command"].text, c.command[0]);
    EXPECT_EQ(answer["result"].text, c.result);
    EXPECT_EQ(answer["exit_status"].number, c.command_status);
    if (c.command_status == c.batch_status && c.batch_status != 0) {
      EXPECT_EQ(answer["error"].text.rfind("Runtime error " + std::to_string(c.batch_status), 0),
                0u);
      EXPECT_EQ(answer["lines"].items.back().text, answer["error"].text);
    } else {
      EXPECT_TRUE(answer["error"].IsNull());
    }
    EXPECT_EQ(answer["lines"].kind, Json::Kind::kArray);

    const BatchResult batch = RunInSampleTree(by_keys.root(), c.keys);
    ASSERT_EQ(batch.status, c.batch_status) << batch.errors << batch.output;

    const std::map<std::string, std::string> after_keys = TreeSnapshot(by_keys.root());
    EXPECT_EQ(TreeSnapshot(by_command.root()), after_keys);
  }
}

// Where nothing is to change, a command writes and creates nothing, and says so: a configure
// whose values are all stored already (none given, or the same ones in another letter case), and
// an uninstall where there is no list, which the screens' flow would create.
TEST(Commands, WriteNothingWhereNothingChanges) {
  struct Case {
    const char* name;
    std::vector<std::string> removed;
    std::vector<std::string> command;
    const char* result;
  };
  const Case cases[] = {
      {"configure, no values", {}, {"configure"}, "unchanged"},
      {"configure, the same values",
       {},
       {"configure", "--board", "my bbs", "--visits", "3", "--lord-dir", "C:\\DOORS\\LORD"},
       "unchanged"},
      {"uninstall without a list", {kListFile}, {"uninstall"}, "not-installed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree tree;
    MakeSampleTree(tree.root(), {"--config"});
    for (const std::string& name : c.removed) fs::remove(tree.Host(name));
    const std::map<std::string, std::string> before = TreeSnapshot(tree.root());
    struct stat config_before {};
    ASSERT_EQ(stat(tree.Host(kConfigFile).c_str(), &config_before), 0);
    const Json answer = RunJson(tree.root(), c.command, 0);
    EXPECT_EQ(answer["result"].text, c.result);
    EXPECT_EQ(answer["changed"].kind, Json::Kind::kBool);
    EXPECT_FALSE(answer["changed"].boolean);
    EXPECT_EQ(answer["schema"].number, 1);
    EXPECT_EQ(TreeSnapshot(tree.root()), before);
    struct stat config_after {};
    ASSERT_EQ(stat(tree.Host(kConfigFile).c_str(), &config_after), 0);
    EXPECT_EQ(config_after.st_ino, config_before.st_ino);
    EXPECT_EQ(config_after.st_mtim.tv_nsec, config_before.st_mtim.tv_nsec);
  }
}

// The plain answer is the flow's lines, without the screens' pauses.
TEST(Commands, WriteTheFlowsLinesWithoutPauses) {
  TempTree tree;
  MakeSampleTree(tree.root(), {"--config"});
  tree.WriteFile(kListFile, kOtherList);
  const BatchResult result = RunInSampleTree(tree.root(), "", {"uninstall"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.output,
            "  Examining 3RDPARTY.DAT file ...\n"
            "\n"
            "  Searching for IGM entry:  C:\\DOORS\\LORD\\MIREFEN\\\n"
            "\n"
            "  (1) Dragon Lair\n"
            "\n"
            "  Mirefen IGM is not Installed!\n"
            "\n"
            "  NOTE: If you have more than one installation directory for the\n"
            "  IGM, you will have to run Un-Install from EACH directory.  IGM\n"
            "  Setup is only checking the CURRENT directory for the IGM files.\n");

  // A list made on the way: what follows the creation's pause starts where the flow wrote it.
  fs::remove(tree.Host(kListFile));
  const BatchResult made = RunInSampleTree(tree.root(), "", {"install"});
  EXPECT_EQ(made.status, 0);
  EXPECT_NE(made.output.find("=========\n  Examining 3RDPARTY.DAT file ...\n"), std::string::npos)
      << made.output;
  EXPECT_EQ(made.output.find("PAUSE"), std::string::npos) << made.output;
}

}  // namespace
