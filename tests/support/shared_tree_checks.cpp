#include "support/shared_tree_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "support/batch_run.h"
#include "support/sample_tree.h"
#include "support/temp_tree.h"

namespace fs = std::filesystem;

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// A lock on the list made on the server's side, and how long the program through the mount must
// wait for it.
struct ServerLock {
  const char* name;
  std::vector<std::string> peer;  // lock_peer's arguments; "LIST" stands for the list's host path
  double shortest, longest;       // the program's wait, in seconds
  bool peer_entry;                // the peer added its entry before it let go
};

// Held for 0.8 seconds: taken once it is gone, well before the 3 seconds after which the program
// would break it as stale, with room for a slow mount's caches (a second) and a busy machine on
// both sides.
const std::vector<ServerLock> kServerLocks = {
    {"held",
     {"--lock", "3RDPARTY.DAX", "hold-then-append", "LIST", "800", kPeerEntry[0], kPeerEntry[1]},
     0.4,
     2.9,
     true},
    {"held_in_lower_case",
     {"--lock", "3rdparty.dax", "hold-then-append", "LIST", "800", kPeerEntry[0], kPeerEntry[1]},
     0.4,
     2.9,
     true},
    {"left_by_a_killed_peer", {"die", "LIST"}, 2.9, 15, false},
};

// A peer on the server's side; `args` follow the program's name.
std::unique_ptr<NodeProcess> Peer(std::vector<std::string> args) {
  args.insert(args.begin(), std::string(MIRECFG_TEST_PROGRAMS_DIR) + "/lock_peer");
  return std::make_unique<NodeProcess>(NodeStart{args, "", "", {}});
}

// Removes everything below `root` but the path `keep` and the folders on its way.
void ClearAllBut(const fs::path& root, const fs::path& keep) {
  fs::path folder = root;
  for (const fs::path& part : keep) {
    std::vector<fs::path> others;
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().filename() != part) others.push_back(entry.path());
    for (const fs::path& other : others) fs::remove_all(other);
    folder /= part;
  }
}

}  // namespace

const WritingFlow kLocksTree = {"locks", {"--config", "--players", "60"}, {}, ""};

std::vector<std::string> LeftBehind(const std::string& root) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    if (name.back() == 'X' || name.back() == 'x' || name.find(".mirecfg-new.") != name.npos ||
        name.starts_with(".fuse_hidden"))
      names.push_back(fs::relative(entry.path(), root).string());
  }
  return names;
}

void RemakeFlowTree(const WritingFlow& flow, const std::string& scratch, const std::string& root) {
  // The first tree on this file system: the sample-tree maker puts the program in.
  if (!fs::exists(root + "/" + kProgramFile)) MakeSampleTree(root);
  fs::remove_all(scratch);
  MakeFlowTree(flow, scratch);
  ClearAllBut(root, kProgramFile);
  for (const auto& entry : fs::recursive_directory_iterator(scratch)) {
    const fs::path relative = fs::relative(entry.path(), scratch);
    if (relative == kProgramFile) continue;
    if (entry.is_directory())
      fs::create_directories(root / relative);
    else
      fs::copy_file(entry.path(), root / relative, fs::copy_options::overwrite_existing);
  }
}

void ExpectFlowAsOnLocalDisk(const WritingFlow& flow, const std::string& local,
                             const MountedTree& tree, double* seconds) {
  ASSERT_EQ(TreeContents(local), TreeContents(tree.client)) << "the trees differ before the run";
  const std::string module = std::string("/") + kModuleDir;
  const BatchResult on_disk =
      RunBatch(local + module + "/MIRECFG.EXE", local + module, "C=" + local, flow.keys);
  const auto start = Clock::now();
  const BatchResult on_mount = RunBatch(tree.client + module + "/MIRECFG.EXE", tree.client + module,
                                        "C=" + tree.client, flow.keys);
  if (seconds != nullptr) *seconds = SecondsSince(start);
  ASSERT_EQ(on_disk.status, 0) << on_disk.errors;
  EXPECT_EQ(on_mount.status, 0) << on_mount.errors;
  EXPECT_EQ(on_mount.screens, on_disk.screens);
  EXPECT_EQ(TreeContents(tree.server), TreeContents(local));
  EXPECT_EQ(LeftBehind(tree.server), std::vector<std::string>{});
  if (tree.client != tree.server) {
    EXPECT_EQ(LeftBehind(tree.client), std::vector<std::string>{});
  }
}

