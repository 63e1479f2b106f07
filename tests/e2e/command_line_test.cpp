// The command line: --help and --version answer on standard output and end at once, before the
// drive map, the files or the terminal are touched; a first argument that is no command is
// refused.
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

// A first argument that is neither a command nor an option is refused before anything is
// touched, keys waiting on standard input unread: a script's input never reaches the screens.
// A command word in any letter case is that command; -h and help are asked for the usage.
TEST_F(CommandLine, OtherArgumentsAreRefusedAndCommandWordsTakeAnyCase) {
  const std::vector<std::string> module_names = tree.Names(testing_support::kModuleDir);
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* output_starts;  // "" for none
    const char* errors_start;
  };
  const Case cases[] = {
      {{"--config", "-v", "anything"}, 1, "", "MIRECFG.EXE: \"--config\" is no command nor option"},
      {{"instal", "--json"},
       1,
       "{\n  \"schema\": 1,\n  \"command\": null,\n  \"result\": \"refused\"",
       "MIRECFG.EXE: \"instal\" is no command nor option"},
      {{"x\x1b]0;T\x07"}, 1, "", "MIRECFG.EXE: \"x\\x1b]0;T\\x07\" is no command"},
      {{"Status"}, 0, "Module folder:", ""},
      {{"STATUS", "--json"}, 0, "{\n  \"schema\": 1,\n  \"command\": \"status\"", ""},
      {{"Install", "--help"}, 0, "Usage:\n  MIRECFG.EXE install ", ""},
      {{"-h"}, 0, "Usage: MIRECFG.EXE", ""},
      {{"help"}, 0, "Usage: MIRECFG.EXE", ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {Program()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.args.front());
    const Answer answer = RunWith(argv, Module(), "C=" + tree.root());
    EXPECT_EQ(answer.status, c.status) << answer.errors;
    EXPECT_EQ(answer.output.rfind(c.output_starts, 0), 0u) << answer.output;
    if (std::string(c.output_starts).empty()) {
      EXPECT_EQ(answer.output, "");
    }
    EXPECT_EQ(answer.errors.rfind(c.errors_start, 0), 0u) << answer.errors;
  }
  EXPECT_EQ(tree.Names(testing_support::kModuleDir), module_names);
  EXPECT_EQ(tree.Names(testing_support::kLordDir),
            (std::vector<std::string>{"LORD.EXE", "MIREFEN"}));
}

}  // namespace
