#include "files/file_locks.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/held_locks.h"
#include "platform/front_end.h"
#include "platform/pc/console.h"
#include "support/temp_tree.h"
#include "support/test_front_end.h"

namespace {

namespace console = platform::console;
using testing_support::ProgramEnd;
using testing_support::RunUntilEnd;

constexpr std::uint64_t kNoon = 12ull * 3600 * 1000;
constexpr std::uint64_t kMidnight = 24ull * 3600 * 1000;

const char kGuarded[] = "C:\\DOORS\\MIRE\\MIREFEN.CFG";
const char kFolder[] = "DOORS/MIRE";
const char kGuardedFile[] = "DOORS/MIRE/MIREFEN.CFG";
const char kLockFile[] = "DOORS/MIRE/MIREFEN.CFX";
const char kContent[] = "C:\\DOORS\\LORD\\\r\nThe Board\r\n";

// The test clock, counting how often the tick counter is read.
class CountingFrontEnd : public testing_support::TestFrontEnd {
 public:
  using TestFrontEnd::TestFrontEnd;
  std::uint32_t TicksSinceMidnight() override {
    ++tick_reads;
    return TestFrontEnd::TicksSinceMidnight();
  }
  int tick_reads = 0;
};

class FileLocksTest : public ::testing::Test {
 protected:
  FileLocksTest() {
    console::Reset();
    platform::ForgetHeldLocks();
    tree.WriteFile(kGuardedFile, kContent);
    StartClockAt(kNoon);
  }
  ~FileLocksTest() override {
    platform::SetFrontEnd(nullptr);
    platform::ForgetHeldLocks();
  }

  void StartClockAt(std::uint64_t ms_since_midnight) {
    front_end = std::make_unique<CountingFrontEnd>(ms_since_midnight);
    platform::SetFrontEnd(front_end.get());
    // A wait that never ends would otherwise hang the test.
    front_end->At(60000, [] { throw ProgramEnd{-1}; });
  }

  // The names in the module folder, sorted.
  std::vector<std::string> Listing() const { return tree.Names(kFolder); }

  bool AllDelaysAre5Ms() const {
    const auto& delays = front_end->delays();
    return std::all_of(delays.begin(), delays.end(), [](std::uint32_t ms) { return ms == 5; });
  }

  void ExpectGuardedUntouched() const { EXPECT_EQ(tree.ReadFile(kGuardedFile), kContent); }

