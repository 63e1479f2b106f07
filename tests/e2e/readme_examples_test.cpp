// Every example of README.md, run as it stands: a block of shell commands that follows a line
// "<!-- example: NAME -->" is run by bash with HOME in a fresh folder holding a sample BBS in
// ~/dosbox (drive C: of the DOS emulator), and what it should have done is checked. tools/demo is
// started in a real terminal. tools/run-tests is the command that runs this test itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "support/batch_run.h"
#include "support/sample_tree.h"
#include "support/shell_script.h"
#include "support/temp_tree.h"
#include "support/tmux_session.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSource = MIRECFG_SOURCE_DIR;

using testing_support::Join;
using testing_support::kArenaList;
using testing_support::kListFile;
using testing_support::kModuleDir;
using testing_support::kProgramFile;
using testing_support::Lines;
using testing_support::ReadHostFile;
using testing_support::ShellQuote;
using testing_support::ShellResult;

std::map<std::string, std::string> ReadmeExamples() {
  std::ifstream in(kSource / "README.md");
  std::map<std::string, std::string> examples;
  std::string line, name;
  bool in_block = false;
  const std::string marker = "<!-- example: ";
  while (std::getline(in, line)) {
    if (in_block) {
      if (line.rfind("```", 0) == 0) {
        in_block = false;
        name.clear();
      } else {
        examples[name] += line + "\n";
      }
    } else if (line.rfind(marker, 0) == 0) {
      name = line.substr(marker.size(), line.find(" -->") - marker.size());
    } else if (!name.empty() && line.rfind("```", 0) == 0) {
      in_block = true;
    }
  }
  return examples;
}

// Runs the commands with bash -e from the source folder, HOME set, input from /dev/null.
ShellResult RunExample(const std::string& commands, const std::string& home,
                       const std::string& extra = "") {
  return testing_support::RunBashScript(home, "example", extra + commands,
                                        "cd " + ShellQuote(kSource.string()) +
                                            " && env -u MIRECFG_DRIVES HOME=" + ShellQuote(home) +
                                            " ");
}

TEST(ReadmeExamples, EveryExampleWorksAsWritten) {
  std::map<std::string, std::string> examples = ReadmeExamples();
  for (const char* name : {"install", "run", "drives", "batch", "commands"})
    ASSERT_TRUE(examples.count(name)) << "README has no example " << name;

  testing_support::TempTree home;
  const std::string dosbox = home.Host("dosbox");
  testing_support::MakeSampleTree(dosbox, {"--config"});
  // The install example makes the module's link itself.
  fs::remove(dosbox + "/" + kProgramFile);
  home.MakeDir("games");
  home.WriteFile("dosbox/" + kListFile, Lines(kArenaList));

  ShellResult install = RunExample(examples["install"], home.root());
  ASSERT_EQ(install.status, 0) << install.output;
  EXPECT_TRUE(fs::is_regular_file(home.Host(".local/bin/MIRECFG.EXE")));
  ASSERT_TRUE(fs::is_symlink(dosbox + "/" + kProgramFile));

  // The run example in a terminal: the configured game's summary, then Quit.
  {
    const std::string script = home.Host("run.sh");
    std::ofstream(script) << "export HOME=" << ShellQuote(home.root()) << "\n" << examples["run"];
    testing_support::TmuxSession tmux;
    tmux.Start("bash " + ShellQuote(script) + "; echo \"EXIT=$?\"; exec sleep 600",
               kSource.string());
    ASSERT_TRUE(tmux.WaitForText("Finished reading configuration data", 30000))
        << tmux.Capture().Text();
    ASSERT_TRUE(tmux.WaitForText("<PAUSE>", 30000)) << tmux.Capture().Text();
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitForText("Do this first", 30000)) << tmux.Capture().Text();
    tmux.SendKeys({"q"});
    ASSERT_TRUE(tmux.WaitForText("EXIT=0", 30000)) << tmux.Capture().Text();
  }

  // The drive map of the example is taken: the program starts (and ends when no key comes).
  ShellResult drives =
      RunExample(examples["drives"], home.root(), "cd \"$HOME/dosbox/DOORS/LORD/MIREFEN\"\n");
  ASSERT_EQ(drives.status, 0) << drives.output;
  ShellResult started =
      RunExample(examples["drives"] +
                     "cd \"$HOME/dosbox/DOORS/LORD/MIREFEN\"\n./MIRECFG.EXE > /dev/null"
                     " || echo \"status $?\"\n",
                 home.root());
  EXPECT_EQ(started.output.find("MIRECFG_DRIVES"), std::string::npos) << started.output;
  EXPECT_NE(started.output.find("status 255"), std::string::npos) << started.output;

  // The scripted install: the entry appended, the other add-on kept, status 0, screens logged.
  ShellResult batch = RunExample(examples["batch"], home.root());
  ASSERT_EQ(batch.status, 0) << batch.output;
  EXPECT_EQ(batch.output, "exit status 0\n");
  EXPECT_EQ(ReadHostFile(dosbox + "/" + kListFile),
            Lines(Join({kArenaList, testing_support::kModuleEntryWithoutVersion})));
  const std::string log = ReadHostFile(dosbox + "/" + kModuleDir + "/install.log");
  EXPECT_NE(log.find("IGM is now Installed!"), std::string::npos) << log;
  EXPECT_NE(log.find("\f\n"), std::string::npos);

  // The loop over the games, after the scripted install: the module is installed already, which
  // is no error, and status shows its entry.
  ShellResult commands = RunExample(examples["commands"], home.root());
  ASSERT_EQ(commands.status, 0) << commands.output;
  EXPECT_EQ(commands.output,
            "  Installed:     yes, program line C:\\DOORS\\LORD\\MIREFEN\\MIREFEN *\n");
  EXPECT_NE(ReadHostFile(dosbox + "/" + kModuleDir + "/install.txt").find("Installed already!"),
            std::string::npos);

  // The demo, in the build folder the install example made: a first run, left with C.
  testing_support::TmuxSession tmux;
  tmux.Start("tools/demo; echo \"EXIT=$?\"; exec sleep 600", kSource.string());
  ASSERT_TRUE(tmux.WaitForText("(C) Return to DOS", 600000)) << tmux.Capture().Text();
  tmux.SendKeys({"c"});
  ASSERT_TRUE(tmux.WaitForText("EXIT=0", 30000)) << tmux.Capture().Text();
}

}  // namespace
