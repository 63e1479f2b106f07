// Starting from a directory too deep for DOS names: the names the program uses beside itself
// must all stay within 79 characters, or it refuses to start.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/batch_run.h"
#include "support/temp_tree.h"

namespace {

const std::string kDemo = std::string(MIRECFG_TEST_PROGRAMS_DIR) + "/frontend_demo";

TEST(StartPlatformBadInput, AnOwnPathOfMoreThan78CharactersIsRefused) {
  // C:\ + folder + \MIRECFG.EXE: 15 characters and the folder's. At 78 the longest name beside
  // the program, MirePlay.dat, has 79 characters.
  struct Case {
    std::size_t folder_length;
    int status;
    std::string errors;
  };
  const std::string folder79(64, 'F');
  const Case cases[] = {
      {63, 0, ""},
      {64, 1,
       "MIRECFG.EXE: the program's own path C:\\" + folder79 +
           "\\MIRECFG.EXE has 79 characters: the names beside it would pass the 79 characters "
           "of a DOS name. Move it to a directory whose DOS path holds at most 67 characters.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder_length);
    testing_support::TempTree tree;
    const std::string folder(c.folder_length, 'F');
    tree.MakeDir(folder);
    const std::string own = tree.Host(folder + "/MIRECFG.EXE");
    ASSERT_EQ(symlink(kDemo.c_str(), own.c_str()), 0);
    testing_support::BatchRun run;
    run.program = own;
    run.working_directory = tree.Host(folder);
    run.drives = "C=" + tree.root();
    run.keys = "x";
    testing_support::BatchResult result = RunBatch(run);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.errors, c.errors);
    EXPECT_EQ(result.output.empty(), c.status != 0);
  }
}

}  // namespace
