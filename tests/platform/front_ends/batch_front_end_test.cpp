// The batch front end, driving the front-end demo program with keys on standard input.
#include "platform/front_ends/batch_front_end.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "support/batch_run.h"
#include "support/temp_tree.h"
#include "support/test_front_end.h"

namespace {

namespace keys = testing_support::keys;
using testing_support::BatchResult;
using testing_support::BatchRun;
using testing_support::RunBatch;

const std::string kDemo = std::string(MIRECFG_TEST_PROGRAMS_DIR) + "/frontend_demo";
// The folder of the test programs is a drive of its own, so that the demo's own DOS path stays
// short wherever the build folder lies.
const std::string kProgramsDrive = ";D=" + std::string(MIRECFG_TEST_PROGRAMS_DIR);

// The whole text expected on standard error, not a part to search for, so one more line printed
// there fails the cases that use it.
const std::string kInputEnded =
    "MIRECFG.EXE: standard input ended while the program waited for a key.\n";

// The demo's screen: its fixed top rows, then the given rows.
std::string DemoScreen(const std::map<int, std::string>& rows = {}) {
  // The fixed rows that each expected screen shares; rows 9 to 25 are left out and come out empty
  // unless the caller gives them.
  std::map<int, std::string> all = {
      {1, "Front end demo (keys)"},
      {2, "Text colours: 0123456789ABCDEF"},
      {3, "Backgrounds:  01234567"},
      {4, "Blink:        blinking steady"},
      {5, "Glyphs:       ☺☻♥♦♣♠⌂░▒▓█═║╔╗╚╝√ß£¶§↑↓→←\u00A0A"},
      {6, "Coded line with colours"},
      {7, "White on blue and back"},
      {8, "Keys: x ends, l line, h u b cursor, w wait, r error."},
  };
  // Assignment lets a given row replace a fixed one of the same number, which insert would not do.
  for (const auto& [row, text] : rows) all[row] = text;
  std::string screen;
  // Line ends go between rows only: 25 rows, 24 of them, none after the last.
  for (int row = 1; row <= 25; ++row) {
    if (row > 1) screen += "\n";
    // For a row not in the map, operator[] adds an empty string, so the row still takes up its
    // line.
    screen += all[row];
  }
  return screen;
}

struct BatchCase {
  const char* what;
  // A std::string because a key can be a zero byte: std::string(1, '\0') holds one byte, while
  // "\0" would convert to an empty string.
  std::string keys;
  // One screen for each wait the program reaches, then the one at its end if it ends by itself.
  std::vector<std::string> screens;
  int status;
  std::string errors;
};

TEST(BatchFrontEnd, PrintsTheScreenAtEachWaitForAKeyOrALineAndAtTheEnd) {
  // In the first case a, b and the up key show as 97, 98 and 0+72. Then l (108) asks for a line,
  // where \b takes back the i of "hi", so "hj" is read, and x (120) ends the run: six waits and
  // the end make seven screens.
  const BatchCase cases[] = {
      {"keys, an extended key, a line with a correction, and the end",
       "ab" + keys::kUp + "lhi\bj\rx",
       {DemoScreen(), DemoScreen({{10, "97"}}), DemoScreen({{10, "97 98"}}),
        DemoScreen({{10, "97 98 0+72"}}), DemoScreen({{10, "97 98 0+72 108"}, {20, "Line?"}}),
        DemoScreen({{10, "97 98 0+72 108"}, {20, "Line? hj"}, {21, "Line: [hj]"}}),
        DemoScreen(
            {{10, "97 98 0+72 108 120"}, {20, "Line? hj"}, {21, "Line: [hj]"}, {22, "Bye."}})},
       0,
       ""},
      {"input ends at a wait for a key: that screen once, status 255",
       "a",
       {DemoScreen(), DemoScreen({{10, "97"}})},
       255,
       kInputEnded},
      {"input ends within a line: the screen with what was typed",
       "lab",
       {DemoScreen(), DemoScreen({{10, "108"}, {20, "Line?"}}),
        DemoScreen({{10, "108"}, {20, "Line? ab"}})},
       255,
       kInputEnded},
      {"input ends after the 0 of an extended key",
       std::string(1, '\0'),
       {DemoScreen()},
       255,
       kInputEnded},
      {"no input at all", "", {DemoScreen()}, 255, kInputEnded},
      {"a run-time error: the report on the screen and standard error, its number as status",
       "r",
       {DemoScreen(), DemoScreen({{10, "114"}, {11, "Runtime error 2 at Demo C:\\MISSING.TXT."}})},
       2,
       "Runtime error 2 at Demo C:\\MISSING.TXT.\n"
       "MIRECFG.EXE: on this host /MISSING.TXT: No such file or directory.\n"},
  };
  for (const BatchCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Drive C is the host's root, which is why the run-time error case reports C:\MISSING.TXT as
    // /MISSING.TXT on the host.
    BatchResult result = RunBatch(kDemo, "/", "C=/" + kProgramsDrive, c.keys);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.screens, c.screens);
    EXPECT_EQ(result.errors, c.errors);
    // Every screen is 25 lines and a form-feed line, nothing else.
    std::string printed;
    // The first \n ends row 25, and the form feed then stands on a line of its own.
    for (const std::string& screen : c.screens) printed += screen + "\n\f\n";
    EXPECT_EQ(result.output, printed);
  }
}

