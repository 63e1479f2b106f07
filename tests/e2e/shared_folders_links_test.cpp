// The built program in game folders that other Unix accounts share (see support/shared_tree.h:
// run as root, the tests make the accounts they need and run the program as them; elsewhere
// they are skipped).
//
// Links a node planted: a node's link at any name a flow writes never lets the program write,
// create or read a file elsewhere, every file it creates in the tree is created exclusively, and
// the sysop's own link to a list shared by two games is followed and kept.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/sample_tree.h"
#include "support/shared_tree.h"
#include "support/temp_tree.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Attributes;
using testing_support::BbsGid;
using testing_support::FlowTree;
using testing_support::kListFile;
using testing_support::kListWithEntry;
using testing_support::kListWithoutEntry;
using testing_support::kLordDir;
using testing_support::kModuleDir;
using testing_support::kNewsFile;
using testing_support::kNewsHeading;
using testing_support::kNodeAccount;
using testing_support::kPlayerFile;
using testing_support::kReportFile;
using testing_support::kSysopAccount;
using testing_support::Lines;
using testing_support::ReadHostFile;
using testing_support::RunShared;
using testing_support::SetAttributes;
using testing_support::SharedFlow;
using testing_support::SharedFlows;
using testing_support::SharedResult;
using testing_support::SharedRun;
using testing_support::SharedTree;
using testing_support::TempTree;
using testing_support::UidOf;
using testing_support::WithKeys;
using testing_support::WriteHostFile;

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Every flow with a node's link planted at each name it writes: a symbolic link to a file
// elsewhere, one to a name elsewhere that is not there yet, and a hard link to a file elsewhere.
// The file elsewhere stays as it was and nothing is made elsewhere. A link of either kind at a
// name the flow reads, writes or replaces ends it with run-time error 5 (a file of several names
// in a shared folder is never taken as the file it stands for); at a work name nothing is
// written through: a symbolic link at MIREFEN.DEL is refused, a file there is taken for one a
// stopped run left, and only its name goes.
TEST(SharedFolders, NoFlowWritesThroughANodesLink) {
  REQUIRE_ACCOUNTS();
  const uid_t node = UidOf(kNodeAccount);
  enum class Kind { kSymlink, kDangling, kHardLink };
  for (const SharedFlow& flow : SharedFlows()) {
    std::vector<std::string> names = flow.replaced;
    names.insert(names.end(), flow.appended.begin(), flow.appended.end());
    names.insert(names.end(), flow.work.begin(), flow.work.end());
    for (const std::string& name : names) {
      for (Kind kind : {Kind::kSymlink, Kind::kDangling, Kind::kHardLink}) {
        FlowTree shared(flow);
        const bool there = fs::exists(shared.Host(name));
        // A hard link where the flow expects no file would change the flow, not test it.
        if (kind == Kind::kHardLink && !there && !Contains(flow.work, name)) continue;
        SCOPED_TRACE(std::string(flow.name) + " " + name + " " +
                     (kind == Kind::kSymlink    ? "symlink"
                      : kind == Kind::kDangling ? "dangling symlink"
                                                : "hard link"));
        TempTree elsewhere;
        chmod(elsewhere.root().c_str(), 0755);
        const std::string victim = elsewhere.Host("victim");
        // A comment line: read through a hard link as a list, it is a list without entries.
        WriteHostFile(victim, "; the sysop's own file\r\n");
        const std::string victim_attributes = Attributes(victim);
        const std::string planted = shared.Host(name);
        fs::remove(planted);
        if (kind == Kind::kHardLink) {
          ASSERT_EQ(link(victim.c_str(), planted.c_str()), 0);
        } else {
          fs::create_symlink(kind == Kind::kSymlink ? victim : elsewhere.Host("made"), planted);
          ASSERT_EQ(lchown(planted.c_str(), node, BbsGid()), 0);
        }
        const SharedResult result = RunShared(shared, WithKeys(flow.keys));
        const bool refused = !Contains(flow.work, name) ||
                             (kind != Kind::kHardLink && name.ends_with("MIREFEN.DEL"));
        EXPECT_EQ(result.status, refused ? 5 : 0) << result.errors;
        if (refused) {
          EXPECT_NE(result.errors.find("Runtime error 5 at "), std::string::npos);
        }
        EXPECT_EQ(ReadHostFile(victim), "; the sysop's own file\r\n");
        EXPECT_EQ(Attributes(victim), victim_attributes);
        EXPECT_EQ(elsewhere.Names(""), std::vector<std::string>{"victim"});
        if (refused) continue;
        for (const std::string& file : flow.replaced) {
          struct stat info;
          ASSERT_EQ(lstat(shared.Host(file).c_str(), &info), 0) << file;
          EXPECT_TRUE(S_ISREG(info.st_mode)) << file;
          EXPECT_EQ(info.st_nlink, 1u) << file;
        }
      }
    }
  }
}

