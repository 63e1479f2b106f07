// Nodes on other machines: the game's folders served by an sshd of the test's own and mounted
// with sshfs, the program running on the mount (the client's side) and peers on the folder itself
// (the server's side). Every writing flow ends on the mount byte for byte as on the local disk,
// and the lock files hold both ways: a lock held on the server's side is waited for through the
// mount and taken as soon as it is let go, and the program's lock through the mount is waited
// for on the server's side; with sshfs's defaults and with its caches off.
//
// Where FUSE, sshfs or sshd is missing each test is skipped with the reason; with
// MIRECFG_REQUIRE_SSHFS set (CI sets it) it fails instead.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/batch_run.h"
#include "support/node_process.h"
#include "support/sample_tree.h"
#include "support/sshfs_mount.h"
#include "support/temp_tree.h"
#include "support/writing_flows.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
using testing_support::kArenaList;
using testing_support::kListFile;
using testing_support::kLordDir;
using testing_support::kModuleEntry;
using testing_support::kNextPage;
using testing_support::kPeerEntry;
using testing_support::kReportFile;
using testing_support::kReportLockFile;
using testing_support::kVersionQuestion;
using testing_support::Lines;
using testing_support::NodeProcess;
using testing_support::SecondsSince;
using testing_support::SshfsMount;
using testing_support::StartLockPeer;

// sshfs's mount options: its defaults, and every cache of names and attributes off. With the
// defaults the client may answer a file's size from its caches for a while after a node on the
// server's side changed it, so a read just after the node let go of its lock can find the file as
// it was; only with the caches off is every read the server's file as it is now.
struct MountCase {
  const char* name;
  std::vector<std::string> options;
  bool reads_are_fresh;
};
const std::vector<MountCase> kMounts = {
    {"defaults", {}, false},
    {"caches_off",
     {"dir_cache=no", "attr_timeout=0", "entry_timeout=0", "negative_timeout=0"},
     true},
};

// A tree on the server's side (`served`) and the same tree seen through the mount (`client`).
class ThroughSshfs : public ::testing::Test {
 protected:
  void Mount(const std::vector<std::string>& options) {
    if (const std::string why = testing_support::WhySshfsCannotRun(); !why.empty())
      return Unavailable(why);
    fs::create_directories(served());
    fs::create_directories(client());
    mount_ = std::make_unique<SshfsMount>(served(), client(), options);
    if (!mount_->unavailable().empty()) Unavailable(mount_->unavailable());
  }

  void TearDown() override { mount_.reset(); }

  // The test is skipped with the reason, or fails where the mount must be made.
  static void Unavailable(const std::string& why) {
    if (std::getenv("MIRECFG_REQUIRE_SSHFS")) FAIL() << "sshfs cannot mount: " << why;
    GTEST_SKIP() << "sshfs cannot mount here: " << why;
  }

  std::string served() const { return tree.Host("served"); }
  std::string client() const { return tree.Host("client"); }

  // The program started on the client's side and past its start-up summary, at the main menu.
  std::unique_ptr<NodeProcess> ProgramAtMenu() {
    auto program = std::make_unique<NodeProcess>(testing_support::SampleTreeNode(client()));
    testing_support::ToMainMenu(*program);
    return program;
  }

  testing_support::TempTree tree;
  std::unique_ptr<SshfsMount> mount_;  // after the tree, so that it is unmounted first
};

class FlowThroughSshfs : public ThroughSshfs,
                         public ::testing::WithParamInterface<testing_support::WritingFlow> {};

// The flow on the local disk and on the mount, from the same tree: the same screens, the same
// exit status, and every file of the tree byte for byte the same, with no other name left.
TEST_P(FlowThroughSshfs, EndsAsOnTheLocalDisk) {
  const testing_support::WritingFlow& flow = GetParam();
  Mount({});
  if (IsSkipped() || HasFatalFailure()) return;
  const std::string local = tree.Host("local");
  testing_support::MakeFlowTree(flow, local);
  testing_support::MakeFlowTree(flow, served());
  ASSERT_EQ(testing_support::TreeContents(local), testing_support::TreeContents(client()));

  const testing_support::BatchResult on_disk = testing_support::RunInSampleTree(local, flow.keys);
  const testing_support::BatchResult on_mount =
      testing_support::RunInSampleTree(client(), flow.keys);
  ASSERT_EQ(on_disk.status, 0) << on_disk.errors;
  EXPECT_EQ(on_mount.status, 0) << on_mount.errors;
  EXPECT_EQ(on_mount.screens, on_disk.screens);
  EXPECT_EQ(testing_support::TreeContents(served()), testing_support::TreeContents(local));
}

INSTANTIATE_TEST_SUITE_P(Flows, FlowThroughSshfs,
                         ::testing::ValuesIn(testing_support::WritingFlows()),
                         [](const ::testing::TestParamInfo<testing_support::WritingFlow>& info) {
                           return std::string(info.param.name);
                         });

class LocksThroughSshfs : public ThroughSshfs, public ::testing::WithParamInterface<MountCase> {
 protected:
  void SetUp() override {
    Mount(GetParam().options);
    if (IsSkipped() || HasFatalFailure()) return;
    testing_support::MakeFlowTree({"locks", {"--config", "--players", "60"}, {}, ""}, served());
  }
};