  testing_support::TempTree tree;
  std::unique_ptr<CountingFrontEnd> front_end;
};

using Names = std::vector<std::string>;

TEST(LockNameTest, LastCharacterBecomesX) {
  struct Case {
    const char* name;
    const char* lock;
  };
  const Case cases[] = {
      {"C:\\DOORS\\LORD\\3RDPARTY.DAT", "C:\\DOORS\\LORD\\3RDPARTY.DAX"},
      {"C:\\DOORS\\MIRE\\MIREFEN.CFG", "C:\\DOORS\\MIRE\\MIREFEN.CFX"},
      {"C:\\DOORS\\LORD\\LOGNOW.TXT", "C:\\DOORS\\LORD\\LOGNOW.TXX"},
      {"C:\\DOORS\\LORD\\OUT.5", "C:\\DOORS\\LORD\\OUT.X"},
      {"C:\\DOORS\\LORD\\OUT.15", "C:\\DOORS\\LORD\\OUT.1X"},
      {"C:\\DOORS\\MIRE\\MirePlay.dat", "C:\\DOORS\\MIRE\\MirePlay.daX"},
      {"A", "X"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(LockName(c.name).str(), c.lock) << c.name;
}

TEST_F(FileLocksTest, FileExistsAnswersForReadableFilesOnly) {
  tree.MakeDir("DOORS/MIRE/SUB.DIR");
  tree.WriteFile("DOORS/MIRE/CLOSED.DAT", "x");
  chmod(tree.Host("DOORS/MIRE/CLOSED.DAT").c_str(), 0);
  struct Case {
    const char* name;
    bool exists;
  };
  const Case cases[] = {
      {kGuarded, true},
      {"c:\\doors\\mire\\mirefen.cfg", true},
      {"C:/Doors/Mire/MireFen.Cfg", true},
      {"\\DOORS\\MIRE\\MIREFEN.CFG", true},
      {"C:\\DOORS\\MIRE\\MIREFEN.CFX", false},
      {"C:\\DOORS\\NOPE\\MIREFEN.CFG", false},
      {"C:\\DOORS\\MIRE\\SUB.DIR", false},
      {"C:\\DOORS\\MIRE\\CLOSED.DAT", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(FileExists(c.name), c.exists) << c.name;
}

TEST_F(FileLocksTest, DeleteIfExistsErasesOnlyWhatFileExistsFinds) {
  tree.WriteFile("DOORS/MIRE/mirefen.dat", "old");
  tree.WriteFile("DOORS/MIRE/CLOSED.DAT", "x");
  chmod(tree.Host("DOORS/MIRE/CLOSED.DAT").c_str(), 0);
  tree.MakeDir("DOORS/MIRE/SUB.DIR");
  EXPECT_EQ(RunUntilEnd([] {
              DeleteIfExists("C:\\DOORS\\MIRE\\MIREFEN.DAT");
              DeleteIfExists("C:\\DOORS\\MIRE\\GONE.DAT");
              DeleteIfExists("C:\\DOORS\\NOPE\\GONE.DAT");
              DeleteIfExists("C:\\DOORS\\MIRE\\CLOSED.DAT");
              DeleteIfExists("C:\\DOORS\\MIRE\\SUB.DIR");
            }),
            std::nullopt);
  EXPECT_EQ(Listing(), (Names{"CLOSED.DAT", "MIREFEN.CFG", "SUB.DIR"}));
}

TEST_F(FileLocksTest, AFailingEraseIsARunTimeError) {
  tree.WriteFile("DOORS/MIRE/MIREFEN.DAT", "old");
  chmod(tree.Host("DOORS/MIRE/MIREFEN.DAT").c_str(), 0444);
  EXPECT_EQ(RunUntilEnd([] { DeleteIfExists("C:\\DOORS\\MIRE\\MIREFEN.DAT"); }), 5);
  EXPECT_EQ(testing_support::RowTrimmed(1),
            "Runtime error 5 at DeleteIfExists C:\\DOORS\\MIRE\\MIREFEN.DAT.");
  EXPECT_TRUE(tree.Exists("DOORS/MIRE/MIREFEN.DAT"));
}

TEST_F(FileLocksTest, AFreeLockIsTakenAtOnceAndGivenBack) {
  ASSERT_EQ(RunUntilEnd([] { LockFile(kGuarded); }), std::nullopt);
  EXPECT_EQ(Listing(), (Names{"MIREFEN.CFG", "MIREFEN.CFX"}));
  EXPECT_EQ(tree.ReadFile(kLockFile), "");
  EXPECT_EQ(front_end->tick_reads, 1);
  EXPECT_TRUE(front_end->delays().empty());

  ASSERT_EQ(RunUntilEnd([] { UnlockFile(kGuarded); }), std::nullopt);
  EXPECT_EQ(Listing(), (Names{"MIREFEN.CFG"}));
  ExpectGuardedUntouched();
  // No lock: no error, nothing happens.
  ASSERT_EQ(RunUntilEnd([] { UnlockFile(kGuarded); }), std::nullopt);
  EXPECT_EQ(Listing(), (Names{"MIREFEN.CFG"}));
}

TEST_F(FileLocksTest, ALowerCaseNameGetsACapitalXAndOneSpellingOnly) {
  tree.WriteFile("DOORS/MIRE/MirePlay.dat", "");
  ASSERT_EQ(RunUntilEnd([] { LockFile("C:\\DOORS\\MIRE\\MirePlay.dat"); }), std::nullopt);
  EXPECT_EQ(Listing(), (Names{"MIREFEN.CFG", "MIREPLAY.DAX", "MirePlay.dat"}));
  // Another spelling of the same name finds the same lock.
  ASSERT_EQ(RunUntilEnd([] { UnlockFile("C:\\DOORS\\MIRE\\mireplay.dat"); }), std::nullopt);
  EXPECT_EQ(Listing(), (Names{"MIREFEN.CFG", "MirePlay.dat"}));
}

TEST_F(FileLocksTest, HeldLocksAreKnownUntilGivenBack) {
  ASSERT_EQ(RunUntilEnd([] { LockFile(kGuarded); }), std::nullopt);
  // A stop from outside removes the lock this process holds...
  platform::RemoveHeldLocks();
  EXPECT_FALSE(tree.Exists(kLockFile));

  ASSERT_EQ(RunUntilEnd([] {
              LockFile(kGuarded);
              UnlockFile(kGuarded);
            }),
            std::nullopt);
  // ...but not one that another process took after this one gave its own back.
  tree.WriteFile(kLockFile, "");
  platform::RemoveHeldLocks();
  EXPECT_TRUE(tree.Exists(kLockFile));
}

TEST_F(FileLocksTest, ALockRemovedByItsOwnerEndsTheWaitAsSoonAsItIsGone) {
  struct Case {
    const char* spelling;
    std::uint64_t removed_at_ms;
  };
  const Case cases[] = {
      {"MIREFEN.CFX", 1},
      {"MIREFEN.CFX", 1000},
      {"mirefen.cfx", 1500},
      {"MireFen.Cfx", 2900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.spelling) + " " + std::to_string(c.removed_at_ms));
    StartClockAt(kNoon);
    const std::string foreign = std::string(kFolder) + "/" + c.spelling;
    tree.WriteFile(foreign, "");
    front_end->At(c.removed_at_ms, [&] { std::filesystem::remove(tree.Host(foreign)); });
    ASSERT_EQ(RunUntilEnd([] { LockFile(kGuarded); }), std::nullopt);
    EXPECT_GE(front_end->ElapsedMs(), c.removed_at_ms);
    EXPECT_LE(front_end->ElapsedMs(), c.removed_at_ms + 5);
    EXPECT_TRUE(AllDelaysAre5Ms());
    EXPECT_EQ(Listing(), (Names{"MIREFEN.CFG", "MIREFEN.CFX"}));
    ExpectGuardedUntouched();
    std::filesystem::remove(tree.Host(kLockFile));
  }
}

TEST_F(FileLocksTest, ALockNobodyRemovesIsBrokenAfter55Ticks) {
  struct Case {
    const char* spelling;
    std::uint64_t clock_start_ms;
  };
  // About 3.02 s of waiting, also when midnight comes during the wait.
  const Case cases[] = {
      {"MIREFEN.CFX", kNoon},
      {"mirefen.cfx", kNoon},
      {"MireFen.cfX", kNoon},
      {"MIREFEN.CFX", kMidnight - 2000},
      {"MIREFEN.CFX", kMidnight - 1000},
      {"MIREFEN.CFX", kMidnight - 100},
      {"MIREFEN.CFX", kMidnight - 10},
      {"MIREFEN.CFX", kMidnight - 3000},
      {"MIREFEN.CFX", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.spelling) + " from " + std::to_string(c.clock_start_ms));
    StartClockAt(c.clock_start_ms);
    tree.WriteFile(std::string(kFolder) + "/" + c.spelling, "");
    ASSERT_EQ(RunUntilEnd([] { LockFile(kGuarded); }), std::nullopt);
    EXPECT_GE(front_end->ElapsedMs(), 2960u);
    EXPECT_LE(front_end->ElapsedMs(), 3080u);
    EXPECT_TRUE(AllDelaysAre5Ms());
    EXPECT_EQ(Listing(), (Names{"MIREFEN.CFG", "MIREFEN.CFX"}));
    ExpectGuardedUntouched();
    std::filesystem::remove(tree.Host(kLockFile));
  }
}

TEST_F(FileLocksTest, ASecondLockWithoutUnlockWaitsOutTheTimeOut) {
  ASSERT_EQ(RunUntilEnd([] {
              LockFile(kGuarded);
              LockFile(kGuarded);
            }),
            std::nullopt);
  EXPECT_GE(front_end->ElapsedMs(), 2960u);
  EXPECT_LE(front_end->ElapsedMs(), 3080u);
  EXPECT_EQ(Listing(), (Names{"MIREFEN.CFG", "MIREFEN.CFX"}));
  ExpectGuardedUntouched();
}

TEST_F(FileLocksTest, ALockTakenAgainByAnotherProcessKeepsTheWaitGoing) {
  tree.WriteFile(kLockFile, "");
  // The owner gives its lock back and another process takes it before this one looks again.
  front_end->At(1000, [&] {
    std::filesystem::remove(tree.Host(kLockFile));
    tree.WriteFile("DOORS/MIRE/mirefen.cfx", "");
  });
  front_end->At(2000, [&] { std::filesystem::remove(tree.Host("DOORS/MIRE/mirefen.cfx")); });
  ASSERT_EQ(RunUntilEnd([] { LockFile(kGuarded); }), std::nullopt);
  EXPECT_GE(front_end->ElapsedMs(), 2000u);
  EXPECT_LE(front_end->ElapsedMs(), 2005u);
  EXPECT_EQ(Listing(), (Names{"MIREFEN.CFG", "MIREFEN.CFX"}));
}

// A lock counts as abandoned only when the same lock file (device and inode) has stood for the
// time-out: a new holder's lock under the name, in any spelling, starts the count again.
TEST_F(FileLocksTest, ANewLockFileUnderTheNameStartsTheStaleCountAgain) {
  struct Case {
    const char* spelling;
    std::uint64_t replaced_at_ms;
  };
  const Case cases[] = {{"MIREFEN.CFX", 1000}, {"mirefen.cfx", 2000}, {"MIREFEN.CFX", 2900}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.spelling) + " " + std::to_string(c.replaced_at_ms));
    StartClockAt(kNoon);
    tree.WriteFile(kLockFile, "");
    const std::string next = std::string(kFolder) + "/" + c.spelling;
    front_end->At(c.replaced_at_ms, [&] {
      std::filesystem::remove(tree.Host(kLockFile));
      tree.WriteFile(next, "");
    });
    ASSERT_EQ(RunUntilEnd([] { LockFile(kGuarded); }), std::nullopt);
    EXPECT_GE(front_end->ElapsedMs(), c.replaced_at_ms + 2960);
    EXPECT_LE(front_end->ElapsedMs(), c.replaced_at_ms + 3080);
    EXPECT_EQ(Listing(), (Names{"MIREFEN.CFG", "MIREFEN.CFX"}));
    ExpectGuardedUntouched();
    std::filesystem::remove(tree.Host(kLockFile));
  }
}

// A live run's lock (an open-file-description lock on the lock file, as every run of this
// program takes on its own) is never broken: the wait goes on until it is given back, and past
// the wait limit the run ends busy, having changed nothing. Once the holder's open lock is gone
// (the holder ended without removing its file), the stale count starts from there.
TEST_F(FileLocksTest, ALiveRunsLockIsNeverBroken) {
  struct Case {
    const char* what;
    std::uint64_t released_at_ms;  // 0: held throughout
    std::uint64_t removed_at_ms;   // 0: never removed
    std::optional<int> end;
    std::uint64_t min_ms, max_ms;
  };
  const Case cases[] = {
      {"held past the limit", 0, 0, kBusyStatus, 9900, 10100},
      {"given back", 0, 7000, std::nullopt, 7000, 7005},
      {"holder gone, file left", 4000, 0, std::nullopt, 4000 + 2960, 4000 + 3080},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartClockAt(kNoon);
    SetLockWaitLimit(10);
    tree.WriteFile(kLockFile, "");
    int holder = open(tree.Host(kLockFile).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &whole), 0);
    if (c.released_at_ms != 0)
      front_end->At(c.released_at_ms, [&] {
        close(holder);
        holder = -1;
      });
    if (c.removed_at_ms != 0)
      front_end->At(c.removed_at_ms, [&] { std::filesystem::remove(tree.Host(kLockFile)); });
    EXPECT_EQ(RunUntilEnd([] { LockFile(kGuarded); }), c.end);
    SetLockWaitLimit(kDefaultLockWaitSeconds);
    if (holder >= 0) close(holder);
    EXPECT_GE(front_end->ElapsedMs(), c.min_ms);
    EXPECT_LE(front_end->ElapsedMs(), c.max_ms);
    EXPECT_EQ(Listing(), (Names{"MIREFEN.CFG", "MIREFEN.CFX"}));
    ExpectGuardedUntouched();
    if (c.end == kBusyStatus) {
      EXPECT_EQ(
          front_end->errors(),
          std::vector<std::string>{"Busy: the lock C:\\DOORS\\MIRE\\MIREFEN.CFX stayed held by "
                                   "another run for 10 s; nothing more was done."});
    }
    std::filesystem::remove(tree.Host(kLockFile));
    console::Reset();
  }
}

