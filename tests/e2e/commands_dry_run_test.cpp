// A dry run of configure, install and uninstall: the answer the same command would give, with
// "changed" as that run would set it, and not one file, lock or work file made, changed or
// removed in the game's tree while it runs.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "e2e/commands_test_support.h"
#include "support/json_reader.h"
#include "support/sample_tree.h"
#include "support/temp_tree.h"

namespace {

namespace fs = std::filesystem;
using commands_test::kOtherConfig;
using commands_test::kOtherList;
using commands_test::RunJson;
using testing_support::Json;
using testing_support::kConfigFile;
using testing_support::kListFile;
using testing_support::kModuleEntryWithoutVersion;
using testing_support::Lines;
using testing_support::MakeSampleTree;
using testing_support::TempTree;
using testing_support::TreeSnapshot;

// Watches every folder of a tree for a file made, written, renamed or removed in it.
class TreeWatch {
 public:
  // The descriptor is non-blocking so that Changes() can empty the queue and stop instead of
  // waiting for an event that may not come. Watches start here, so the tree must be set up before
  // this object is made.
  explicit TreeWatch(const std::string& root) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    // Opening and reading are not in the mask: a dry run may read any file, and only changes
    // count.
    constexpr std::uint32_t kChanges = IN_CREATE | IN_DELETE | IN_MODIFY | IN_MOVED_FROM |
                                       IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE_SELF;
    Watch(root, kChanges);
    // An inotify watch covers one folder and not those below it, so each folder gets its own. A
    // folder made later has no watch, but its making is reported by its parent's.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
      if (entry.is_directory() && !entry.is_symlink()) Watch(entry.path().string(), kChanges);
  }
  // Closing the descriptor also drops all its watches.
  ~TreeWatch() { close(fd_); }
  // A copy would share the descriptor and close it a second time.
  TreeWatch(const TreeWatch&) = delete;
  TreeWatch& operator=(const TreeWatch&) = delete;

