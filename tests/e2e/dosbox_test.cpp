// Beside LORD under DOSBox: a real DOS, Debian's dosbox, as the peer node on the same tree.
// DOS reads what the program wrote, byte for byte, under its 8.3 names; a lock that DOS holds
// is waited for, and one it abandons is broken after about 3 seconds; and what a running DOSBox
// sees of files the program creates, before and after its RESCAN command.
//
// Without dosbox on PATH, or when it cannot start here, each test is skipped with the reason;
// with MIRECFG_REQUIRE_DOSBOX set (CI sets it) it fails instead.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/batch_run.h"
#include "support/dosbox_peer.h"
#include "support/node_process.h"
#include "support/sample_tree.h"
#include "support/temp_tree.h"

namespace {

using Clock = std::chrono::steady_clock;
using testing_support::ConfigFile;
using testing_support::DosBoxPeer;
using testing_support::Join;
using testing_support::kAnnounceQuestion;
using testing_support::kConfigFile;
using testing_support::kListFile;
using testing_support::kLordDir;
using testing_support::kMenuTitle;
using testing_support::kNewsFile;
using testing_support::kPause;
using testing_support::kReportFile;
using testing_support::kReportLockFile;
using testing_support::kVersionQuestion;
using testing_support::NodeProcess;
using testing_support::SecondsSince;
using testing_support::Signal;
using testing_support::WaitAtGate;

// Keys of the actions in the main menu. Install into a game without a list or news file: I, the
// list's creation pause, version data y, announce Enter, the news file's creation pause, the
// closing pause.
constexpr char kInstallKeys[] = "i\ry\r\r\r";
// Un-Install: U, the closing pause.
constexpr char kUninstallKeys[] = "u\r";
// The editor: C, a new board name, Quit & Save, the pause.
constexpr char kSaveKeys[] = "cnnew bbs\rq\r";

// What the Install of kInstallKeys leaves, as the install flow's golden files hold it.
std::string InstallFlowFile(const std::string& relative) {
  return testing_support::ReadHostFile(std::string(MIRECFG_SOURCE_DIR) +
                                       "/tests/e2e/flows/install/expect/" + relative);
}

// The list with the module's entry taken out again: LORD's comment header alone.
std::string WithoutModuleEntry(const std::string& list) {
  return list.substr(0, list.find(testing_support::kModuleProgramLine));
}

// DOS's name of a file of the tree.
std::string DosName(std::string relative) {
  for (char& c : relative)
    if (c == '/') c = '\\';
  return "C:\\" + relative;
}

class DosBoxBeside : public ::testing::Test {
 protected:
  void SetUp() override {
    dosbox_ = testing_support::FindDosBox();
    if (dosbox_.empty()) return Unavailable("there is no dosbox on PATH");
    testing_support::MakeSampleTree(tree.root(), {"--config"});
  }

  // The test is skipped with the reason, or fails where the emulator must be there.
  static void Unavailable(const std::string& why) {
    if (std::getenv("MIRECFG_REQUIRE_DOSBOX")) FAIL() << "DOSBox cannot start: " << why;
    GTEST_SKIP() << "DOSBox cannot start here: " << why;
  }

  // DOSBox on the tree, past the first line of its batch file; null when it could not start.
  std::unique_ptr<DosBoxPeer> StartPeer(const std::vector<std::string>& batch,
                                        const std::vector<std::string>& gates = {}) {
    auto peer = std::make_unique<DosBoxPeer>(dosbox_, tree.root(), batch, gates);
    const std::string why = peer->WaitUntilStarted();
    if (why.empty()) return peer;
    Unavailable(why);
    return nullptr;
  }

  // The program started and past its start-up summary, at the main menu.
  std::unique_ptr<NodeProcess> StartProgram() {
    auto program = std::make_unique<NodeProcess>(testing_support::SampleTreeNode(tree.root()));
    testing_support::ToMainMenu(*program, "\r");
    return program;
  }

