// Lock files by their DOS names on real files: the exclusive create that sees a lock in any
// spelling, the giving back of only the locks that this run made, and the breaking of a stale
// lock only within the reach of the accounts that direct the run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dos_test_support.h"
#include "platform/dos/dos.h"

namespace {

namespace dos = platform::dos;
using DosLocksTest = dos_testing::DosFilesTest;

TEST_F(DosLocksTest, ExclusiveCreateSeesTheLockInAnySpelling) {
  tree.MakeDir("lord");
  ASSERT_EQ(dos::CreateExclusive("C:\\LORD\\3rdParty.daX"), dos::kOk);
  EXPECT_EQ(dos::ToHostPath("C:\\LORD\\3rdParty.daX").path, tree.Host("lord/3RDPARTY.DAX"));
  EXPECT_EQ(tree.ReadFile("lord/3RDPARTY.DAX"), "");
  EXPECT_EQ(dos::CreateExclusive("C:\\LORD\\3RDPARTY.DAX"), dos::kFileExists);
  tree.WriteFile("lord/lognow.txx", "");
  EXPECT_EQ(dos::CreateExclusive("C:\\LORD\\LOGNOW.TXX"), dos::kFileExists);
  EXPECT_EQ(Listing("lord"), (std::vector<std::string>{"3RDPARTY.DAX", "lognow.txx"}));
}

// A lock given back goes in whatever spelling it is named, once this run has made it; a lock
// this run never made, or one that another run made after breaking ours, stays.
TEST_F(DosLocksTest, OnlyALockThisRunMadeIsGivenBack) {
  tree.WriteFile("lord/LOGNOW.TXX", "");
  EXPECT_EQ(dos::RemoveOwnLock("C:\\LORD\\LOGNOW.TXX"), dos::kOk);
  EXPECT_TRUE(tree.Exists("lord/LOGNOW.TXX"));

  ASSERT_EQ(dos::CreateLock("C:\\LORD\\3RDPARTY.DAX"), dos::kOk);
  EXPECT_EQ(dos::CreateLock("C:\\LORD\\3rdparty.dax"), dos::kFileExists);
  EXPECT_EQ(dos::RemoveOwnLock("C:\\lord\\3rdParty.daX"), dos::kOk);
  EXPECT_EQ(Listing("lord"), std::vector<std::string>{"LOGNOW.TXX"});

  ASSERT_EQ(dos::CreateLock("C:\\LORD\\3RDPARTY.DAX"), dos::kOk);
  std::filesystem::remove(tree.Host("lord/3RDPARTY.DAX"));
  tree.WriteFile("lord/3RDPARTY.DAX", "another run's");
  EXPECT_EQ(dos::RemoveOwnLock("C:\\LORD\\3RDPARTY.DAX"), dos::kOk);
  EXPECT_EQ(tree.ReadFile("lord/3RDPARTY.DAX"), "another run's");

  // A name that leads to no folder finds no lock.
  EXPECT_EQ(dos::RemoveOwnLock("C:\\NOWHERE\\3RDPARTY.DAX"), dos::kOk);
}

// A stale lock is broken only where every account that directs the run could remove its name
// itself: in a folder that account may not write, the lock stays and the note names it.
TEST_F(DosLocksTest, AStaleLockIsBrokenOnlyWithinTheReachOfTheSteeringAccounts) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to be directed by another account";
  constexpr uid_t kNode = 4711;
  struct Case {
    const char* what;
    mode_t folder_mode;
    int error;
  };
  const Case cases[] = {
      {"a folder the account may write", 0777, dos::kOk},
      {"a folder only root may write", 0755, dos::kAccessDenied},
  };
  ChangeMode("", 0755);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dos::ResetForTests();
    dos::SetDriveMap({{'C', tree.root()}});
    tree.WriteFile("lord/3RDPARTY.DAX", "");
    ChangeMode("lord", c.folder_mode);
    dos::AddSteeringAccount(kNode);
    for (bool by_sight : {false, true}) {
      tree.WriteFile("lord/3RDPARTY.DAX", "");
      bool unbreakable = false;
      const int error = by_sight
                            ? dos::BreakStaleLockFile("C:\\LORD\\3RDPARTY.DAX",
                                                      dos::LookAtLock("C:\\LORD\\3RDPARTY.DAX"))
                            : dos::BreakStaleLock("C:\\LORD\\3RDPARTY.DAX", &unbreakable);
      EXPECT_EQ(error, c.error);
      EXPECT_EQ(tree.Exists("lord/3RDPARTY.DAX"), c.error != dos::kOk);
      if (c.error != dos::kOk) {
        EXPECT_EQ(dos::RefusalNote(), tree.Host("lord/3RDPARTY.DAX") +
                                          " lies beyond the reach of uid 4711, whose "
                                          "configuration or link directs this run; it is not "
                                          "removed on that account's behalf.");
      }
    }
  }
  dos::ResetForTests();
}

}  // namespace
