// The sample-tree maker never leaves half a tree: when a file cannot be written part-way (here the
// players' file, past a limit on file sizes that the run is given), everything it made is removed
// again, the folders it made on the way too, and it says why.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/batch_run.h"
#include "support/host_commands.h"
#include "support/temp_tree.h"

namespace fs = std::filesystem;

namespace {

struct HalfTreeCase {
  const char* name;
  const char* dir;                       // the tree's folder, below the test's own
  bool made_before;                      // the folder is there before the run
  bool old_tree;                         // and holds an earlier sample tree
  std::vector<std::string> names_after;  // the test's folder after the failed run
};

const std::vector<HalfTreeCase> kHalfTreeCases = {
    {"folders_it_made", "new/tree", false, false, {}},
    {"an_empty_folder", "tree", true, false, {"tree"}},
    {"a_folder_with_an_old_tree", "tree", true, true, {"tree"}},
};

class SampleTreeMaker : public ::testing::TestWithParam<HalfTreeCase> {};

TEST_P(SampleTreeMaker, RemovesWhatItMadeWhenAFileCannotBeWritten) {
  const HalfTreeCase& c = GetParam();
  testing_support::TempTree tree;
  const std::string dir = tree.Host(c.dir);
  if (c.made_before) tree.MakeDir(c.dir);
  if (c.old_tree) testing_support::MakeSampleTree(dir);
  const std::string tool = std::string(MIRECFG_BINARY_DIR) + "/tools/make-sample-tree";
  // 2000 players are 230,000 bytes; the run may write files of 32 KiB at most, and is told so by
  // a failing write (EFBIG) instead of a signal.
  const testing_support::CommandResult run = testing_support::RunCommand(
      {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 64; exec \"$0\" \"$@\"", tool, "--exe",
       testing_support::BuiltProgram(), "--players", "2000", dir},
      tree.Host("tool.log"));
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("MirePlay.dat: File too large"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("is removed"), std::string::npos) << run.output;
  fs::remove(tree.Host("tool.log"));
  EXPECT_EQ(tree.Names(""), c.names_after);
  if (c.made_before) {
    EXPECT_EQ(tree.Names(c.dir), std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SampleTreeMaker, ::testing::ValuesIn(kHalfTreeCases),
                         [](const ::testing::TestParamInfo<HalfTreeCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