  // A DOSBox that must have ended by itself, and did so normally.
  static void ExpectEndedByItself(DosBoxPeer& peer) {
    const testing_support::NodeEnd end = peer.Wait();
    EXPECT_FALSE(end.timed_out) << "DOSBox had to be stopped: " << peer.Log();
    EXPECT_EQ(end.status, 0) << peer.Log();
  }

  std::string dosbox_;
  testing_support::TempTree tree;
};

// A node in the game has read its folders: DOSBox keeps what it saw of each.
const std::vector<std::string> kNodeInTheGame = {"DIR C:\\DOORS\\LORD > NUL",
                                                 "DIR C:\\DOORS\\LORD\\MIREFEN > NUL"};

// The batch lines that make DOSBox read its drive C: afresh (RESCAN works on the current drive).
const std::vector<std::string> kRescan = {"C:", "RESCAN > NUL", "D:"};

// One action of the program, and the files DOS then reads with COPY and with TYPE. The copy of
// file i is D:\<copy i>.CPY, what TYPE showed of it D:\<copy i>.TYP.
struct Step {
  std::string gate;
  std::string keys;
  std::vector<std::string> files;   // relative to the tree
  std::vector<std::string> copies;  // 8.3 base names on D:
};

// After Install, Un-Install and the editor's save, each followed by RESCAN in the running
// DOSBox, DOS's COPY and TYPE give the three files byte for byte as the program wrote them.
TEST_F(DosBoxBeside, DosReadsWhatTheProgramWrote) {
  const std::string installed_list = InstallFlowFile(kListFile);
  const std::vector<Step> steps = {
      {"INSTALL", kInstallKeys, {kListFile, kNewsFile}, {"ILIST", "INEWS"}},
      {"UNINST", kUninstallKeys, {kListFile}, {"ULIST"}},
      {"SAVE", kSaveKeys, {kConfigFile}, {"CONFIG"}},
  };
  const std::vector<std::string> expected = {installed_list, InstallFlowFile(kNewsFile),
                                             WithoutModuleEntry(installed_list),
                                             ConfigFile({.board = "NEW BBS"})};

  std::vector<std::string> batch = kNodeInTheGame;
  std::vector<std::string> gates;
  for (const Step& step : steps) {
    gates.push_back(step.gate);
    batch = Join({batch, WaitAtGate(step.gate), kRescan});
    for (std::size_t i = 0; i < step.files.size(); ++i) {
      batch.push_back("COPY " + DosName(step.files[i]) + " D:\\" + step.copies[i] + ".CPY > NUL");
      batch.push_back("TYPE " + DosName(step.files[i]) + " > D:\\" + step.copies[i] + ".TYP");
    }
    batch.push_back(Signal(step.gate));
  }
  auto peer = StartPeer(batch, gates);
  if (!peer) return;

  auto program = StartProgram();
  if (HasFailure()) return;
  std::size_t next = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.gate);
    program->Send(step.keys);
    ASSERT_NE(program->WaitForRow(kMenuTitle), "") << program->output() << program->errors();
    // What DOS reads is taken before the next action changes the files.
    std::vector<std::string> written;
    for (const std::string& file : step.files) written.push_back(tree.ReadFile(file));
    peer->Open(step.gate);
    ASSERT_TRUE(peer->WaitForSignal(step.gate)) << peer->Log();
    for (std::size_t i = 0; i < step.files.size(); ++i) {
      SCOPED_TRACE(step.files[i]);
      EXPECT_EQ(written[i], expected[next++]);
      EXPECT_EQ(peer->ReadFile(step.copies[i] + ".CPY"), written[i]);
      EXPECT_EQ(peer->ReadFile(step.copies[i] + ".TYP"), written[i]);
    }
  }
  program->Send("q");
  EXPECT_EQ(program->Wait().status, 0) << program->errors();
  ExpectEndedByItself(*peer);
}

// DOS takes the list's lock (ECHO x> 3RDPARTY.DAX) before the program starts an Install, and
// deletes it after a hold, or never. The program waits for the lock: it takes its turn once DOS
// has deleted it, well before the time-out, or breaks the abandoned one after about 3 seconds.
struct DosLockCase {
  const char* name;
  bool deleted_by_dos;
  double shortest, longest;  // the program's wait, in seconds
};