  // The names of the files changed since the watch began, each with what was done.
  std::vector<std::string> Changes() const {
    std::vector<std::string> changes;
    // The buffer is aligned for inotify_event because the bytes are read in place through a cast
    // pointer. It must hold at least one whole event with its name, or read() fails.
    alignas(inotify_event) char buffer[16384];
    for (;;) {
      const ssize_t length = read(fd_, buffer, sizeof buffer);
      // An empty queue makes read() return -1 (EAGAIN), which is the normal way out of the loop.
      if (length <= 0) break;
      for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        // An event about the watched folder itself carries no name, and its len is 0.
        const std::string name = event->len > 0 ? event->name : "";
        changes.push_back(folders_.at(event->wd) + "/" + name + " (mask " +
                          std::to_string(event->mask) + ")");
        // Events vary in size, and len counts the name with its padding: "3RDPARTY.DAX" takes 13
        // bytes with its null, padded to 16, so the next event starts 16 + 16 = 32 bytes on.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return changes;
  }

 private:
  void Watch(const std::string& folder, std::uint32_t mask) {
    const int wd = inotify_add_watch(fd_, folder.c_str(), mask);
    EXPECT_GE(wd, 0) << folder;
    // Events name only the watch descriptor, so the folder is kept under it for Changes() to look
    // up.
    folders_[wd] = folder;
  }

  int fd_;
  std::map<int, std::string> folders_;
};

// One starting tree and one command, given without --dry-run; the exit status, result and
// "changed" are expected of the dry run, and the real run must agree. An empty tree_options leaves
// the sample tree without a configuration.
struct DryRunCase {
  const char* name;
  std::vector<std::string> tree_options;
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> removed;
  std::vector<std::string> command;
  int exit_status;
  const char* result;
  bool changed;
};

const std::string kInstalledList =
    Lines({";LORD's add-ons", kModuleEntryWithoutVersion[0], kModuleEntryWithoutVersion[1]});
// A list whose last entry has no name line.
const std::string kListLackingName = Lines({";LORD's add-ons", "C:\\DOORS\\LORD\\DRAGON.EXE *"});
const std::string kOtherGame = "DOORS/OTHER/MIREFEN.CFG";

// The exit status and "changed" are separate matters: ConfigureAMissingLordFolder ends with 10 and
// still saves, while UninstallWhenNotInstalled ends with 0 and changes nothing.
const std::vector<DryRunCase> kDryRunCases = {
    {"InstallWithoutAList", {"--config"}, {}, {kListFile}, {"install"}, 0, "installed", true},
    {"InstallWithAnnouncement",
     {"--config"},
     {{kListFile, kOtherList}},
     {},
     {"install", "--announce", "--version-data"},
     0,
     "installed",
     true},
    {"InstallWhenInstalled",
     {"--config"},
     {{kListFile, kInstalledList}},
     {},
     {"install", "--announce"},
     0,
     "already-installed",
     false},
    {"InstallIntoAListLackingAName",
     {"--config"},
     {{kListFile, kListLackingName}},
     {},
     {"install"},
     10,
     "not-installed",
     false},
    {"InstallNotConfigured", {}, {}, {}, {"install"}, 10, "not-configured", false},
    {"UninstallWhenInstalled",
     {"--config"},
     {{kListFile, kInstalledList}},
     {},
     {"uninstall"},
     0,
     "uninstalled",
     true},
    {"UninstallWhenNotInstalled",
     {"--config"},
     {{kListFile, kOtherList}},
     {},
     {"uninstall"},
     0,
     "not-installed",
     false},
    {"UninstallWithoutAList",
     {"--config"},
     {},
     {kListFile},
     {"uninstall"},
     0,
     "not-installed",
     false},
    {"ConfigureTheSameValues",
     {"--config"},
     {},
     {},
     {"configure", "--board", "my bbs", "--visits", "3"},
     0,
     "unchanged",
     false},
    {"ConfigureNewValues",
     {"--config"},
     {},
     {},
     {"configure", "--board", "Fen BBS", "--visits", "9", "--sysop-name", ""},
     0,
     "saved",
     true},
    {"ConfigureAMissingLordFolder",
     {"--config"},
     {},
     {},
     {"configure", "--lord-dir", "C:\\DOORS\\LRD"},
     10,
     "saved-programs-missing",
     true},
    {"ConfigureByCopying",
     {},
     {{kOtherGame, kOtherConfig}},
     {},
     {"configure", "--copy-from", "c:\\doors\\other"},
     10,
     "saved-programs-missing",
     true},
    {"ConfigureByCopyingIntoThisFolder",
     {},
     {{kOtherGame, Lines({"C:\\DOORS\\LORD\\", "OTHER BBS", "C:\\DOORS\\LORD\\MIREFEN\\", "HAWK",
                          "SOMEONE ELSE", "7"})}},
     {},
     {"configure", "--copy-from", "C:\\DOORS\\OTHER\\"},
     0,
     "saved",
     true},
    {"ConfigureByCopyingNothing",
     {},
     {},
     {},
     {"configure", "--copy-from", "C:\\DOORS\\NONE"},
     10,
     "not-copied",
     false},
    {"ConfigureAFirstRun",
     {},
     {},
     {},
     {"configure", "--board", "Fen BBS", "--sysop-handle", "Owl", "--sysop-name", "Sy"},
     0,
     "saved",
     true},
};

class CommandsDryRun : public testing::TestWithParam<DryRunCase> {
 protected:
  // A tree as the case has it.
  static void Prepare(TempTree& tree, const DryRunCase& c) {
    MakeSampleTree(tree.root(), c.tree_options);
    // The case's files go in after the sample tree, replacing any of the same name, and removals
    // come last, so a case can take away a file the sample tree has.
    for (const auto& [name, bytes] : c.files) tree.WriteFile(name, bytes);
    for (const std::string& name : c.removed) fs::remove(tree.Host(name));
  }
};

// The members an answer and its dry run share, as text.
std::map<std::string, std::string> SharedMembers(const Json& answer) {
  // "dry_run" is left out because it must differ between the two answers. Flattening to text lets
  // one map comparison show every differing member at once.
  std::map<std::string, std::string> members;
  for (const char* key : {"result", "exit_status", "changed", "installed", "announced",
                          "installed_before", "path", "configured", "config_file"}) {
    const Json& member = answer[key];
    switch (member.kind) {
      case Json::Kind::kBool:
        members[key] = member.boolean ? "true" : "false";
        break;
      case Json::Kind::kNumber:
        members[key] = std::to_string(member.number);
        break;
      case Json::Kind::kString:
        members[key] = member.text;
        break;
      default:
        // Any other kind, such as null, becomes "-", so a member with a value in one answer and
        // none in the other still shows as a difference.
        members[key] = "-";
    }
  }
  return members;
}

TEST_P(CommandsDryRun, AnswersAsTheRunWouldAndTouchesNothing) {
  const DryRunCase& c = GetParam();
  TempTree dry_tree;
  Prepare(dry_tree, c);
  const std::map<std::string, std::string> before = TreeSnapshot(dry_tree.root());

  std::vector<std::string> dry_command = c.command;
  dry_command.push_back("--dry-run");
  Json dry;
  std::vector<std::string> changes;
  {
    // The watch begins after Prepare(), whose own writes would otherwise be reported.
    const TreeWatch watch(dry_tree.root());
    dry = RunJson(dry_tree.root(), dry_command, c.exit_status);
    changes = watch.Changes();
  }
  // The watch and the snapshot complement each other: a lock file made and removed again leaves
  // the snapshot equal but shows up as events.
  EXPECT_EQ(changes, std::vector<std::string>());
  EXPECT_EQ(TreeSnapshot(dry_tree.root()), before);
  EXPECT_EQ(dry["result"].text, c.result);
  EXPECT_EQ(dry["changed"].boolean, c.changed);
  EXPECT_TRUE(dry["dry_run"].boolean);
  // The kind is asserted first, so that the check for lines works on an array.
  ASSERT_EQ(dry["lines"].kind, Json::Kind::kArray);
  EXPECT_FALSE(dry["lines"].items.empty());

  // The same command run for real in a tree of its own answers the same.
  TempTree real_tree;
  Prepare(real_tree, c);
  const Json real = RunJson(real_tree.root(), c.command, c.exit_status);
  EXPECT_FALSE(real["dry_run"].boolean);
  EXPECT_EQ(SharedMembers(dry), SharedMembers(real));
  // (A copy may write a file again as it was: then only "changed" tells.)
  if (!c.changed) {
    // The snapshot came from the dry tree, but Prepare() gave both trees the same start, so it
    // serves for the real one too.
    EXPECT_EQ(TreeSnapshot(real_tree.root()), before);
  }
  // A first run's A finds the LORD folder only when it runs: the values it would find are not
  // known beforehand.
  if (std::string(c.result) != "not-copied" && c.command.size() > 0 &&
      c.command[0] == "configure" && !(c.tree_options.empty() && c.files.empty())) {
    // Left out are the case that copies nothing and ConfigureAFirstRun, the configure cases with
    // neither tree options nor files. ConfigureByCopying has no options either, but its file
    // brings it in.
    for (const char* key : {"lord_dir", "board", "module_dir", "sysop_handle", "sysop_name",
                            "visits_text", "visits"}) {
      EXPECT_EQ(dry["values"][key].text, real["values"][key].text) << key;
      // Text and number are both compared, so the loop need not know which kind a member has.
      EXPECT_EQ(dry["values"][key].number, real["values"][key].number) << key;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandsDryRun, testing::ValuesIn(kDryRunCases),
                         [](const testing::TestParamInfo<DryRunCase>& info) {
                           // The name becomes part of the test's name, so each case needs a unique
                           // one of letters and digits.
                           return std::string(info.param.name);
                         });

// -n is --dry-run; report and status have no dry run (they change nothing worth asking about, or
// nothing at all).
TEST(CommandsDryRunOptions, AreTakenWhereTheyMeanSomething) {
  TempTree tree;
  MakeSampleTree(tree.root(), {"--config"});
  const std::map<std::string, std::string> before = TreeSnapshot(tree.root());
  EXPECT_TRUE(RunJson(tree.root(), {"install", "-n"}, 0)["dry_run"].boolean);
  EXPECT_EQ(RunJson(tree.root(), {"report", "--dry-run"}, 1)["result"].text, "refused");
  EXPECT_EQ(RunJson(tree.root(), {"status", "-n"}, 1)["result"].text, "refused");
  // Both spellings in one command are refused, although either alone is taken.
  EXPECT_EQ(RunJson(tree.root(), {"uninstall", "-n", "--dry-run"}, 1)["result"].text, "refused");
  // One tree serves all four commands, so this single comparison covers the accepted dry run and
  // the three refusals together.
  EXPECT_EQ(TreeSnapshot(tree.root()), before);
}

}  // namespace
