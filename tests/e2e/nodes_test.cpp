// Several nodes at once on one tree: copies of the built program and peers that follow the
// lock-file rule (lock_peer) use the same files. Nothing may be lost or doubled, every use of a
// shared file happens while its lock exists, an abandoned lock is broken after about 3 seconds
// without a busy core, a lock in another letter case counts, and a program killed at any moment
// of an Un-Install leaves the old list or the new one.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/batch_run.h"
#include "support/node_process.h"
#include "support/open_audit.h"
#include "support/report_lines.h"
#include "support/sample_tree.h"
#include "support/temp_tree.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using testing_support::ConfigFile;
using testing_support::HasRow;
using testing_support::kAnnouncedNewsLines;
using testing_support::kAnnounceQuestion;
using testing_support::kConfigFile;
using testing_support::kCreatedListLines;
using testing_support::kListFile;
using testing_support::kLordDir;
using testing_support::kMenuTitle;
using testing_support::kModuleDir;
using testing_support::kModuleEntry;
using testing_support::kNewsFile;
using testing_support::kPause;
using testing_support::kPeerEntry;
using testing_support::kReportFile;
using testing_support::kVersionQuestion;
using testing_support::Lines;
using testing_support::NodeProcess;
using testing_support::SampleTreeNode;
using testing_support::SecondsSince;
using testing_support::StartLockPeer;
using testing_support::ToMainMenu;

const std::vector<std::string> kJail = {"C:\\DOORS\\LORD\\IGMS\\JAIL\\JAIL.EXE *", "`2Town Jail"};
const std::vector<std::string> kBarak = {"C:\\DOORS\\LORD\\IGMS\\BARAK\\BARAK.EXE *",
                                         "`%Barak's House"};

// The usage reports of the sample tree's four players.
const std::vector<std::string> kReports =
    testing_support::Join({testing_support::kReport1Heading, testing_support::kSamplePlayers1,
                           testing_support::kReport2Heading, testing_support::kSamplePlayers2});

// Rows of the screens the program shows at the end of an Install.
const std::string kInstalledNow = "  Mirefen v2.24 Beta IGM is now Installed!";
const std::string kInstalledAlready = "  The Mirefen IGM appears to be Installed already!";

// The lines, each ended by CR LF.
std::string File(std::initializer_list<std::vector<std::string>> parts) {
  return testing_support::Lines(testing_support::Join(parts));
}

// The names OpenAudit watches: every shared file of the LORD and module folders.
std::set<std::string> GuardedNames() {
  std::set<std::string> names = {"3RDPARTY.DAT", "LOGNOW.TXT",   "MIREFEN.DEL", "MIREFEN.CFG",
                                 "MIREPLAY.DAT", "MF-USAGE.TXT", "MIREFEN.DAT"};
  for (int n = 0; n <= 150; ++n) names.insert("OUT." + std::to_string(n));
  return names;
}

class Nodes : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::MakeSampleTree(tree.root(), {"--config"}); }

  void TearDown() override {
    for (auto& audit : audits) {
      if (!audit->active()) continue;
      EXPECT_EQ(audit->Unguarded(), std::vector<std::string>{}) << "uses without their lock";
    }
  }

  // Watches the LORD and module folders from now on (the tree is made by then).
  void Audit() {
    for (const std::string& folder : {kLordDir, kModuleDir})
      audits.push_back(
          std::make_unique<testing_support::OpenAudit>(tree.Host(folder), GuardedNames()));
  }

  std::unique_ptr<NodeProcess> Program() {
    return std::make_unique<NodeProcess>(SampleTreeNode(tree.root()));
  }

  // Answers every question until the program ends: y to the version question, `announce` to the
  // announcement question, a key at each pause and Q in the main menu. Returns the screens seen.
  static std::vector<std::string> Finish(NodeProcess& program, const std::string& announce = "n") {
    std::vector<std::string> screens;
    for (;;) {
      std::string screen = program.WaitForScreen([](const std::string&) { return true; });
      if (screen.empty()) return screens;
      screens.push_back(screen);
      if (HasRow(screen, kVersionQuestion)) program.Send("y");
      if (HasRow(screen, kAnnounceQuestion)) program.Send(announce);
      if (HasRow(screen, kPause)) program.Send("x");
      if (HasRow(screen, kMenuTitle)) program.Send("Q");
    }
  }

  static bool AnyScreenHasRow(const std::vector<std::string>& screens, const std::string& row) {
    return std::any_of(screens.begin(), screens.end(),
                       [&](const std::string& screen) { return HasRow(screen, row); });
  }

  testing_support::TempTree tree;
  std::vector<std::unique_ptr<testing_support::OpenAudit>> audits;
};