// Every lock taken holds an open-file-description lock while it is held, so that other runs
// see it live; it is closed before its name is removed, and only the run's own file goes.
TEST_F(FileLocksTest, AHeldLockIsSeenLiveAndClosedBeforeItsNameGoes) {
  ASSERT_EQ(RunUntilEnd([] { LockFile(kGuarded); }), std::nullopt);
  const int look = open(tree.Host(kLockFile).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(look, 0);
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(look, F_OFD_GETLK, &probe), 0);
  EXPECT_EQ(probe.l_type, F_WRLCK);
  // This run's own look does not take its own lock for another live run's.
  EXPECT_FALSE(platform::dos::LookAtLock(LockName(kGuarded).view()).live_holder);
  ASSERT_EQ(RunUntilEnd([] { UnlockFile(kGuarded); }), std::nullopt);
  EXPECT_EQ(Listing(), (Names{"MIREFEN.CFG"}));
  // The removed file's lock went with the last descriptor of this run on it.
  probe = {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(look, F_OFD_GETLK, &probe), 0);
  EXPECT_EQ(probe.l_type, F_UNLCK);
  close(look);
}

TEST_F(FileLocksTest, NamesWhoseLockWouldBeTheFileItselfAreNotGuarded) {
  const std::string long_name = "C:\\DOORS\\MIRE\\" + std::string(62, 'A') + ".DAT";
  ASSERT_EQ(long_name.size(), 80u);
  tree.WriteFile("DOORS/MIRE/NOTES.TXX", "keep");
  tree.WriteFile("DOORS/MIRE/notes.tx", "keep too");
  for (const std::string& name :
       {std::string("C:\\DOORS\\MIRE\\NOTES.TXX"), std::string("C:\\DOORS\\MIRE\\notes.tx"),
        std::string("C:\\DOORS\\MIRE\\NOTES.TXx"), long_name, std::string()}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(RunUntilEnd([&] {
                LockFile(name);
                LockFile(name);
                UnlockFile(name);
              }),
              std::nullopt);
  }
  EXPECT_EQ(Listing(), (Names{"MIREFEN.CFG", "NOTES.TXX", "notes.tx"}));
  EXPECT_EQ(tree.ReadFile("DOORS/MIRE/NOTES.TXX"), "keep");
  EXPECT_EQ(tree.ReadFile("DOORS/MIRE/notes.tx"), "keep too");
  EXPECT_TRUE(front_end->delays().empty());
}