class LockHeldByDos : public DosBoxBeside, public ::testing::WithParamInterface<DosLockCase> {};

constexpr double kHoldSeconds = 1.0;

TEST_P(LockHeldByDos, IsWaitedFor) {
  const DosLockCase& c = GetParam();
  const std::string before = WithoutModuleEntry(InstallFlowFile(kListFile));
  tree.WriteFile(kListFile, before);
  std::vector<std::string> batch = {"ECHO x> C:\\DOORS\\LORD\\3RDPARTY.DAX", Signal("LOCKED")};
  if (c.deleted_by_dos)
    batch = Join(
        {batch, WaitAtGate("RELEASE"), {"DEL C:\\DOORS\\LORD\\3RDPARTY.DAX", Signal("RELEASED")}});
  batch = Join({batch, WaitAtGate("END")});
  auto peer = StartPeer(batch, {"RELEASE", "END"});
  if (!peer) return;
  ASSERT_TRUE(peer->WaitForSignal("LOCKED")) << peer->Log();
  ASSERT_TRUE(tree.Exists("DOORS/LORD/3RDPARTY.DAX"));

  auto program = StartProgram();
  if (HasFailure()) return;
  const auto start = Clock::now();
  program->Send("i");
  double released_after = 0;
  if (c.deleted_by_dos) {
    std::this_thread::sleep_for(std::chrono::duration<double>(kHoldSeconds));
    peer->Open("RELEASE");
    ASSERT_TRUE(peer->WaitForSignal("RELEASED")) << peer->Log();
    released_after = SecondsSince(start);
  }
  ASSERT_NE(program->WaitForRow(kVersionQuestion), "") << program->output() << program->errors();
  const double waited = SecondsSince(start);
  RecordProperty("waited_ms", static_cast<int>(waited * 1000));
  RecordProperty("released_ms", static_cast<int>(released_after * 1000));
  EXPECT_GE(waited, c.shortest);
  EXPECT_LE(waited, c.longest);

  program->Send("y");
  ASSERT_NE(program->WaitForRow(kAnnounceQuestion), "") << program->output();
  program->Send("n");
  ASSERT_NE(program->WaitForRow(kPause), "") << program->output();
  program->Send("\rq");
  EXPECT_EQ(program->Wait().status, 0) << program->errors();
  peer->Open("END");
  ExpectEndedByItself(*peer);
  EXPECT_EQ(tree.ReadFile(kListFile), InstallFlowFile(kListFile));
  EXPECT_EQ(tree.Names(kLordDir),
            (std::vector<std::string>{"3RDPARTY.DAT", "LORD.EXE", "MIREFEN"}));
}

INSTANTIATE_TEST_SUITE_P(DosBoxBeside, LockHeldByDos,
                         ::testing::Values(DosLockCase{"DeletedByDos", true, kHoldSeconds, 2.9},
                                           DosLockCase{"Abandoned", false, 2.5, 15}),
                         [](const ::testing::TestParamInfo<DosLockCase>& info) {
                           return std::string(info.param.name);
                         });

// What a DOS command saw of one file: the names IF EXIST found, TYPE's output, COPY's copy.
struct Seen {
  bool exists = false;
  std::string typed;
  bool copied = false;
  std::string copy;
};

// Batch lines that look at each file with IF EXIST, TYPE and COPY; `look` names the results.
std::vector<std::string> LookAt(const std::string& look, const std::vector<std::string>& files) {
  std::vector<std::string> batch = {"ECHO found> D:\\" + look + ".EX"};
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string name = DosName(files[i]);
    const std::string base = "D:\\" + look + std::to_string(i);
    batch.push_back("IF EXIST " + name + " ECHO F" + std::to_string(i) + ">> D:\\" + look + ".EX");
    batch.push_back("TYPE " + name + " > " + base + ".TYP");
    batch.push_back("COPY " + name + " " + base + ".CPY > NUL");
  }
  return batch;
}