TEST_F(Nodes, TwoCopiesInstallingAtOnceWriteTheEntryOnce) {
  tree.WriteFile(kListFile, File({kCreatedListLines, kJail, kBarak}));
  Audit();
  auto first = Program();
  auto second = Program();
  ToMainMenu(*first);
  ToMainMenu(*second);
  // Both have looked at the list and found no entry before either answers.
  first->Send("I");
  second->Send("I");
  ASSERT_NE(first->WaitForRow(kVersionQuestion), "") << first->output();
  ASSERT_NE(second->WaitForRow(kVersionQuestion), "") << second->output();
  first->Send("y");
  second->Send("y");
  const std::vector<std::string> first_screens = Finish(*first, "\r");
  const std::vector<std::string> second_screens = Finish(*second, "\r");
  EXPECT_EQ(first->Wait().status, 0) << first->errors();
  EXPECT_EQ(second->Wait().status, 0) << second->errors();

  EXPECT_EQ(tree.ReadFile(kListFile), File({kCreatedListLines, kJail, kBarak, kModuleEntry}));
  EXPECT_EQ(tree.ReadFile(kNewsFile), File({kAnnouncedNewsLines}));
  // One of them installed; the other found the entry there when it came to write it.
  EXPECT_NE(AnyScreenHasRow(first_screens, kInstalledNow),
            AnyScreenHasRow(second_screens, kInstalledNow));
  EXPECT_NE(AnyScreenHasRow(first_screens, kInstalledAlready),
            AnyScreenHasRow(second_screens, kInstalledAlready));
  EXPECT_EQ(tree.Names(kLordDir),
            (std::vector<std::string>{"3RDPARTY.DAT", "LOGNOW.TXT", "LORD.EXE", "MIREFEN"}));
}

// A peer holds a shared file while the program comes to write it, and writes to it itself just
// before it lets go: the program must wait, so the peer's lines are neither lost nor overwritten
// by a copy the program made before.
struct PeerCase {
  const char* name;
  std::string list;    // 3RDPARTY.DAT at the start
  std::string before;  // keys sent in the main menu before the peer takes its lock
  std::string ready;   // with `before`: the row of the screen to wait for
  std::string file;    // the file the peer holds, relative to the tree
  std::vector<std::string> peer_lines;
  std::string after;     // keys sent once the peer holds its lock
  std::string expected;  // the file afterwards
};

class PeerWhileProgramWrites : public Nodes, public ::testing::WithParamInterface<PeerCase> {};

TEST_P(PeerWhileProgramWrites, NothingIsLost) {
  const PeerCase& c = GetParam();
  tree.WriteFile(kListFile, c.list);
  Audit();
  auto program = Program();
  ToMainMenu(*program);
  if (!c.before.empty()) {
    program->Send(c.before);
    ASSERT_NE(program->WaitForScreen(
                  [&](const std::string& s) { return s.find(c.ready) != std::string::npos; }),
              "")
        << program->output();
  }
  std::vector<std::string> args = {"hold-then-append", tree.Host(c.file), "1500"};
  args.insert(args.end(), c.peer_lines.begin(), c.peer_lines.end());
  auto peer = StartLockPeer(args);
  ASSERT_TRUE(peer->WaitForLine("locked")) << peer->errors();
  program->Send(c.after);
  Finish(*program);
  EXPECT_EQ(program->Wait().status, 0) << program->errors() << program->output();
  EXPECT_EQ(peer->Wait().status, 0) << peer->errors();
  EXPECT_EQ(tree.ReadFile(c.file), c.expected);
}

