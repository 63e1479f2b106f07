// The command line: --help and --version answer on standard output and end at once, before the
// drive map, the files or the terminal are touched; every other argument is ignored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/batch_run.h"
#include "support/node_process.h"
#include "support/sample_tree.h"
#include "support/temp_tree.h"
#include "support/tmux_session.h"

namespace {

using testing_support::NodeProcess;

const std::string kVersionLine = "MIRECFG.EXE v2.24 Beta\n";

struct Answer {
  int status;
  std::string output;
  std::string errors;
};

Answer RunWith(const std::vector<std::string>& argv, const std::string& directory,
               const std::string& drives) {
  NodeProcess process({argv, directory, drives, {}});
  // Keys waiting on standard input are not the program's business here.
  process.Send("C");
  const testing_support::NodeEnd end = process.Wait();
  return {end.status, process.output(), process.errors()};
}

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::MakeSampleTree(tree.root()); }

  std::string Program() const { return tree.Host(testing_support::kProgramFile); }
  std::string Module() const { return tree.Host(testing_support::kModuleDir); }

  testing_support::TempTree tree;
};

TEST_F(CommandLine, HelpAndVersionAnswerWithoutTouchingAnything) {
  const std::vector<std::string> module_names = tree.Names(testing_support::kModuleDir);
  struct Case {
    std::vector<std::string> args;
    bool help;
  };
  const Case cases[] = {
      {{"--version"}, false},
      {{"--help"}, true},
      {{"x", "--version", "--help"}, false},
      {{"--config", "--help", "--version"}, true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {Program()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(argv.back());
    // A drive map that would stop the program's start at once.
    const Answer answer = RunWith(argv, Module(), "not a map");
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.errors, "");
    if (!c.help) {
      EXPECT_EQ(answer.output, kVersionLine);
      continue;
    }
    EXPECT_EQ(answer.output.rfind(
                  "Usage: MIRECFG.EXE [--help | --version]\n"
                  "       MIRECFG.EXE status|configure|install|uninstall|report [OPTION]...\n"
                  "\nMIRECFG.EXE v2.24 Beta, ",
                  0),
              0u)
        << answer.output;
    for (const char* mention : {"\n  MIRECFG_DRIVES  ", "\n  MIRECFG_COLOR   ", "\n  NO_COLOR   ",
                                "\n  TERM   ", "man mirecfg"})
      EXPECT_NE(answer.output.find(mention), std::string::npos) << mention << answer.output;
    for (std::size_t start = 0, end; (end = answer.output.find('\n', start)) != std::string::npos;
         start = end + 1)
      EXPECT_LE(end - start, 79u) << answer.output.substr(start, end - start);
  }
  EXPECT_EQ(tree.Names(testing_support::kModuleDir), module_names);
  EXPECT_EQ(tree.Names(testing_support::kLordDir),
            (std::vector<std::string>{"LORD.EXE", "MIREFEN"}));
}

TEST_F(CommandLine, AnAnswerThatCannotBeWrittenIsAFailure) {
  const Answer answer =
      RunWith({"/bin/sh", "-c", "exec \"$0\" --version > /dev/full", Program()}, "/", "");
  EXPECT_EQ(answer.status, 1);
  EXPECT_EQ(answer.errors, "MIRECFG.EXE: the answer could not be written to standard output.\n");
}

// In a terminal of a type the program would refuse, --version is still answered, as plain text.
TEST_F(CommandLine, VersionInATerminalLeavesItAlone) {
  testing_support::TmuxSession tmux;
  tmux.Start("./MIRECFG.EXE --version; echo \"EXIT=$?\"; exec sleep 3600", Module(),
             {"TERM=no-such-terminal"});
  ASSERT_TRUE(tmux.WaitForText("EXIT=", 30000)) << tmux.Capture().Text();
  EXPECT_EQ(tmux.Capture().Text().substr(0, kVersionLine.size() + 7), kVersionLine + "EXIT=0\n");
}

TEST_F(CommandLine, OtherArgumentsAreIgnored) {
  const testing_support::BatchResult without = testing_support::RunInSampleTree(tree.root(), "C");
  ASSERT_EQ(without.status, 0) << without.errors;
  const Answer with =
      RunWith({Program(), "--config", "-v", "anything"}, Module(), "C=" + tree.root());
  EXPECT_EQ(with.status, 0) << with.errors;
  EXPECT_EQ(with.output, without.output);
  EXPECT_EQ(with.errors, "");
}

}  // namespace
