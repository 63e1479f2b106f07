// Starting the platform: the drive map, the current directory and the program's own path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/batch_run.h"
#include "support/temp_tree.h"

namespace {

using testing_support::BatchResult;
using testing_support::RunBatch;

const std::string kDemo = std::string(MIRECFG_TEST_PROGRAMS_DIR) + "/frontend_demo";

// Screen rows count from 1, the vector from 0.
std::string Row(const std::string& screen, int row) {
  return testing_support::ScreenRows(screen)[static_cast<std::size_t>(row - 1)];
}

TEST(StartPlatform, TheOwnPathKeepsItsLinkAndTheCurrentDirectoryIsSeenThroughTheDrives) {
  testing_support::TempTree tree;
  tree.MakeDir("DOORS/MIRE");
  // The demo is started through this link, so a path that ends in MIRECFG.EXE, not frontend_demo,
  // shows that the link was not resolved.
  ASSERT_EQ(symlink(kDemo.c_str(), tree.Host("DOORS/MIRE/MIRECFG.EXE").c_str()), 0);
  const std::string own = tree.Host("DOORS/MIRE/MIRECFG.EXE");
  struct Case {
    const char* what;
    std::string program;
    std::string directory;
    std::string drives;
    std::string row;
  };
  // In the second case C=/ covers the folder too, but the deeper D: is expected to win, so
  // DOORS/MIRE becomes D:\MIRE.
  const Case cases[] = {
      {"started by its full name", own, tree.Host("DOORS"), "C=" + tree.root(),
       "Own: C:\\DOORS\\MIRE\\MIRECFG.EXE  Dir: C:\\DOORS"},
      {"on a second drive", own, tree.Host("DOORS/MIRE"), "C=/;D=" + tree.Host("DOORS"),
       "Own: D:\\MIRE\\MIRECFG.EXE  Dir: D:\\MIRE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The only key is p, which prints both paths on row 24. No x follows to end the demo with
    // status 0, and the run is expected to end with 255.
    BatchResult result = RunBatch(c.program, c.directory, c.drives, "p");
    EXPECT_EQ(result.status, 255);
    ASSERT_FALSE(result.screens.empty());
    EXPECT_EQ(Row(result.screens.back(), 24), c.row);
  }
}

TEST(StartPlatform, AProblemIsToldOnStandardErrorAndNothingElseHappens) {
  testing_support::TempTree tree;
  tree.MakeDir("NODE1");
  struct Case {
    const char* what;
    std::string directory;
    std::vector<std::string> env;
    std::string message_start;
  };
  // Each case leaves just one thing wrong. In the last one the current directory does lie on C:,
  // so the message has to be about the program's own file.
  const Case cases[] = {
      {"a drive onto a missing directory",
       "/",
       {"MIRECFG_DRIVES=C=" + tree.Host("MISSING")},
       "MIRECFG.EXE: MIRECFG_DRIVES entry \"C=" + tree.Host("MISSING") + "\""},
      {"an empty drive map", "/", {"MIRECFG_DRIVES="}, "MIRECFG.EXE: MIRECFG_DRIVES is empty"},
      {"a current directory on no drive",
       "/",
       {"MIRECFG_DRIVES=C=" + tree.Host("NODE1")},
       "MIRECFG.EXE: "},
      {"the program's own file on no drive",
       tree.Host("NODE1"),
       {"MIRECFG_DRIVES=C=" + tree.Host("NODE1")},
       "MIRECFG.EXE: the program's own file " + kDemo + " lies on no drive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The drive map comes from env here. Had the demo started, x would end it with status 0 after
    // drawing; status 1 and empty output show that main returned as soon as StartPlatform failed.
    BatchResult result = RunBatch(kDemo, c.directory, "", "x", c.env);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors.substr(0, c.message_start.size()), c.message_start) << result.errors;
    // One newline means one line of message, with no second problem reported after it.
    EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1) << result.errors;
  }
  EXPECT_FALSE(tree.Exists("NODE1/DEMO.DAX"));
}

}  // namespace