std::unique_ptr<NodeProcess> ProgramAtMenu(const std::string& client_root) {
  const std::string module = client_root + "/" + kModuleDir;
  auto program = std::make_unique<NodeProcess>(
      NodeStart{{module + "/MIRECFG.EXE"}, module, "C=" + client_root, {}});
  if (program->WaitForRow(kPause).empty()) {
    ADD_FAILURE() << "no start-up summary: " << program->output() << program->errors();
    return nullptr;
  }
  program->Send("x");
  if (program->WaitForRow(kMenuTitle).empty()) {
    ADD_FAILURE() << "no main menu: " << program->output() << program->errors();
    return nullptr;
  }
  return program;
}

void ExpectServersLocksWaitedFor(const MountedTree& tree, bool reads_are_fresh,
                                 const std::string& label) {
  const std::string list = tree.server + "/" + kListFile;
  for (const ServerLock& lock : kServerLocks) {
    SCOPED_TRACE(lock.name);
    fs::remove(list);
    std::ofstream(list, std::ios::binary) << Lines(kArenaList);
    auto program = ProgramAtMenu(tree.client);
    if (program == nullptr) return;
    // The client has seen the list, its missing lock and a listing of the folder before the
    // peer comes: a mount that keeps those for a while shows a lock that is gone as there.
    for (const auto& entry : fs::directory_iterator(tree.client + "/DOORS/LORD")) (void)entry;
    std::vector<std::string> args = lock.peer;
    for (std::string& arg : args)
      if (arg == "LIST") arg = list;
    auto peer = Peer(args);
    ASSERT_TRUE(peer->WaitForLine("locked")) << peer->errors();
    const auto start = Clock::now();
    program->Send("I");
    const std::string question = program->WaitForRow(kVersionQuestion);
    const double waited = SecondsSince(start);
    ASSERT_NE(question, "") << program->output() << program->errors();
    ::testing::Test::RecordProperty(label + "waited_ms_" + lock.name,
                                    static_cast<int>(waited * 1000));
    EXPECT_GE(waited, lock.shortest);
    EXPECT_LT(waited, lock.longest);
    if (lock.peer_entry && reads_are_fresh) {
      EXPECT_NE(question.find("  (2) Peer's Pond\n"), std::string::npos) << question;
    }
    program->Send("ynxq");
    program->CloseInput();
    EXPECT_EQ(program->Wait().status, 0) << program->errors() << program->output();
    peer->Wait();
    EXPECT_EQ(ReadHostFile(list),
              Lines(lock.peer_entry ? Join({kArenaList, kPeerEntry, kModuleEntry})
                                    : Join({kArenaList, kModuleEntry})));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(tree.server + "/DOORS/LORD"))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"3RDPARTY.DAT", "LORD.EXE", "MIREFEN"}));
  }
}

void ExpectProgramsLockWaitedForOnServer(const MountedTree& tree, const std::string& local) {
  // The report's pages, its last pause, and the menu's Q.
  const std::string through_the_report = "xr" + std::string(40, 'x') + "q";
  const std::string module = std::string("/") + kModuleDir;
  const BatchResult on_disk =
      RunBatch(local + module + "/MIRECFG.EXE", local + module, "C=" + local, through_the_report);
  ASSERT_EQ(on_disk.status, 0) << on_disk.errors;
  // Read from the local disk: a second process that reads a file through a FUSE mount just after
  // another grew it may still be given its old size.
  const std::string report = ReadHostFile(local + "/" + kReportFile);

  auto program = ProgramAtMenu(tree.client);
  if (program == nullptr) return;
  program->Send("r");
  ASSERT_NE(program->WaitForRow(kNextPage), "") << program->output() << program->errors();
  const std::string lock = tree.server + "/" + kReportLockFile;
  ASSERT_TRUE(fs::exists(lock)) << "the lock is not to be seen on the server";
  auto peer = Peer({"hold", tree.server + "/" + kReportFile, "0", "PEER LINE"});
  EXPECT_FALSE(peer->WaitForLine("locked", std::chrono::milliseconds(1500)))
      << "the peer took the lock the program holds";
  program->Send(through_the_report.substr(2));
  program->CloseInput();
  EXPECT_TRUE(peer->WaitForLine("locked")) << peer->errors();
  EXPECT_EQ(program->Wait().status, 0) << program->errors();
  EXPECT_EQ(peer->Wait().status, 0) << peer->errors();
  EXPECT_EQ(ReadHostFile(tree.server + "/" + kReportFile), report + "PEER LINE\r\n");
  EXPECT_FALSE(fs::exists(lock));
}

}  // namespace testing_support