TEST(BatchFrontEnd, EndOfInputRemovesTheLocksTheProgramHolds) {
  testing_support::TempTree tree;
  BatchResult result = RunBatch(kDemo, tree.root(), "C=/;E=" + tree.root() + kProgramsDrive, "k");
  EXPECT_EQ(result.status, 255);
  // The 107 is the code of k: the key was taken before the input ended, so the run got past its
  // first wait.
  EXPECT_EQ(result.screens.back(), DemoScreen({{10, "107"}}));
  EXPECT_FALSE(tree.Exists("DEMO.DAX"));
  EXPECT_FALSE(tree.Exists("DEMO.DAT"));
}

// Both commands in the braces share one open file and its read position. Had the demo read ahead,
// cat would start too late; after a and x it must start at byte 2.
TEST(BatchFrontEnd, TakesNoMoreOfASharedInputThanTheKeysItUses) {
  testing_support::TempTree tree;
  tree.WriteFile("keys", "ax--rest for the next program");
  // The single quotes keep the shell from taking the semicolon between the drives as the end of
  // the command.
  tree.WriteFile("run.sh", "export MIRECFG_DRIVES='C=/" + kProgramsDrive + "'\n{ '" + kDemo +
                               "' > /dev/null; cat > rest.txt; } < keys\n");
  ASSERT_EQ(std::system(("cd '" + tree.root() + "' && sh run.sh").c_str()), 0);
  EXPECT_EQ(tree.ReadFile("rest.txt"), "--rest for the next program");
}

// A standard input that cannot be read is not taken for the end of the keys: the program stops at
// the wait with status 255 all the same, and its message says the input could not be read.
TEST(BatchFrontEnd, AnInputThatCannotBeReadIsNotTakenForItsEnd) {
  testing_support::TempTree tree;
  tree.MakeDir("folder");
  // A folder opens for reading, but read on it fails with EISDIR, an error rather than the 0 bytes
  // that mark the end of input.
  const int input = open(tree.Host("folder").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int output = open(tree.Host("screens").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  const int errors = open(tree.Host("errors").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(input, 0);
  ASSERT_GE(output, 0);
  ASSERT_GE(errors, 0);
  platform::BatchFrontEnd front(platform::BatchColours::kNone, input, output, errors);
  const platform::Screen screen;
  // The call runs in a child process, since it ends the process. The child writes through the
  // inherited descriptors, so the parent can check the files afterwards. The empty pattern accepts
  // whatever the child's own standard error holds, as the message goes to the errors file.
  EXPECT_EXIT(front.NextKey(screen, platform::WaitKind::kKey), testing::ExitedWithCode(255), "");
  EXPECT_EQ(tree.ReadFile("errors"),
            "MIRECFG.EXE: standard input could not be read (Is a directory) while the program "
            "waited for a key.\n");
  // The screen must be printed at the wait even though no key could be read.
  EXPECT_NE(tree.ReadFile("screens"), "");
  close(input);
  close(output);
  close(errors);
}

}  // namespace