// The sample tree's configuration with the board's name changed in the editor.
const std::string kConfigChanged = ConfigFile({.board = "NEW BBS"});

INSTANTIATE_TEST_SUITE_P(
    Nodes, PeerWhileProgramWrites,
    ::testing::Values(PeerCase{"InstallAppendsAfterThePeersEntry", File({kCreatedListLines, kJail}),
                               "I", kVersionQuestion, kListFile, kPeerEntry, "y",
                               File({kCreatedListLines, kJail, kPeerEntry, kModuleEntry})},
                      PeerCase{"UninstallKeepsThePeersEntry",
                               File({kCreatedListLines, kJail, kModuleEntry, kBarak}), "", "",
                               kListFile, kPeerEntry, "U",
                               File({kCreatedListLines, kJail, kBarak, kPeerEntry})},
                      PeerCase{"EditorSavesAfterThePeer",
                               File({kCreatedListLines}),
                               "CNnew bbs\r",
                               "NEW BBS",
                               kConfigFile,
                               {"PEER LINE"},
                               "Q",
                               kConfigChanged},
                      PeerCase{"ReportWrittenAfterThePeer",
                               File({kCreatedListLines}),
                               "",
                               "",
                               kReportFile,
                               {"PEER LINE"},
                               "R",
                               File({kReports})}),
    [](const ::testing::TestParamInfo<PeerCase>& info) { return std::string(info.param.name); });

// One run through every action under audit: Install with the news, Un-Install with OUT files and
// the obsolete data file, the editor's save and the report run. Every use of a shared file by
// the program happens while its lock exists.
TEST_F(Nodes, EveryUseOfASharedFileHappensUnderItsLock) {
  tree.WriteFile(kListFile, File({kCreatedListLines, kJail}));
  tree.WriteFile("DOORS/LORD/OUT.3", "`!Mirefen was here\r\n");
  tree.WriteFile("DOORS/LORD/OUT.14", "Dragon news\r\n");
  tree.WriteFile("DOORS/LORD/MIREFEN/MIREFEN.DAT", "old");
  Audit();
  if (!audits.front()->active()) GTEST_SKIP() << "fanotify is not allowed here";
  // Start-up pause; I: version y, announce Enter, news creation pause, pause; U: pause;
  // C: a new name, save, pause; R: the report's last pause.
  const testing_support::BatchResult result =
      testing_support::RunInSampleTree(tree.root(), "xIy\rxxUxCNnew bbs\rQxRx");
  ASSERT_EQ(result.status, 0) << result.errors << result.output;
  EXPECT_EQ(tree.ReadFile(kListFile), File({kCreatedListLines, kJail}));
  EXPECT_EQ(tree.ReadFile(kConfigFile), kConfigChanged);
  EXPECT_EQ(tree.ReadFile(kReportFile), File({kReports}));

  // The audit saw the program use each of them.
  std::set<std::string> seen;
  for (auto& audit : audits)
    for (const std::string& use : audit->Seen()) seen.insert(use);
  for (const char* use :
       {"3RDPARTY.DAT read", "3RDPARTY.DAT write", "LOGNOW.TXT write", "MIREFEN.DEL write",
        "OUT.3 read", "OUT.14 read", "MIREFEN.CFG read", "MIREFEN.CFG write", "MIREPLAY.DAT read",
        "MF-USAGE.TXT write", "MF-USAGE.TXT read"})
    EXPECT_TRUE(seen.count(use)) << use;
}

