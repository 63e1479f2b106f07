// The game's folders as nodes share them on real file systems: served over SMB by an smbd of the
// test's own and mounted with smbnetfs, and on FAT16 and FAT32 disks read by the kernel's vfat
// driver (in a libguestfs appliance, mounted with guestmount). Every writing flow ends through the
// mount byte for byte as on the local disk, with no lock file, work file or FUSE's hidden name left
// behind, and the lock files hold both ways: a lock held by a node on the folder's own side is
// waited for through the mount, and the program's lock through the mount is seen and waited for
// there.
//
// Where a piece is missing each test is skipped with the reason; with MIRECFG_REQUIRE_SMB or
// MIRECFG_REQUIRE_FAT set (CI sets them) it fails instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/fat_image.h"
#include "support/shared_tree_checks.h"
#include "support/smb_mount.h"
#include "support/temp_tree.h"
#include "support/writing_flows.h"

namespace fs = std::filesystem;

namespace {

using testing_support::FatType;
using testing_support::MountedTree;
using testing_support::WritingFlow;

// The test is skipped with the reason, or fails where the variable `required` is set.
void Unavailable(const std::string& why, const char* required, const char* what) {
  if (std::getenv(required)) FAIL() << what << " cannot be used: " << why;
  GTEST_SKIP() << what << " cannot be used here: " << why;
}

std::string FlowName(const ::testing::TestParamInfo<WritingFlow>& info) {
  return info.param.name;
}

// ---- SMB ----

// smbnetfs's mount options: its defaults, and FUSE's caches of names and attributes off. With the
// defaults a file that a node on the server's side changed may be read at its old size for up to
// a second after the client last looked at it; with the caches off every read is the server's
// file as it is now.
struct MountCase {
  const char* name;
  std::vector<std::string> options;
  bool reads_are_fresh;
};
const std::vector<MountCase> kMounts = {
    {"defaults", {}, false},
    {"caches_off", {"attr_timeout=0", "entry_timeout=0", "negative_timeout=0"}, true},
};

// A tree on the server's side (`served`) and the same tree through the share's mount.
class ThroughSmb : public ::testing::Test {
 protected:
  void Mount(const std::vector<std::string>& options) {
    if (const std::string why = testing_support::WhySmbCannotRun(); !why.empty())
      return Unavailable(why, "MIRECFG_REQUIRE_SMB", "An SMB share");
    fs::create_directories(tree.Host("served"));
    fs::create_directories(tree.Host("client"));
    mount_ = std::make_unique<testing_support::SmbMount>(
        tree.Host("served"), tree.Host("client"), std::vector<testing_support::ShareSetting>{},
        options);
    if (!mount_->unavailable().empty())
      Unavailable(mount_->unavailable(), "MIRECFG_REQUIRE_SMB", "An SMB share");
  }

  void TearDown() override { mount_.reset(); }

  MountedTree Shared() const { return {tree.Host("served"), mount_->share()}; }

  testing_support::TempTree tree;
  std::unique_ptr<testing_support::SmbMount> mount_;  // after the tree: unmounted first
};

class FlowThroughSmb : public ThroughSmb, public ::testing::WithParamInterface<WritingFlow> {};

// The flow's tree is made through the mount, as a sysop on the node makes it: the sample-tree
// maker and the program copy there.
TEST_P(FlowThroughSmb, EndsAsOnTheLocalDisk) {
  const WritingFlow& flow = GetParam();
  Mount({});
  if (IsSkipped() || HasFatalFailure()) return;
  const std::string local = tree.Host("local");
  testing_support::MakeFlowTree(flow, local);
  testing_support::MakeFlowTree(flow, mount_->share());
  testing_support::ExpectFlowAsOnLocalDisk(flow, local, Shared());
}

INSTANTIATE_TEST_SUITE_P(Flows, FlowThroughSmb,
                         ::testing::ValuesIn(testing_support::WritingFlows()), FlowName);

class LocksThroughSmb : public ThroughSmb, public ::testing::WithParamInterface<MountCase> {
 protected:
  void SetUp() override {
    Mount(GetParam().options);
    if (IsSkipped() || HasFatalFailure()) return;
    testing_support::MakeFlowTree(testing_support::kLocksTree, mount_->share());
  }
};

TEST_P(LocksThroughSmb, ALockMadeOnTheServerIsWaitedFor) {
  if (IsSkipped() || HasFatalFailure()) return;
  testing_support::ExpectServersLocksWaitedFor(Shared(), GetParam().reads_are_fresh);
}

TEST_P(LocksThroughSmb, TheProgramsLockIsWaitedForOnTheServer) {
  if (IsSkipped() || HasFatalFailure()) return;
  testing_support::MakeFlowTree(testing_support::kLocksTree, tree.Host("local"));
  testing_support::ExpectProgramsLockWaitedForOnServer(Shared(), tree.Host("local"));
}

INSTANTIATE_TEST_SUITE_P(Mounts, LocksThroughSmb, ::testing::ValuesIn(kMounts),
                         [](const ::testing::TestParamInfo<MountCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- FAT ----

// One test, one mount: a mount takes about 40 seconds, and every test that ctest runs is a
// process of its own. Each case is traced by its file system and name; the trees live on both file
// systems side by side, one for each, its program copied once, each flow's files made anew. On
// FAT the server's side and the client's are the same mount: a peer there is another node on the
// same disk.
TEST(OnFat, EveryFlowAndBothLocksOnFat16AndFat32) {
  if (const std::string why = testing_support::WhyVfatCannotRun(); !why.empty())
    return Unavailable(why, "MIRECFG_REQUIRE_FAT", "A FAT disk");
  testing_support::TempTree tree;
  testing_support::VfatMount mount;
  if (!mount.unavailable().empty())
    return Unavailable(mount.unavailable(), "MIRECFG_REQUIRE_FAT", "A FAT disk");
  ::testing::Test::RecordProperty("mount_ms", static_cast<int>(mount.mount_seconds() * 1000));
  for (const FatType type : {FatType::kFat16, FatType::kFat32}) {
    const std::string fat = testing_support::FatName(type);
    SCOPED_TRACE(fat);
    const std::string root = mount.Folder(type, "tree");
    const MountedTree shared = {root, root};
    for (const WritingFlow& flow : testing_support::WritingFlows()) {
      SCOPED_TRACE(flow.name);
      const std::string local = tree.Host("local");
      testing_support::RemakeFlowTree(flow, local, root);
      double seconds = 0;
      testing_support::ExpectFlowAsOnLocalDisk(flow, local, shared, &seconds);
      ::testing::Test::RecordProperty(fat + "_" + flow.name + "_ms",
                                      static_cast<int>(seconds * 1000));
    }
    testing_support::RemakeFlowTree(testing_support::kLocksTree, tree.Host("local"), root);
    {
      SCOPED_TRACE("a lock made by another node");
      // guestmount may give a process a file another has just grown at its old size for a
      // moment (the test's own read of a report just written was seen so), so what the program
      // read after the wait is judged by the list it leaves, not by its screen.
      testing_support::ExpectServersLocksWaitedFor(shared, /*reads_are_fresh=*/false, fat + "_");
    }
    {
      SCOPED_TRACE("the program's lock");
      testing_support::ExpectProgramsLockWaitedForOnServer(shared, tree.Host("local"));
    }
  }
}

}  // namespace
