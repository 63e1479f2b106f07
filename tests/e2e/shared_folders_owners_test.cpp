// The built program in game folders that other Unix accounts share (see support/shared_tree.h:
// run as root, the tests make the accounts they need and run the program as them; elsewhere
// they are skipped).
//
// Owners and modes: a file replaced keeps its owner, group and mode as far as the runner may set
// them, and a file the runner may not write is left alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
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
using testing_support::kConfigFile;
using testing_support::kListFile;
using testing_support::kListWithEntry;
using testing_support::kListWithoutEntry;
using testing_support::kLordDir;
using testing_support::kModuleDir;
using testing_support::kNodeAccount;
using testing_support::kReportFile;
using testing_support::kSysopAccount;
using testing_support::ReadHostFile;
using testing_support::RunShared;
using testing_support::SetAttributes;
using testing_support::SharedFlow;
using testing_support::SharedFlows;
using testing_support::SharedResult;
using testing_support::SharedTree;
using testing_support::TempTree;
using testing_support::UidOf;
using testing_support::WithKeys;
using testing_support::WriteHostFile;

// A file replaced keeps its mode and, as far as the runner may set them, its owner and group:
// root keeps both, a member of the group keeps the group. A set-user-ID bit goes with an owner
// that could not be kept, never to the new one. A new file in the set-group-ID folder gets the
// folder's group and the umask's mode.
TEST(SharedFolders, ModesOwnersAndGroupsAreKept) {
  REQUIRE_ACCOUNTS();
  const uid_t node = UidOf(kNodeAccount);
  const uid_t sysop = UidOf(kSysopAccount);
  const gid_t bbs = BbsGid();
  struct Case {
    const char* flow;
    std::optional<std::string> runner;
    mode_t mode;
    uid_t owner;
    gid_t group;
    std::string after;  // the attributes after the run
  };
  const std::string list = kListFile;
  const std::string config = kConfigFile;
  const std::string report = kModuleDir + "/MF-Usage.txt";
  const Case cases[] = {
      {"uninstall", std::nullopt, 0640, node, bbs, Attributes(0640, node, bbs)},
      {"editor_save", std::nullopt, 0600, 0, 0, Attributes(0600, 0, 0)},
      {"reports", std::nullopt, 06664, node, bbs, Attributes(06664, node, bbs)},
      {"uninstall", kSysopAccount, 0664, node, bbs, Attributes(0664, sysop, bbs)},
      // A configuration is its owner's alone to write, or it is not followed (see
      // shared_folders_trust_test.cpp); the set-group-ID bit goes with a group not kept.
      {"editor_save", kSysopAccount, 02644, sysop, 0, Attributes(0644, sysop, bbs)},
      {"reports", kSysopAccount, 06664, node, bbs, Attributes(02664, sysop, bbs)},
      {"reports", kSysopAccount, 0666, node, 0, Attributes(0666, sysop, bbs)},
  };
  for (const Case& c : cases) {
    const SharedFlow& flow =
        *std::find_if(SharedFlows().begin(), SharedFlows().end(),
                      [&](const SharedFlow& f) { return std::string(f.name) == c.flow; });
    const std::string file = flow.replaced.front();
    SCOPED_TRACE(std::string(c.flow) + " by " + c.runner.value_or("root") + " of " +
                 Attributes(c.mode, c.owner, c.group));
    FlowTree shared(flow);
    // The sysop's account must be able to write what the flow writes, as on a BBS; the
    // configuration only its owner may write.
    for (const std::string& name : {list, config, report}) {
      if (fs::exists(shared.Host(name)))
        SetAttributes(shared.Host(name), name == config ? 0644 : 0664, 0, bbs);
    }
    SetAttributes(shared.Host(file), c.mode, c.owner, c.group);
    const SharedResult result = RunShared(shared, WithKeys(flow.keys, c.runner));
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(Attributes(shared.Host(file)), c.after);
  }
  // Made new by the sysop: the folder's group, 0666 less the umask 022.
  FlowTree shared(SharedFlows().back());
  fs::remove(shared.Host(report));
  const SharedResult result = RunShared(shared, WithKeys(SharedFlows().back().keys, kSysopAccount));
  ASSERT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(Attributes(shared.Host(kReportFile)), Attributes(0644, sysop, bbs));
}

// A list the runner may not write (another account's, 0644, in a group-writable folder) is
// neither replaced nor appended to: run-time error 5, and the list stays as it is.
TEST(SharedFolders, AListTheRunnerMayNotWriteIsLeftAlone) {
  REQUIRE_ACCOUNTS();
  const uid_t node = UidOf(kNodeAccount);
  struct Case {
    const char* keys;
    std::string list;
    std::string error;
    std::vector<std::string> names;  // in LORD's folder after the run: the locks stay
  };
  const Case cases[] = {
      {"xuxq",
       kListWithEntry,
       "Runtime error 5 at UninstallIgm C:\\DOORS\\LORD\\MIREFEN.DEL.\n",
       {"3RDPARTY.DAT", "3RDPARTY.DAX", "LORD.EXE", "MIREFEN", "MIREFEN.DEX"}},
      {"xIy\rxq",
       kListWithoutEntry,
       "Runtime error 5 at InstallIgm C:\\DOORS\\LORD\\3RDPARTY.DAT.\n",
       {"3RDPARTY.DAT", "3RDPARTY.DAX", "LORD.EXE", "MIREFEN"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    SharedTree shared;
    const std::string list = shared.Host(kListFile);
    WriteHostFile(list, c.list);
    SetAttributes(list, 0644, node, BbsGid());
    const SharedResult result = RunShared(shared, WithKeys(c.keys, kSysopAccount));
    EXPECT_EQ(result.status, 5);
    // The DOS line, then the host's: the list the runner may not write, the runner, the list's
    // owner and mode.
    const std::string host = c.error + "MIRECFG.EXE: on this host " + list +
                             ": Permission denied; the program runs as " + kSysopAccount +
                             " (uid " + std::to_string(UidOf(kSysopAccount)) + ", groups ";
    EXPECT_EQ(result.errors.substr(0, host.size()), host) << result.errors;
    EXPECT_NE(result.errors.find("; the file " + list + " belongs to " + kNodeAccount + " (uid " +
                                 std::to_string(node) + ") and group "),
              std::string::npos)
        << result.errors;
    EXPECT_NE(result.errors.find(", mode -rw-r--r--; the folder " + shared.Host(kLordDir) +
                                 " belongs to "),
              std::string::npos)
        << result.errors;
    EXPECT_EQ(ReadHostFile(list), c.list);
    EXPECT_EQ(Attributes(list), Attributes(0644, node, BbsGid()));
    EXPECT_EQ(shared.Names(kLordDir), c.names);
  }
}

}  // namespace
