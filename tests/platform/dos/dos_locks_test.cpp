// Lock files by their DOS names on real files: the exclusive create that sees a lock in any
// spelling, and the giving back of only the locks that this run made.
#include <gtest/gtest.h>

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

}  // namespace
