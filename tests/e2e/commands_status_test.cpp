// The status command on the built program, read back as JSON and as plain lines across
// configured, unconfigured, installed, uninstalled and damaged trees: it reports and changes
// nothing.
#include <gtest/gtest.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/commands_test_support.h"
#include "support/batch_run.h"
#include "support/json_reader.h"
#include "support/sample_tree.h"
#include "support/temp_tree.h"

namespace {

namespace fs = std::filesystem;
using commands_test::kOtherList;
using commands_test::RunJson;
using testing_support::BatchResult;
using testing_support::Json;
using testing_support::kConfigFile;
using testing_support::kListFile;
using testing_support::kModuleDir;
using testing_support::kPlayerFile;
using testing_support::kReportFile;
using testing_support::Lines;
using testing_support::MakeSampleTree;
using testing_support::ParseJson;
using testing_support::RunInSampleTree;
using testing_support::TempTree;
using testing_support::TreeSnapshot;

// Runs status on sample trees in different states and checks its JSON answer field by field
// against what the test put there. Each test builds a tree of its own, so the tests do not depend
// on one another, but the steps inside one do: a later status reads what the install, uninstall or
// file writes before it left. The answers keep null apart from false: null stands where there is
// nothing to tell, as for the list of an unconfigured tree, and false is a real finding. Snapshots
// taken around status show that it wrote nothing.
TEST(Commands, StatusOfAnUnconfiguredTree) {
  TempTree tree;
  MakeSampleTree(tree.root());
  const std::map<std::string, std::string> before = TreeSnapshot(tree.root());
  const Json status = RunJson(tree.root(), {"status"}, 0);
  EXPECT_EQ(status["command"].text, "status");
  EXPECT_EQ(status["module_folder"].text, testing_support::kDosModuleDir);
  // Both sides are resolved first, so that a symbolic link on the way to the temporary folder does
  // not make two spellings of one folder differ.
  EXPECT_EQ(fs::canonical(status["module_folder_host"].text), fs::canonical(tree.Host(kModuleDir)));
  EXPECT_EQ(status["config"]["file"].text, "C:\\DOORS\\LORD\\MIREFEN\\MIREFEN.CFG");
  EXPECT_FALSE(status["config"]["present"].boolean);
  EXPECT_FALSE(status["config"]["readable"].boolean);
  EXPECT_TRUE(status["config"]["values"].IsNull());
  // With no configuration the game's folder is not known, so what lies there is null as a whole,
  // not an object with "present" false. The module's own files, checked next, are found without
  // it.
  EXPECT_TRUE(status["lord_exe"].IsNull());
  EXPECT_TRUE(status["list"].IsNull());
  EXPECT_TRUE(status["news"].IsNull());
  EXPECT_TRUE(status["mirefen_exe"]["readable"].boolean);
  EXPECT_TRUE(status["mirecfg_exe"]["readable"].boolean);
  EXPECT_EQ(status["players"]["records"].number, 4);
  EXPECT_EQ(status["players"]["leftover_bytes"].number, 0);
  EXPECT_FALSE(status["report"]["present"].boolean);
  EXPECT_TRUE(status["report"]["size"].IsNull());
  EXPECT_EQ(status["locks"].kind, Json::Kind::kArray);
  EXPECT_TRUE(status["locks"].items.empty());
  EXPECT_EQ(TreeSnapshot(tree.root()), before);
}

// A host folder whose name holds controls (C0, and C1 as UTF-8 spells it) reaches the terminal
// escaped, and the JSON answer as it is.
TEST(Commands, StatusEscapesTheControlsOfTheHostFolder) {
  TempTree tree;
  // The literal is split because a hex escape takes all the hex digits that follow: joined, \x9b
  // and "31m" would be read as \x9b31.
  const std::string drive = tree.Host(
      "a\xc2\x9b"
      "31m\x1b[7mb");
  // The oddly named folder is the root of the sample tree, so its name becomes part of the module
  // folder's host path.
  MakeSampleTree(drive);
  // Kept in a variable so that the same run can be repeated below with --json added.
  testing_support::BatchRun run = testing_support::SampleTreeRun(drive, "", {"status"});
  const BatchResult plain = testing_support::RunBatch(run);
  EXPECT_EQ(plain.status, 0) << plain.errors;
  const std::string first = plain.output.substr(0, plain.output.find('\n'));
  // The control U+009B is two bytes in UTF-8, and each is spelled out: c2 9b becomes \xc2\x9b as
  // plain text.
  EXPECT_NE(first.find("/a\\xc2\\x9b31m\\x1b[7mb/DOORS/LORD/MIREFEN)"), std::string::npos) << first;
  // Needs its own check, since the loop below looks only for bytes under 0x20, and 0xc2 and 0x9b
  // are both above that.
  EXPECT_EQ(plain.output.find("\xc2\x9b"), std::string::npos);
  // The cast matters where char is signed: the bytes of UTF-8 letters would be negative there and
  // fail the comparison.
  for (char c : plain.output) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20);