// Every file that a clean run of each flow creates in the tree is created exclusively: strace
// shows O_EXCL with every O_CREAT there, and no creat(), and every work file made 0600.
TEST(SharedFolders, EveryCreateInTheTreeIsExclusive) {
  REQUIRE_ACCOUNTS();
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is missing";
  for (const SharedFlow& flow : SharedFlows()) {
    SCOPED_TRACE(flow.name);
    FlowTree shared(flow);
    TempTree scratch;
    const std::string log = scratch.Host("trace");
    SharedRun run = WithKeys(flow.keys);
    // Descriptors shown as their paths: names are opened relative to their folders.
    run.prefix = {"strace", "-f", "-qq", "-y", "-e", "trace=open,openat,openat2,creat", "-o", log};
    const SharedResult result = RunShared(shared, run);
    EXPECT_EQ(result.status, 0) << result.errors;
    std::istringstream lines(ReadHostFile(log));
    int creates = 0;
    for (std::string line; std::getline(lines, line);) {
      if (line.find(shared.tree.root()) == std::string::npos) continue;
      EXPECT_EQ(line.find("creat("), std::string::npos) << line;
      if (line.find("O_CREAT") == std::string::npos) continue;
      ++creates;
      EXPECT_NE(line.find("O_EXCL"), std::string::npos) << line;
      // No one else can read a work file on the way.
      if (line.find(".mirecfg-new") != std::string::npos) {
        EXPECT_NE(line.find(", 0600)"), std::string::npos) << line;
      }
    }
    EXPECT_GT(creates, 0);
  }
}

// A node's link is not followed, to read either: a player database linked to a file only root
// may read, or an OUT file linked to one, end the run with run-time error 5, the link and its
// owner named, and nothing of that file shown or written. The sysop's own link to a list shared
// by two games is followed and kept: Install appends to the shared list, Un-Install takes the
// entry out of it, and the link stays a link.
TEST(SharedFolders, ANodesLinkIsRefusedAndTheSysopsOwnIsFollowedAndKept) {
  REQUIRE_ACCOUNTS();
  const uid_t node = UidOf(kNodeAccount);
  const std::string secret = "root's secret line\r\n";
  struct Case {
    std::string name;
    const char* keys;
    std::string error;
  };
  const Case cases[] = {
      {kPlayerFile, "xrxxx",
       "Runtime error 5 at FileExists C:\\DOORS\\LORD\\MIREFEN\\MirePlay.dat.\n"},
      {kLordDir + "/OUT.5", "xuxq", "Runtime error 5 at FileExists C:\\DOORS\\LORD\\OUT.5.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharedTree shared;
    WriteHostFile(shared.Host(kListFile), kListWithEntry);
    TempTree elsewhere;
    const std::string hidden = elsewhere.Host("shadow");
    WriteHostFile(hidden, secret);
    chmod(hidden.c_str(), 0600);
    fs::remove(shared.Host(c.name));
    fs::create_symlink(hidden, shared.Host(c.name));
    ASSERT_EQ(lchown(shared.Host(c.name).c_str(), node, BbsGid()), 0);
    const SharedResult result = RunShared(shared, WithKeys(c.keys));
    EXPECT_EQ(result.status, 5);
    EXPECT_EQ(result.errors, c.error + "MIRECFG.EXE: " + shared.Host(c.name) +
                                 " is a symbolic link of " + kNodeAccount + " (uid " +
                                 std::to_string(node) +
                                 ") in a folder that others may write; it is not followed.\n");
    EXPECT_EQ(result.output.find("secret"), std::string::npos);
    EXPECT_FALSE(fs::exists(shared.Host(kReportFile)));
  }

  for (const std::optional<std::string>& runner : {std::optional<std::string>(), {kSysopAccount}}) {
    SCOPED_TRACE(runner.value_or("root"));
    SharedTree shared;
    TempTree lists;
    chmod(lists.root().c_str(), 0755);
    const std::string shared_list = lists.Host("games/3RDPARTY.DAT");
    WriteHostFile(shared_list, kListWithoutEntry);
    SetAttributes(lists.Host("games"), 0775, 0, BbsGid());
    SetAttributes(shared_list, 0664, 0, BbsGid());
    WriteHostFile(shared.Host(kNewsFile), kNewsHeading);
    SetAttributes(shared.Host(kNewsFile), 0664, 0, BbsGid());
    const std::string link = shared.Host(kListFile);
    fs::create_symlink(shared_list, link);
    if (runner) {
      ASSERT_EQ(lchown(link.c_str(), UidOf(kSysopAccount), BbsGid()), 0);
    }

    SharedResult result = RunShared(shared, WithKeys("xIy\rxq", runner));
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(ReadHostFile(shared_list), kListWithoutEntry + Lines(testing_support::kModuleEntry));
    result = RunShared(shared, WithKeys("xuxq", runner));
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(ReadHostFile(shared_list), kListWithoutEntry);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), shared_list);
    EXPECT_EQ(Attributes(shared_list),
              Attributes(0664, runner ? UidOf(kSysopAccount) : 0, BbsGid()));
    EXPECT_EQ(lists.Names("games"), std::vector<std::string>{"3RDPARTY.DAT"});
  }
}

}  // namespace