// A lock the program finds when it comes to the list: left by a peer that was killed holding
// it (broken after about 3 seconds), or held by a live peer under another spelling (waited for
// until the peer lets go). Either way the program sleeps while it waits: its CPU time over the
// whole run is a small part of the wait alone.
struct WaitCase {
  const char* name;
  std::vector<std::string> peer;  // lock_peer's arguments; "LIST" stands for the list's host path
  double shortest, longest;       // the wait, in seconds
  std::string list;               // the list afterwards
};

class LockFoundByTheProgram : public Nodes, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(LockFoundByTheProgram, IsWaitedForWithoutABusyCore) {
  const WaitCase& c = GetParam();
  tree.WriteFile(kListFile, File({kCreatedListLines, kJail}));
  Audit();
  auto program = Program();
  ToMainMenu(*program);
  auto peer = StartLockPeer(c.peer, tree.Host(kListFile));
  ASSERT_TRUE(peer->WaitForLine("locked")) << peer->errors();

  const auto start = Clock::now();
  program->Send("I");
  const std::string question = program->WaitForRow(kVersionQuestion);
  const double waited = SecondsSince(start);
  ASSERT_NE(question, "") << program->output() << program->errors();
  EXPECT_GE(waited, c.shortest);
  EXPECT_LE(waited, c.longest);
  program->Send("y");
  Finish(*program);
  const testing_support::NodeEnd end = program->Wait();
  EXPECT_EQ(end.status, 0) << program->errors();
  RecordProperty("waited_ms", static_cast<int>(waited * 1000));
  RecordProperty("cpu_ms", static_cast<int>(end.cpu_seconds * 1000));
  EXPECT_LT(end.cpu_seconds, 0.25 * waited) << "waited " << waited << " s";
  peer->Wait();
  EXPECT_EQ(tree.ReadFile(kListFile), c.list);
  EXPECT_EQ(tree.Names(kLordDir),
            (std::vector<std::string>{"3RDPARTY.DAT", "LORD.EXE", "MIREFEN"}));
}

INSTANTIATE_TEST_SUITE_P(
    Nodes, LockFoundByTheProgram,
    ::testing::Values(WaitCase{"LeftByAKilledPeer",
                               {"die", "LIST"},
                               2.5,
                               15,
                               File({kCreatedListLines, kJail, kModuleEntry})},
                      WaitCase{"HeldInLowerCase",
                               {"--lock", "3rdparty.dax", "hold-then-append", "LIST", "1500",
                                kPeerEntry[0], kPeerEntry[1]},
                               1.0,
                               2.9,
                               File({kCreatedListLines, kJail, kPeerEntry, kModuleEntry})}),
    [](const ::testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.name); });

// A scripted Install and Un-Install with OUT files: the flows' own waits (the start-up summary's,
// the install's, one for each OUT file, the farewell's: 20 seconds in all) take no time in batch
// mode, but a peer's lock on the list is still waited for in real time, without a busy core, and
// the peer's entry is read and kept.
TEST_F(Nodes, BatchRunTakesNoTimeForItsOwnWaitsButWaitsForAPeersLock) {
  constexpr double kHeldSeconds = 2.0;
  tree.WriteFile(kListFile, File({kCreatedListLines, kJail}));
  for (const char* out : {"OUT.3", "OUT.14", "OUT.77"})
    tree.WriteFile(kLordDir + "/" + out, "`!Mirefen was here\r\n");
  tree.WriteFile("DOORS/LORD/OUT.40", "Dragon news\r\n");
  Audit();
  auto peer = StartLockPeer({"hold-then-append", tree.Host(kListFile),
                             std::to_string(static_cast<int>(kHeldSeconds * 1000)), kPeerEntry[0],
                             kPeerEntry[1]});
  ASSERT_TRUE(peer->WaitForLine("locked")) << peer->errors();
  const auto start = Clock::now();
  auto program = Program();
  // Start-up pause; I: version y, announce n, pause; U: pause; Q.
  program->Send("xIynxUxQ");
  program->CloseInput();
  const testing_support::NodeEnd end = program->Wait();
  const double took = SecondsSince(start);
  ASSERT_EQ(end.status, 0) << program->errors() << program->output();
  RecordProperty("took_ms", static_cast<int>(took * 1000));
  EXPECT_GE(took, kHeldSeconds - 0.2);
  EXPECT_LT(took, kHeldSeconds + 6) << "the flows' waits were taken";
  EXPECT_LT(end.cpu_seconds, 0.25 * took);
  EXPECT_EQ(peer->Wait().status, 0) << peer->errors();

  // The list was read after the peer had written to it.
  EXPECT_NE(program->output().find("\n  (2) Peer's Pond\n"), std::string::npos)
      << program->output();
  EXPECT_EQ(tree.ReadFile(kListFile), File({kCreatedListLines, kJail, kPeerEntry}));
  EXPECT_EQ(tree.Names(kLordDir),
            (std::vector<std::string>{"3RDPARTY.DAT", "LORD.EXE", "MIREFEN", "OUT.40"}));
}

