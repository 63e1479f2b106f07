// What a sysop meets around the screens, with the built program: where it looked when started
// for no game, what the host said of a failure, the screens as bright on a terminal of eight
// colours as on one of sixteen, and the keys a terminal sends for Alt and a character, or for
// the mouse, doing no more than the PC's would.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/batch_run.h"
#include "support/sample_tree.h"
#include "support/temp_tree.h"
#include "support/tmux_session.h"

namespace {

using testing_support::BatchResult;
using testing_support::BatchRun;
using testing_support::kModuleDir;
using testing_support::TempTree;
using testing_support::TermScreen;
using testing_support::TmuxSession;

// ---- Standard error ----

// Started through PATH in a module folder, or from a folder of no game, the program says where
// it looked for MIREFEN.CFG and how to start it for the game: the commands and the screens
// alike. Started by the module's own link there, it has nothing to say.
TEST(SysopStart, StartedForNoGameItSaysWhereItLooked) {
  TempTree tree;
  testing_support::MakeSampleTree(tree.root());
  tree.MakeDir("USR/BIN");
  ASSERT_EQ(
      symlink(testing_support::BuiltProgram().c_str(), tree.Host("USR/BIN/MIRECFG.EXE").c_str()),
      0);
  tree.MakeDir("HOME");
  const std::string looked =
      "MIRECFG.EXE: MIREFEN.CFG was looked for in the program's own folder, ";
  const std::string bin = "C:\\USR\\BIN\\ (" + tree.Host("USR/BIN") + ")";
  const std::string module = "C:\\DOORS\\LORD\\MIREFEN\\ (" + tree.Host(kModuleDir) + ")";
  const std::string not_here = ", not in the folder you are in, ";
  const std::string link_here =
      "MIRECFG.EXE: to run it for the game here, start it by the MIRECFG.EXE in this folder: "
      "./MIRECFG.EXE\n";
  struct Case {
    const char* what;
    std::string folder;   // where the sysop is
    std::string command;  // as typed
    int status;
    std::string output_start;
    std::string errors;
  };
  const Case cases[] = {
      {"install found on PATH", kModuleDir, "MIRECFG.EXE install", 10,
       "  Must configure Mirefen IGM before Installing!",
       looked + bin + not_here + module + ", and is not there.\n" + link_here},
      {"the screens found on PATH", kModuleDir, "printf c | MIRECFG.EXE", 0, "",
       looked + bin + not_here + module + ", and is not there.\n" + link_here},
      {"the module's program from elsewhere", "HOME",
       "printf c | " + tree.Host(kModuleDir + "/MIRECFG.EXE"), 0, "",
       looked + module + not_here + "C:\\HOME\\ (" + tree.Host("HOME") +
           "), and is not there.\n"
           "MIRECFG.EXE: it runs for the game whose module folder that is; for another game, "
           "start it by the MIRECFG.EXE in that game's module folder.\n"},
      {"the module's own link", kModuleDir, "printf c | ./MIRECFG.EXE", 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BatchRun run;
    run.program = "/bin/sh";
    run.args = {"-c", c.command};
    run.working_directory = tree.Host(c.folder);
    run.drives = "C=" + tree.root();
    run.extra_env = {"PATH=" + tree.Host("USR/BIN") + ":/usr/bin:/bin"};
    const BatchResult result = testing_support::RunBatch(run);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.output.substr(0, c.output_start.size()), c.output_start);
    EXPECT_EQ(result.errors, c.errors);
  }
}

// A runner who may not write the module folder, as a sysop's own account often is. The DOS line
// stays as it was; the next names the host path, the system's reason, the runner and the folder's
// owner and mode.
TEST(SysopErrors, ARunnerWhoMayNotWriteIsToldWhoAndWhatRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another account";
  if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is missing";
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "no account nobody";
  TempTree tree;
  testing_support::MakeSampleTree(tree.root(), {"--config"});
  ASSERT_EQ(chmod(tree.root().c_str(), 0755), 0);
  if (access(testing_support::BuiltProgram().c_str(), X_OK) != 0) GTEST_SKIP();
  BatchRun run;
  run.program = "/usr/bin/setpriv";
  run.args = {"--reuid=" + std::to_string(nobody->pw_uid),
              "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups", "./MIRECFG.EXE"};
  run.working_directory = tree.Host(kModuleDir);
  run.drives = "C=" + tree.root();
  run.keys = "\r";
  const BatchResult result = testing_support::RunBatch(run);
  EXPECT_EQ(result.status, 5);
  struct stat folder;
  ASSERT_EQ(stat(tree.Host(kModuleDir).c_str(), &folder), 0);
  // The host's names, each copied before the next look-up reuses its storage.
  const std::string runner = nobody->pw_name, runner_group = getgrgid(nobody->pw_gid)->gr_name;
  const std::string owner = getpwuid(folder.st_uid)->pw_name;
  const std::string group = getgrgid(folder.st_gid)->gr_name;
  EXPECT_EQ(result.errors,
            "Runtime error 5 at LockFile C:\\DOORS\\LORD\\MIREFEN\\MIREFEN.CFX.\n"
            "MIRECFG.EXE: on this host " +
                tree.Host(kModuleDir + "/MIREFEN.CFX") +
                ": Permission denied; the program runs as " + runner + " (uid " +
                std::to_string(nobody->pw_uid) + ", groups " + runner_group + "); the folder " +
                tree.Host(kModuleDir) + " belongs to " + owner + " (uid " +
                std::to_string(folder.st_uid) + ") and group " + group + " (gid " +
                std::to_string(folder.st_gid) + "), mode drwxr-xr-x.\n");
}

// ---- The terminal ----

// The program in a sample tree in tmux at 80 x 25, as the terminal type given.
class TerminalRun {
 public:
  TerminalRun(const std::string& term, const std::vector<std::string>& tree_options) {
    testing_support::MakeSampleTree(tree_.root(), tree_options);
    tmux_.Start("./MIRECFG.EXE; echo \"EXIT=$?\"; exec sleep 600", tree_.Host(kModuleDir),
                {"TERM=" + term, "MIRECFG_DRIVES=C=" + tree_.root(), "PATH=/usr/bin:/bin"});
  }
  // Waits for a text, then for the screen to stay the same a while.
  TermScreen At(const std::string& text) {
    EXPECT_TRUE(tmux_.WaitForText(text)) << tmux_.Capture().Dump();
    std::string last = tmux_.Capture().Dump();
    auto since = std::chrono::steady_clock::now();
    const auto deadline = since + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline &&
           std::chrono::steady_clock::now() - since < std::chrono::milliseconds(500)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (const std::string now = tmux_.Capture().Dump(); now != last) {
        last = now;
        since = std::chrono::steady_clock::now();
      }
    }
    return tmux_.Capture();
  }
  TmuxSession& tmux() { return tmux_; }
  // The shell around the program has shown its exit status.
  bool Ended() { return tmux_.Capture().Text().find("EXIT=") != std::string::npos; }
  std::string Config() const { return tree_.ReadFile(kModuleDir + "/MIREFEN.CFG"); }

