// Many commands at once on one game, as cron jobs and playbooks start them: each answer tells
// what its own run did, exactly one run makes each change, no run ends with an error from the
// contention alone, and the files end whole with no lock or work file left. The checks hold over
// all runs whatever order they took the locks in; nothing here depends on timing.
#include <gtest/gtest.h>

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

using testing_support::BatchResult;
using testing_support::Json;
using testing_support::kCreatedListLines;
using testing_support::kListFile;
using testing_support::kLordDir;
using testing_support::kModuleEntryWithoutVersion;
using testing_support::Lines;
using testing_support::MakeSampleTree;
using testing_support::RunInSampleTree;
using testing_support::TempTree;

constexpr int kRunsAtOnce = 20;

struct RunAnswer {
  int status = -1;
  std::string result;
  bool changed = false;
  bool installed_before = false;
  std::string errors;
};

// Starts every command line at once and waits for them all.
std::vector<RunAnswer> RunAtOnce(const std::string& root,
                                 const std::vector<std::vector<std::string>>& commands) {
  std::vector<testing_support::BatchRun> runs;
  for (std::vector<std::string> args : commands) {
    args.push_back("--json");
    runs.push_back(testing_support::SampleTreeRun(root, "", std::move(args)));
  }
  const std::vector<BatchResult> results = testing_support::RunBatches(runs);
  std::vector<RunAnswer> answers(results.size());
  for (std::size_t i = 0; i < results.size(); ++i) {
    RunAnswer& answer = answers[i];
    answer.status = results[i].status;
    answer.errors = results[i].errors;
    try {
      const Json json = testing_support::ParseJson(results[i].output);
      answer.result = json["result"].text;
      answer.changed = json["changed"].boolean;
      answer.installed_before = json["installed_before"].boolean;
    } catch (const std::exception& error) {
      answer.result = std::string("unreadable answer: ") + error.what() + "\n" + results[i].output;
    }
  }
  return answers;
}

std::map<std::string, int> CountResults(const std::vector<RunAnswer>& answers) {
  std::map<std::string, int> counts;
  for (const RunAnswer& answer : answers) ++counts[answer.result];
  return counts;
}

// Every run ended well; a run that made the change its result names says it changed a file, and
// where the list is there from the start no other run does.
void ExpectAllEndedWell(const std::vector<RunAnswer>& answers, bool list_there) {
  for (const RunAnswer& answer : answers) {
    EXPECT_EQ(answer.status, 0) << answer.result << "\n" << answer.errors;
    EXPECT_EQ(answer.errors, "");
    const bool made_change = answer.result == "installed" || answer.result == "uninstalled";
    if (made_change || list_there) {
      EXPECT_EQ(answer.changed, made_change) << answer.result;
    }
  }
}

// No lock or work file is left beside the list.
void ExpectNoLeftovers(const TempTree& tree) {
  for (const std::string& name : tree.Names(kLordDir)) {
    EXPECT_NE(name, "3RDPARTY.DAX");
    EXPECT_NE(name, "MIREFEN.DEX");
    EXPECT_EQ(name.find("mirecfg-new"), std::string::npos) << name;
    EXPECT_NE(name, "MIREFEN.DEL");
  }
}

std::vector<std::vector<std::string>> Times(int count, const std::vector<std::string>& command) {
  return std::vector<std::vector<std::string>>(static_cast<std::size_t>(count), command);
}

TEST(CommandsAtOnce, InstallsOnAGameWithoutAListMakeOneListAndOneEntry) {
  TempTree tree;
  MakeSampleTree(tree.root(), {"--config"});
  std::filesystem::remove(tree.Host(kListFile));
  const std::vector<RunAnswer> answers = RunAtOnce(tree.root(), Times(kRunsAtOnce, {"install"}));
  // One run made the list, and it or another wrote the entry.
  ExpectAllEndedWell(answers, false);
  int changed = 0;
  for (const RunAnswer& answer : answers) changed += answer.changed ? 1 : 0;
  EXPECT_GE(changed, 1);
  EXPECT_LE(changed, 2);
  EXPECT_EQ(CountResults(answers),
            (std::map<std::string, int>{{"already-installed", kRunsAtOnce - 1}, {"installed", 1}}));
  std::vector<std::string> list = kCreatedListLines;
  list.insert(list.end(), kModuleEntryWithoutVersion.begin(), kModuleEntryWithoutVersion.end());
  EXPECT_EQ(tree.ReadFile(kListFile), Lines(list));
  ExpectNoLeftovers(tree);
}

TEST(CommandsAtOnce, UninstallsRemoveTheEntryOnceAndTellWhoDid) {
  TempTree tree;
  MakeSampleTree(tree.root(), {"--config"});
  tree.WriteFile(kListFile, Lines(testing_support::kArenaList) +
                                Lines(testing_support::kModuleEntry) +
                                Lines(testing_support::kTavernEntry));
  const std::vector<RunAnswer> answers = RunAtOnce(tree.root(), Times(kRunsAtOnce, {"uninstall"}));
  ExpectAllEndedWell(answers, true);
  EXPECT_EQ(CountResults(answers),
            (std::map<std::string, int>{{"not-installed", kRunsAtOnce - 1}, {"uninstalled", 1}}));
  for (const RunAnswer& answer : answers)
    EXPECT_EQ(answer.installed_before, answer.result == "uninstalled");
  EXPECT_EQ(tree.ReadFile(kListFile),
            Lines(testing_support::kArenaList) + Lines(testing_support::kTavernEntry));
  ExpectNoLeftovers(tree);
}

// Installs and uninstalls in a mix: the changes alternate, so the installs that wrote the entry
// and the uninstalls that took it out differ by the one entry the list holds at the end, or by
// none.
TEST(CommandsAtOnce, InstallsAndUninstallsInAMixAgreeWithTheListLeft) {
  TempTree tree;
  MakeSampleTree(tree.root(), {"--config"});
  tree.WriteFile(kListFile, Lines(testing_support::kArenaList));
  std::vector<std::vector<std::string>> commands;
  for (int i = 0; i < kRunsAtOnce / 2; ++i) {
    commands.push_back({"install"});
    commands.push_back({"uninstall"});
  }
  const std::vector<RunAnswer> answers = RunAtOnce(tree.root(), commands);
  ExpectAllEndedWell(answers, true);
  std::map<std::string, int> counts = CountResults(answers);
  EXPECT_EQ(counts["installed"] + counts["already-installed"], kRunsAtOnce / 2);
  EXPECT_EQ(counts["uninstalled"] + counts["not-installed"], kRunsAtOnce / 2);
  const std::string list = tree.ReadFile(kListFile);
  const std::string without = Lines(testing_support::kArenaList);
  ASSERT_TRUE(list == without || list == without + Lines(kModuleEntryWithoutVersion)) << list;
  const int entries_left = list == without ? 0 : 1;
  EXPECT_EQ(counts["installed"] - counts["uninstalled"], entries_left);
  for (const RunAnswer& answer : answers) {
    if (answer.result == "uninstalled" || answer.result == "not-installed") {
      EXPECT_EQ(answer.installed_before, answer.result == "uninstalled");
    }
  }
  ExpectNoLeftovers(tree);
}

}  // namespace