// The names created in (or moved into) one folder, as inotify reports them. Every event read is
// kept until a wait takes it: two names that come in one read are both seen.
class FolderWatch {
 public:
  explicit FolderWatch(const std::string& folder)
      : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
        watching_(fd_ >= 0 &&
                  inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO) >= 0) {}
  ~FolderWatch() {
    if (fd_ >= 0) close(fd_);
  }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  bool watching() const { return watching_; }

  // Waits until a name of that spelling comes after those already taken; takes every name up to
  // it and returns the moment it was read, or nothing when the time ran out.
  std::optional<Clock::time_point> WaitForName(const std::string& name, milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
      while (!seen_.empty()) {
        const auto [seen_name, at] = seen_.front();
        seen_.pop_front();
        if (seen_name == name) return at;
      }
      if (Clock::now() >= deadline) return std::nullopt;
      pollfd fds = {fd_, POLLIN, 0};
      if (poll(&fds, 1, 20) <= 0) continue;
      alignas(inotify_event) char buf[8192];
      const ssize_t len = read(fd_, buf, sizeof buf);
      const auto at = Clock::now();
      for (ssize_t i = 0; i < len;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buf + i);
        if (event->len > 0) seen_.emplace_back(event->name, at);
        i += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

 private:
  int fd_;
  bool watching_;
  std::deque<std::pair<std::string, Clock::time_point>> seen_;
};