  run.args.push_back("--json");
  const BatchResult json = testing_support::RunBatch(run);
  EXPECT_EQ(json.status, 0) << json.errors;
  // canonical throws for a path that does not exist, so a name escaped in the JSON text itself
  // would fail here too.
  EXPECT_EQ(fs::canonical(ParseJson(json.output)["module_folder_host"].text),
            fs::canonical(run.working_directory));
}

TEST(Commands, StatusThroughInstallAndUninstall) {
  TempTree tree;
  MakeSampleTree(tree.root(), {"--config"});

  Json status = RunJson(tree.root(), {"status"}, 0);
  // May refer into the answer held by status, so it is read only before status is assigned again
  // below.
  const Json& values = status["config"]["values"];
  EXPECT_EQ(values["lord_dir"].text, testing_support::kDosLordDir);
  EXPECT_EQ(values["board"].text, "MY BBS");
  EXPECT_EQ(values["module_dir"].text, testing_support::kDosModuleDir);
  EXPECT_EQ(values["sysop_handle"].text, "NIGHTOWL");
  EXPECT_EQ(values["sysop_name"].text, "THE SYSOP");
  EXPECT_EQ(values["visits_text"].text, "3");
  EXPECT_EQ(values["visits"].number, 3);
  EXPECT_TRUE(status["lord_exe"]["readable"].boolean);
  EXPECT_EQ(status["list"]["file"].text, "C:\\DOORS\\LORD\\3RDPARTY.DAT");
  EXPECT_FALSE(status["list"]["present"].boolean);
  // Null while there is no list file; after the uninstall below the file remains, and the same
  // field is false.
  EXPECT_TRUE(status["list"]["installed"].IsNull());
  EXPECT_FALSE(status["news"]["present"].boolean);
  EXPECT_TRUE(status["news"]["announced"].IsNull());

  const Json installed = RunJson(tree.root(), {"install", "--version-data", "--announce"}, 0);
  EXPECT_EQ(installed["result"].text, "installed");
  EXPECT_TRUE(installed["installed"].boolean);
  EXPECT_TRUE(installed["announced"].boolean);
  status = RunJson(tree.root(), {"status"}, 0);
  EXPECT_TRUE(status["list"]["installed"].boolean);
  EXPECT_EQ(status["list"]["program_line"].text, testing_support::kModuleProgramLine);
  EXPECT_EQ(status["list"]["name_line"].text, "`#Mirefen`0 v2.24 Beta");
  EXPECT_EQ(status["list"]["entries"].number, 1);
  EXPECT_TRUE(status["news"]["announced"].boolean);

  // Installing again is no error, and changes nothing.
  const std::string list = tree.ReadFile(kListFile);
  // Run without the options of the first install; the entry is already there, so they would make
  // no difference to the list.
  EXPECT_EQ(RunJson(tree.root(), {"install"}, 0)["result"].text, "already-installed");
  EXPECT_EQ(tree.ReadFile(kListFile), list);

  // Writes the report now, so that the status after the uninstall has a size and a time to give.
  EXPECT_EQ(RunJson(tree.root(), {"report"}, 0)["result"].text, "written");
  const Json uninstalled = RunJson(tree.root(), {"uninstall"}, 0);
  EXPECT_EQ(uninstalled["result"].text, "uninstalled");
  EXPECT_TRUE(uninstalled["installed_before"].boolean);
  EXPECT_FALSE(uninstalled["installed"].boolean);
  status = RunJson(tree.root(), {"status"}, 0);
  EXPECT_FALSE(status["list"]["installed"].boolean);
  EXPECT_TRUE(status["list"]["program_line"].IsNull());
  EXPECT_TRUE(status["list"]["name_line"].IsNull());
  EXPECT_EQ(status["list"]["entries"].number, 0);
  // Uninstalling takes the entry out of the list but leaves the announcement in the news.
  EXPECT_TRUE(status["news"]["announced"].boolean);
  const std::string report = tree.ReadFile(kReportFile);
  EXPECT_EQ(status["report"]["size"].number, static_cast<double>(report.size()));
  // The time differs from run to run, so only the length of its form is compared, 20 characters.
  EXPECT_EQ(status["report"]["modified"].text.size(), std::string("2026-12-24T08:00:00Z").size());

  // Uninstalling again is no error either.
  const Json again = RunJson(tree.root(), {"uninstall"}, 0);
  EXPECT_EQ(again["result"].text, "not-installed");
  EXPECT_FALSE(again["installed_before"].boolean);
  EXPECT_FALSE(again["installed"].boolean);
  EXPECT_TRUE(again["announced"].boolean);
}