TEST_F(FileLocksTest, ALockThatCannotBeMadeIsARunTimeError) {
  EXPECT_EQ(RunUntilEnd([] { LockFile("C:\\DOORS\\NOPE\\3RDPARTY.DAT"); }), 3);
  EXPECT_EQ(testing_support::RowTrimmed(1),
            "Runtime error 3 at LockFile C:\\DOORS\\NOPE\\3RDPARTY.DAX.");

  console::Reset();
  chmod(tree.Host(kFolder).c_str(), 0555);
  EXPECT_EQ(RunUntilEnd([] { LockFile(kGuarded); }), 5);
  EXPECT_EQ(testing_support::RowTrimmed(1),
            "Runtime error 5 at LockFile C:\\DOORS\\MIRE\\MIREFEN.CFX.");
  chmod(tree.Host(kFolder).c_str(), 0755);
  ExpectGuardedUntouched();
}

TEST_F(FileLocksTest, AStaleLockThatCannotBeErasedIsARunTimeError) {
  tree.WriteFile(kLockFile, "");
  chmod(tree.Host(kFolder).c_str(), 0555);
  EXPECT_EQ(RunUntilEnd([] { LockFile(kGuarded); }), 5);
  EXPECT_EQ(testing_support::RowTrimmed(1),
            "Runtime error 5 at DeleteIfExists C:\\DOORS\\MIRE\\MIREFEN.CFX.");
  EXPECT_GE(front_end->ElapsedMs(), 2960u);
  chmod(tree.Host(kFolder).c_str(), 0755);
  ExpectGuardedUntouched();
}