 private:
  TempTree tree_;
  TmuxSession tmux_;
};

int BrightCells(const TermScreen& screen) {
  int count = 0;
  for (const auto& row : screen.rows) {
    for (const auto& cell : row) count += cell.glyph != " " && cell.fg >= 8;
  }
  return count;
}

// xterm-color returns to its own colours with ESC [ m, which ends bold too: every screen shows
// its bright text as bright as a terminal of sixteen colours does.
TEST(SysopTerminal, EveryScreenIsAsBrightInEightColoursAsInSixteen) {
  struct Step {
    std::string key;  // sent before the screen (none for the first)
    std::string text;
  };
  const std::pair<std::vector<std::string>, std::vector<Step>> runs[] = {
      {{}, {{"", "(C) Return to DOS"}}},
      {{"--config"}, {{"", "<PAUSE>"}, {"Enter", "Do this first"}, {"c", "uit & Save"}}},
  };
  for (const auto& [options, steps] : runs) {
    TerminalRun sixteen("tmux-256color", options), eight("xterm-color", options);
    for (const Step& step : steps) {
      SCOPED_TRACE(step.text);
      if (!step.key.empty()) {
        sixteen.tmux().SendKeys({step.key});
        eight.tmux().SendKeys({step.key});
      }
      const TermScreen expected = sixteen.At(step.text);
      EXPECT_GT(BrightCells(expected), 20);
      const TermScreen shown = eight.At(step.text);
      EXPECT_EQ(shown.Glyphs(), expected.Glyphs()) << shown.Dump() << "\n" << expected.Dump();
    }
  }
}

// Alt and a digit, Enter, Backspace, Space, Tab, - or = (Esc and the character, as a terminal
// sends it) is the PC's Alt key, which the editor's and the main menu's choices ignore: never
// Esc, which would save and leave, or quit. An old-style mouse report in a field types nothing.
TEST(SysopTerminal, AltKeysAndMouseReportsAreNoEscAndTypeNothing) {
  struct Case {
    const char* what;
    std::string then;  // what the key after shows
    std::vector<std::string> keys;
    std::string bytes;
  };
  const Case cases[] = {
      {"Alt keys in the editor",
       "uit & Save",
       {"M-1", "M-0", "M--", "M-=", "M-Enter", "M-BSpace", "M-Tab", "M-Space", "M-!"},
       ""},
      {"a mouse report in a field", "uit & Save", {"n"}, "\x1b[M !!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TerminalRun reference("tmux-256color", {"--config"}), fed("tmux-256color", {"--config"});
    for (TerminalRun* run : {&reference, &fed}) {
      run->At("<PAUSE>");
      run->tmux().SendKeys({"Enter"});
      run->At("Do this first");
      run->tmux().SendKeys({"c"});
      run->At("uit & Save");
    }
    const std::string config = fed.Config();
    if (!c.bytes.empty()) reference.tmux().SendKeys(c.keys);
    reference.tmux().SendKeys({c.bytes.empty() ? "Down" : "Enter"});
    fed.tmux().SendKeys(c.keys);
    if (!c.bytes.empty()) fed.tmux().SendBytes(c.bytes);
    fed.tmux().SendKeys({c.bytes.empty() ? "Down" : "Enter"});
    const TermScreen expected = reference.At(c.then);
    std::string seen;
    EXPECT_TRUE(fed.tmux().WaitFor([&](const TermScreen& screen) {
      seen = screen.Dump();
      return seen == expected.Dump();
    })) << seen
        << "\n"
        << expected.Dump();
    EXPECT_FALSE(fed.Ended());
    EXPECT_EQ(fed.Config(), config);
  }
  // At the main menu, where Esc quits.
  TerminalRun menu("tmux-256color", {"--config"});
  menu.At("<PAUSE>");
  menu.tmux().SendKeys({"Enter"});
  const std::string shown = menu.At("Do this first").Dump();
  menu.tmux().SendKeys({"M-1", "M-1", "M-Enter", "M--"});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(menu.At("Do this first").Dump(), shown);
  EXPECT_FALSE(menu.Ended());
}

}  // namespace