// A lock on the list made on the server's side, with what the program through the mount must do.
struct ServerLock {
  const char* name;
  std::vector<std::string> peer;  // lock_peer's arguments; "LIST" stands for the list's host path
  double shortest, longest;       // the program's wait, in seconds
  bool peer_entry;                // the peer added its entry before it let go
};

// Held for a second, its lock spelled as LORD spells it or in other letters, the peer adding its
// entry just before it lets go: waited for, and taken as soon as it is gone, well before a stale
// lock would be broken. Left by a peer that was killed: broken after about 3 seconds.
const std::vector<ServerLock> kServerLocks = {
    {"held",
     {"--lock", "3RDPARTY.DAX", "hold-then-append", "LIST", "1000", kPeerEntry[0], kPeerEntry[1]},
     0.8,
     2.9,
     true},
    {"held_in_lower_case",
     {"--lock", "3rdparty.dax", "hold-then-append", "LIST", "1000", kPeerEntry[0], kPeerEntry[1]},
     0.8,
     2.9,
     true},
    {"left_by_a_killed_peer", {"die", "LIST"}, 2.9, 15, false},
};

// The program's Install through the mount meets each lock of kServerLocks. The client has seen
// the list, its missing lock and a listing of the folder before the peer comes: sshfs keeps those
// for 20 seconds by default, and shows a lock that is gone as there for as long.
TEST_P(LocksThroughSshfs, ALockMadeOnTheServerIsWaitedFor) {
  if (IsSkipped() || HasFatalFailure()) return;
  for (const ServerLock& lock : kServerLocks) {
    SCOPED_TRACE(lock.name);
    tree.WriteFile("served/" + kListFile, Lines(kArenaList));
    auto program = ProgramAtMenu();
    for (const auto& entry : fs::directory_iterator(client() + "/" + kLordDir)) (void)entry;
    auto peer = StartLockPeer(lock.peer, served() + "/" + kListFile);
    ASSERT_TRUE(peer->WaitForLine("locked")) << peer->errors();
    const auto start = Clock::now();
    program->Send("I");
    const std::string question = program->WaitForRow(kVersionQuestion);
    const double waited = SecondsSince(start);
    ASSERT_NE(question, "") << program->output() << program->errors();
    RecordProperty(std::string("waited_ms_") + lock.name, static_cast<int>(waited * 1000));
    EXPECT_GE(waited, lock.shortest);
    EXPECT_LT(waited, lock.longest);
    // The list was read after the peer had written to it.
    if (lock.peer_entry && GetParam().reads_are_fresh) {
      EXPECT_NE(question.find("  (2) Peer's Pond\n"), std::string::npos) << question;
    }
    program->Send("ynxq");
    program->CloseInput();
    EXPECT_EQ(program->Wait().status, 0) << program->errors() << program->output();
    peer->Wait();
    EXPECT_EQ(tree.ReadFile("served/" + kListFile),
              Lines(lock.peer_entry ? testing_support::Join({kArenaList, kPeerEntry, kModuleEntry})
                                    : testing_support::Join({kArenaList, kModuleEntry})));
    EXPECT_EQ(tree.Names("served/" + kLordDir),
              (std::vector<std::string>{"3RDPARTY.DAT", "LORD.EXE", "MIREFEN"}));
  }
}

// The program, through the mount, shows its report page by page and holds the report's lock at
// each page's pause. A node on the server's side that wants the report waits until the program
// lets go, and then adds its line to the whole report.
TEST_P(LocksThroughSshfs, TheProgramsLockIsWaitedForOnTheServer) {
  if (IsSkipped() || HasFatalFailure()) return;
  auto program = ProgramAtMenu();
  program->Send("r");
  ASSERT_NE(program->WaitForRow(kNextPage), "") << program->output() << program->errors();
  ASSERT_TRUE(tree.Exists("served/" + kReportLockFile))
      << "the lock is not to be seen on the server";
  const std::string report = tree.ReadFile("served/" + kReportFile);
  auto peer = StartLockPeer({"hold", served() + "/" + kReportFile, "0", "PEER LINE"});
  EXPECT_FALSE(peer->WaitForLine("locked", std::chrono::milliseconds(1500)))
      << "the peer took the lock the program holds";
  // The rest of the pages, the reports' last pause, the menu's Q.
  program->Send(std::string(40, 'x') + "q");
  program->CloseInput();
  EXPECT_TRUE(peer->WaitForLine("locked")) << peer->errors();
  EXPECT_EQ(program->Wait().status, 0) << program->errors();
  EXPECT_EQ(peer->Wait().status, 0) << peer->errors();
  EXPECT_EQ(tree.ReadFile("served/" + kReportFile), report + "PEER LINE\r\n");
  EXPECT_FALSE(tree.Exists("served/" + kReportLockFile));
}

INSTANTIATE_TEST_SUITE_P(Mounts, LocksThroughSshfs, ::testing::ValuesIn(kMounts),
                         [](const ::testing::TestParamInfo<MountCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