std::vector<Seen> SeenBy(const DosBoxPeer& peer, const std::string& look, std::size_t count) {
  const std::string found = peer.ReadFile(look + ".EX");
  std::vector<Seen> seen(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string base = look + std::to_string(i);
    seen[i].exists = found.find("F" + std::to_string(i) + "\r\n") != std::string::npos;
    seen[i].typed = peer.ReadFile(base + ".TYP");
    seen[i].copied = peer.Exists(base + ".CPY");
    seen[i].copy = peer.ReadFile(base + ".CPY");
  }
  return seen;
}

// The program's Install creates the list and the news file, and its report run creates the
// report and holds its lock at the last page, while DOSBox runs and has read both folders.
// Today's fact: DOS's directory search (IF EXIST, COPY) does not find any of them, though TYPE
// opens each by its name, and DEL cannot remove the lock; after RESCAN all are found and copied
// byte for byte. A DOSBox started
// afterwards finds the files at once.
TEST_F(DosBoxBeside, FilesTheProgramCreatesAreFoundAfterRescan) {
  testing_support::MakeSampleTree(tree.root(), {"--config", "--players", "6"});
  const std::vector<std::string> files = {kListFile, kNewsFile, kReportFile, kReportLockFile};
  auto peer = StartPeer(Join({kNodeInTheGame,
                              WaitAtGate("MADE"),
                              LookAt("BEFORE", files),
                              {"DEL " + DosName(kReportLockFile) + " > NUL"},
                              kRescan,
                              LookAt("AFTER", files),
                              {Signal("SEEN")}}),
                        {"MADE"});
  if (!peer) return;
  auto program = StartProgram();
  if (HasFailure()) return;
  program->Send(kInstallKeys);
  ASSERT_NE(program->WaitForRow(kMenuTitle), "") << program->output() << program->errors();
  // The report of six players is more than one page: the program holds the report's lock while
  // it waits at the end of the first.
  program->Send("r");
  ASSERT_NE(program->WaitForScreen([](const std::string& screen) {
    return screen.find("Ready to display next screen") != std::string::npos;
  }),
            "")
      << program->output() << program->errors();
  std::vector<std::string> written;
  for (const std::string& file : files) {
    ASSERT_TRUE(tree.Exists(file)) << file;
    written.push_back(tree.ReadFile(file));
  }
  peer->Open("MADE");
  ASSERT_TRUE(peer->WaitForSignal("SEEN")) << peer->Log();
  EXPECT_TRUE(tree.Exists(kReportLockFile)) << "DEL removed the lock before RESCAN";
  program->Send("\r");
  EXPECT_EQ(program->Wait().status, 0) << program->errors();
  ExpectEndedByItself(*peer);

  const std::vector<Seen> before = SeenBy(*peer, "BEFORE", files.size());
  const std::vector<Seen> after = SeenBy(*peer, "AFTER", files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i]);
    EXPECT_FALSE(before[i].exists) << "IF EXIST found it before RESCAN";
    EXPECT_FALSE(before[i].copied) << "COPY found it before RESCAN";
    EXPECT_EQ(before[i].typed, written[i]) << "TYPE did not open it by name before RESCAN";
    EXPECT_TRUE(after[i].exists);
    EXPECT_TRUE(after[i].copied);
    EXPECT_EQ(after[i].copy, written[i]);
    EXPECT_EQ(after[i].typed, written[i]);
  }

  // A node started after the program's run sees the files it left.
  const std::vector<std::string> left = {kListFile, kNewsFile, kReportFile};
  auto fresh = StartPeer(Join({kNodeInTheGame, LookAt("FRESH", left)}));
  ASSERT_NE(fresh, nullptr);
  ExpectEndedByItself(*fresh);
  const std::vector<Seen> restarted = SeenBy(*fresh, "FRESH", left.size());
  for (std::size_t i = 0; i < left.size(); ++i) {
    SCOPED_TRACE(left[i]);
    EXPECT_TRUE(restarted[i].exists);
    EXPECT_EQ(restarted[i].copy, written[i]);
  }
}

}  // namespace