// A stale lock is broken whatever is in its place but a folder: a link too, dangling or not,
// and only the link goes, never the file it names.
TEST_F(FileLocksTest, AStaleLockThatIsALinkIsBrokenLikeAnyOther) {
  tree.WriteFile("elsewhere/KEEP.TXT", "kept");
  for (const std::string& target : {tree.Host("elsewhere/KEEP.TXT"), tree.Host("elsewhere/NONE")}) {
    SCOPED_TRACE(target);
    StartClockAt(kNoon);
    std::filesystem::create_symlink(target, tree.Host(kLockFile));
    ASSERT_EQ(RunUntilEnd([] { LockFile(kGuarded); }), std::nullopt);
    EXPECT_GE(front_end->ElapsedMs(), 2960u);
    EXPECT_LE(front_end->ElapsedMs(), 3080u);
    EXPECT_FALSE(std::filesystem::is_symlink(tree.Host(kLockFile)));
    EXPECT_EQ(tree.ReadFile(kLockFile), "");
    ASSERT_EQ(RunUntilEnd([] { UnlockFile(kGuarded); }), std::nullopt);
    EXPECT_EQ(Listing(), (Names{"MIREFEN.CFG"}));
  }
  EXPECT_EQ(tree.Names("elsewhere"), (Names{"KEEP.TXT"}));
  EXPECT_EQ(tree.ReadFile("elsewhere/KEEP.TXT"), "kept");
}

