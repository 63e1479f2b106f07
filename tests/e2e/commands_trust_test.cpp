// The commands in game folders that other Unix accounts share (run as root; elsewhere skipped):
// a configuration another account could have written or put in place directs no command, the
// read-only ones included. `status` would otherwise look at and read the files its LORD folder
// line names on root's behalf.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/sample_tree.h"
#include "support/shared_tree.h"
#include "support/temp_tree.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BbsGid;
using testing_support::kConfigFile;
using testing_support::kLordDir;
using testing_support::kModuleDir;
using testing_support::kNodeAccount;
using testing_support::RunShared;
using testing_support::SetAttributes;
using testing_support::SharedResult;
using testing_support::SharedRun;
using testing_support::SharedTree;
using testing_support::TempTree;
using testing_support::UidOf;
using testing_support::WriteHostFile;

// The node's configuration in the module's folder, in the layout before the sticky bit: its
// LORD folder line names a folder only root may read.
TEST(CommandsTrust, StatusFollowsNoPlantedConfiguration) {
  REQUIRE_ACCOUNTS();
  SharedTree shared;
  TempTree outside;
  chmod(outside.root().c_str(), 0700);
  WriteHostFile(outside.Host("LORD/3RDPARTY.DAT"), "; root's own list\r\n");
  for (const std::string& folder : {kLordDir, kModuleDir})
    SetAttributes(shared.Host(folder), 02775, 0, BbsGid());
  const std::string config = shared.Host(kConfigFile);
  fs::remove(config);
  WriteHostFile(config, testing_support::ConfigFile({.lord_dir = "C:\\OUTSIDE\\LORD\\"}));
  SetAttributes(config, 0664, UidOf(kNodeAccount), BbsGid());
  fs::create_directory_symlink(outside.root(), shared.Host("OUTSIDE"));

  const std::string refusal = "MIRECFG.EXE: " + config + " belongs to " + kNodeAccount + " (uid " +
                              std::to_string(UidOf(kNodeAccount)) + ")";
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"status"}, std::vector<std::string>{"status", "--json"}}) {
    SCOPED_TRACE(arguments.back());
    SharedRun run;
    run.arguments = arguments;
    const SharedResult result = RunShared(shared, run);
    EXPECT_EQ(result.status, 5);
    EXPECT_NE(result.errors.find(refusal), std::string::npos) << result.errors;
    EXPECT_EQ(result.output.find("3RDPARTY.DAT"), std::string::npos) << result.output;
  }
}

}  // namespace