// A program killed by SIGKILL at any moment of an Un-Install leaves the old list or the new one,
// byte for byte. The list holds thousands of other entries, so the rewrite takes a while. One
// run goes through and times the action and its rewrite (from the work file's creation to the
// rename); the others are killed after stepped delays from the key U, after the rename, or after
// stepped delays from the work file's creation. A later run finishes the job despite what a killed
// one left behind.
TEST(NodesKilled, UninstallKilledAtAnyMomentLeavesTheOldListOrTheNew) {
  constexpr int kStepped = 12;
  constexpr int kAnchored = 12;
  constexpr int kRuns = 1 + kStepped + kAnchored;
  std::vector<std::string> before, after;
  for (int i = 0; i < 2000; ++i) {
    const std::string n = std::to_string(i);
    before.insert(before.end(),
                  {"C:\\DOORS\\LORD\\IGMS\\ADDON" + n + "\\ADDON.EXE *", "`2Add-on number " + n});
    after.insert(after.end(),
                 {"C:\\DOORS\\LORD\\IGMS\\OTHER" + n + "\\OTHER.EXE *", "`3Other add-on " + n});
  }
  const std::string old_list = File({kCreatedListLines, before, kModuleEntry, after});
  const std::string new_list = File({kCreatedListLines, before, after});

  std::vector<std::unique_ptr<testing_support::TempTree>> trees;
  std::vector<std::unique_ptr<NodeProcess>> programs;
  std::vector<std::unique_ptr<FolderWatch>> watches;
  for (int i = 0; i < kRuns; ++i) {
    trees.push_back(std::make_unique<testing_support::TempTree>());
    testing_support::TempTree& tree = *trees.back();
    testing_support::MakeSampleTree(tree.root(), {"--config"});
    tree.WriteFile(kListFile, old_list);
    watches.push_back(std::make_unique<FolderWatch>(tree.Host(kLordDir)));
    ASSERT_TRUE(watches.back()->watching());
    programs.push_back(std::make_unique<NodeProcess>(SampleTreeNode(tree.root())));
  }
  for (auto& program : programs) ASSERT_NO_FATAL_FAILURE(ToMainMenu(*program));

  // The run that goes through.
  const auto start = Clock::now();
  programs[0]->Send("U");
  const auto work_file = watches[0]->WaitForName("MIREFEN.DEL", std::chrono::seconds(60));
  const auto renamed = watches[0]->WaitForName("3RDPARTY.DAT", std::chrono::seconds(60));
  ASSERT_TRUE(work_file && renamed);
  ASSERT_NE(programs[0]->WaitForRow(kPause), "") << programs[0]->output();
  programs[0]->Send("xQ");
  EXPECT_EQ(programs[0]->Wait().status, 0);
  ASSERT_EQ(trees[0]->ReadFile(kListFile), new_list);
  const auto whole = *renamed - start;
  const auto rewrite = *renamed - *work_file;

  int old_seen = 0, new_seen = 0, inside_rewrite = 0, left_behind = -1;
  for (int i = 1; i < kRuns; ++i) {
    SCOPED_TRACE("run " + std::to_string(i));
    NodeProcess& program = *programs[i];
    program.Send("U");
    if (i < kStepped) {
      std::this_thread::sleep_until(Clock::now() + whole * 13 / 10 * (i - 1) / (kStepped - 1));
    } else if (i == kStepped) {
      // The last stepped run is killed once its list has been replaced, however slow the
      // machine is at the moment.
      ASSERT_TRUE(watches[i]->WaitForName("3RDPARTY.DAT", std::chrono::seconds(60)));
    } else {
      ASSERT_TRUE(watches[i]->WaitForName("MIREFEN.DEL", std::chrono::seconds(60)));
      std::this_thread::sleep_until(Clock::now() + rewrite * (i - 1 - kStepped) / kAnchored);
    }
    program.Kill();
    EXPECT_EQ(program.Wait().status, 128 + SIGKILL);
    const std::string list = trees[i]->ReadFile(kListFile);
    EXPECT_TRUE(list == old_list || list == new_list) << "a list of " << list.size() << " bytes";
    old_seen += list == old_list;
    new_seen += list == new_list;
    if (list == old_list && trees[i]->Exists("DOORS/LORD/MIREFEN.DEL")) {
      ++inside_rewrite;
      left_behind = i;
    }
  }
  ::testing::Test::RecordProperty(
      "rewrite_us",
      static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(rewrite).count()));
  ::testing::Test::RecordProperty("kills_inside_rewrite", inside_rewrite);
  ::testing::Test::RecordProperty("kills_leaving_old_list", old_seen);
  // The kills fell before, inside and after the rewrite.
  EXPECT_GT(old_seen, 0);
  EXPECT_GT(new_seen, 0);
  ASSERT_GT(inside_rewrite, 0) << "the rewrite took "
                               << std::chrono::duration<double>(rewrite).count() << " s";

  // A later run breaks the locks the killed one left and removes the entry.
  testing_support::TempTree& tree = *trees[static_cast<std::size_t>(left_behind)];
  const testing_support::BatchResult result = testing_support::RunInSampleTree(tree.root(), "xUxQ");
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(tree.ReadFile(kListFile), new_list);
  EXPECT_EQ(tree.Names(kLordDir),
            (std::vector<std::string>{"3RDPARTY.DAT", "LORD.EXE", "MIREFEN"}));
}

}  // namespace