// A run whose lock another run broke as stale (a stalled disk) puts nothing in place: its work
// file goes, the file stays as the other run made it, and the run ends with the error instead
// of reporting the change as made. It never removes the other run's lock, on Unlock nor when
// it is stopped.
TEST_F(FileLocksTest, ARunWhoseLockWasBrokenPutsNothingInPlaceAndLeavesTheOtherLock) {
  const std::string other_lock_content = "the other run's";
  for (bool appending : {false, true}) {
    SCOPED_TRACE(appending ? "append" : "write anew");
    auto writer = std::make_unique<platform::dos::TextWriter>();
    ASSERT_EQ(RunUntilEnd([&] {
                LockFile(kGuarded);
                ASSERT_EQ(appending ? writer->Append(kGuarded) : writer->Create(kGuarded),
                          platform::dos::kOk);
                ASSERT_EQ(writer->WriteLine("ours"), platform::dos::kOk);
              }),
              std::nullopt);
    // The other run breaks the lock, takes its own and writes the file.
    std::filesystem::remove(tree.Host(kLockFile));
    tree.WriteFile(kLockFile, other_lock_content);
    tree.WriteFile(kGuardedFile, "theirs\r\n");
    EXPECT_EQ(writer->Close(), platform::dos::kAccessDenied);
    EXPECT_EQ(platform::dos::RefusalNote(),
              "the lock " + tree.Host(kLockFile) +
                  " was broken by another run meanwhile; nothing was put in place.");
    EXPECT_EQ(tree.ReadFile(kGuardedFile), "theirs\r\n");
    EXPECT_EQ(Listing(), (Names{"MIREFEN.CFG", "MIREFEN.CFX"}));
    ASSERT_EQ(RunUntilEnd([] { UnlockFile(kGuarded); }), std::nullopt);
    EXPECT_EQ(tree.ReadFile(kLockFile), other_lock_content);
    // Stopped from outside with the broken lock noted: the other run's lock stays too.
    ASSERT_EQ(RunUntilEnd([] { LockFile("C:\\DOORS\\MIRE\\MF-Usage.txt"); }), std::nullopt);
    std::filesystem::remove(tree.Host("DOORS/MIRE/MF-USAGE.TXX"));
    tree.WriteFile("DOORS/MIRE/MF-USAGE.TXX", other_lock_content);
    platform::RemoveHeldLocks();
    EXPECT_EQ(tree.ReadFile("DOORS/MIRE/MF-USAGE.TXX"), other_lock_content);
    std::filesystem::remove(tree.Host("DOORS/MIRE/MF-USAGE.TXX"));
    std::filesystem::remove(tree.Host(kLockFile));
    tree.WriteFile(kGuardedFile, kContent);
  }
}

TEST_F(FileLocksTest, ALockThatCannotBeOpenedEndsTheWaitWithARunTimeError) {
  // A folder in the lock's place can be neither tested nor erased: after the time-out the
  // program stops instead of waiting for ever.
  tree.MakeDir("DOORS/MIRE/MIREFEN.CFX");
  EXPECT_EQ(RunUntilEnd([] { LockFile(kGuarded); }), 5);
  EXPECT_EQ(testing_support::RowTrimmed(1),
            "Runtime error 5 at LockFile C:\\DOORS\\MIRE\\MIREFEN.CFX.");
  EXPECT_GE(front_end->ElapsedMs(), 2960u);
  EXPECT_LE(front_end->ElapsedMs(), 3080u);
  ExpectGuardedUntouched();
}

}  // namespace