TEST(Commands, StatusOfADamagedTreeChangesNothing) {
  TempTree tree;
  MakeSampleTree(tree.root(), {"--config"});
  // A name with a control byte, a code page 437 letter, a quote and a backslash; half a player
  // record; the module's program line with no name line after it; a lock left an hour ago.
  tree.WriteFile(kConfigFile, Lines({"C:\\DOORS\\LORD\\", "`!FEN\x01\x82\"\\",
                                     "C:\\DOORS\\LORD\\MIREFEN\\", "OWL", "ANN", "300"}));
  const std::string players = tree.ReadFile(kPlayerFile);
  // Appended after the whole records, so the count stays 4 and the 50 bytes are reported apart.
  tree.WriteFile(kPlayerFile, players + std::string(50, '\0'));
  tree.WriteFile(kListFile, kOtherList + Lines({testing_support::kModuleProgramLine}));
  tree.WriteFile("DOORS/LORD/LOGNOW.TXX", "");
  const std::time_t hour_ago = std::time(nullptr) - 3600;
  const utimbuf times{hour_ago, hour_ago};
  // Set before the snapshot and the status run, because the lock's age is reckoned from the file's
  // time.
  ASSERT_EQ(utime(tree.Host("DOORS/LORD/LOGNOW.TXX").c_str(), &times), 0);
  fs::remove(tree.Host(kModuleDir + "/MIREFEN.EXE"));
  const std::map<std::string, std::string> before = TreeSnapshot(tree.root());

  const Json status = RunJson(tree.root(), {"status"}, 0);
  // The byte 0x82 is é in code page 437, hence c3 a9 in UTF-8. The control byte 0x01 comes through
  // JSON unchanged, while the plain answer below shows it as a glyph.
  EXPECT_EQ(status["config"]["values"]["board"].text, "`!FEN\x01\xc3\xa9\"\\");
  EXPECT_EQ(status["config"]["values"]["visits_text"].text, "300");
  // The stored text is kept as it is, but the number is what fits a byte: 300 - 256 = 44.
  EXPECT_EQ(status["config"]["values"]["visits"].number, 44);
  EXPECT_EQ(status["players"]["records"].number, 4);
  EXPECT_EQ(status["players"]["leftover_bytes"].number, 50);
  EXPECT_TRUE(status["list"]["installed"].boolean);
  EXPECT_TRUE(status["list"]["name_line"].IsNull());
  // The one entry is kOtherList's own. The module's program line has no name line and is not
  // counted, though it is enough for "installed" to be true.
  EXPECT_EQ(status["list"]["entries"].number, 1);
  EXPECT_FALSE(status["mirefen_exe"]["present"].boolean);
  EXPECT_TRUE(status["mirecfg_exe"]["readable"].boolean);
  // Stops the test unless there is exactly one lock, since items[0] is read next.
  ASSERT_EQ(status["locks"].items.size(), 1u);
  EXPECT_EQ(status["locks"].items[0]["file"].text, "C:\\DOORS\\LORD\\LOGNOW.TXX");
  EXPECT_GE(status["locks"].items[0]["age_seconds"].number, 3600);
  // The upper bound leaves ten minutes for a slow run; an exact age would depend on how long the
  // test took to get here.
  EXPECT_LT(status["locks"].items[0]["age_seconds"].number, 3600 + 600);

  // The plain answer says the same in lines.
  const BatchResult plain = RunInSampleTree(tree.root(), "", {"status"});
  EXPECT_EQ(plain.status, 0);
  EXPECT_NE(plain.output.find("  Players:       4 whole records, 50 bytes left over\n"),
            std::string::npos)
      << plain.output;
  EXPECT_NE(plain.output.find("  Name line:     (none: the list ends)\n"), std::string::npos);
  // A control byte of a file reaches the terminal as the glyph the PC shows for it.
  EXPECT_NE(plain.output.find("  Board name:    `!FEN\xe2\x98\xba\xc3\xa9\"\\\n"),
            std::string::npos)
      << plain.output;
  for (char c : plain.output) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20);
  // The text compared ends before the age, which varies with the run.
  EXPECT_NE(plain.output.find("Lock file:       C:\\DOORS\\LORD\\LOGNOW.TXX, "), std::string::npos);
  EXPECT_EQ(TreeSnapshot(tree.root()), before);

  // A configuration that cannot be read is there, and its values are not known.
  fs::remove(tree.Host(kConfigFile));
  // A folder in the file's place exists but cannot be read as a file, which sets "present" and
  // "readable" apart. The list is null again, as in a tree with no configuration.
  tree.MakeDir(kConfigFile);
  const Json folder = RunJson(tree.root(), {"status"}, 0);
  EXPECT_TRUE(folder["config"]["present"].boolean);
  EXPECT_FALSE(folder["config"]["readable"].boolean);
  EXPECT_TRUE(folder["config"]["values"].IsNull());
  EXPECT_TRUE(folder["list"].IsNull());
}

// The module's name line as a pass of the list's lines gives it, its first 1,024 characters,
// where it is too long for the quicker look: a long name line, and a short one after it.
TEST(Commands, StatusGivesTheNameLineOfAnyLength) {
  TempTree tree;
  MakeSampleTree(tree.root(), {"--config"});
  // 1,502 characters with the two of the prefix, so the cut at 1,024 falls well inside the name.
  const std::string long_name = "`#" + std::string(1500, 'M');
  for (const std::string& name : {long_name, std::string("`#Mirefen")}) {
    SCOPED_TRACE(name.size());
    tree.WriteFile(kListFile,
                   kOtherList + Lines({testing_support::kModuleProgramLine, name, "B.EXE"}));
    const Json status = RunJson(tree.root(), {"status"}, 0);
    EXPECT_TRUE(status["list"]["installed"].boolean);
    // For the short name substr returns all 9 characters, so one expectation serves both passes.
    EXPECT_EQ(status["list"]["name_line"].text, name.substr(0, 1024));
    // One entry from kOtherList and the module's own make 2; "B.EXE" has no name line after it and
    // adds none.
    EXPECT_EQ(status["list"]["entries"].number, 2);
  }
}

}  // namespace
