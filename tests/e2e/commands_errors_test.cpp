// The commands for scripts when they fail or refuse: a run-time error's answer keeps its report
// and its note, an error after the action is still answered, and a refused command line or an
// action without a configuration touches nothing.
#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/commands_test_support.h"
#include "support/batch_run.h"
#include "support/json_reader.h"
#include "support/sample_tree.h"
#include "support/shell_script.h"
#include "support/temp_tree.h"

namespace {

namespace fs = std::filesystem;
using commands_test::kOtherConfig;
using commands_test::kOtherList;
using commands_test::RunJson;
using testing_support::BatchResult;
using testing_support::Json;
using testing_support::kListFile;
using testing_support::kModuleDir;
using testing_support::kNewsFile;
using testing_support::kProgramFile;
using testing_support::MakeSampleTree;
using testing_support::ParseJson;
using testing_support::ReadHostFile;
using testing_support::RunInSampleTree;
using testing_support::TempTree;
using testing_support::TreeSnapshot;

// A run-time error that comes with a note (a hard link where the list is appended to, in a folder
// that others may write): the answer's error is the run-time error's report, and standard error
// says both.
TEST(Commands, ARunTimeErrorKeepsItsReportBesideItsNote) {
  TempTree tree;
  MakeSampleTree(tree.root(), {"--config"});
  tree.WriteFile(kListFile, kOtherList);
  fs::create_hard_link(tree.Host(kListFile), tree.Host("LIST.LNK"));
  fs::permissions(tree.Host(testing_support::kLordDir),
                  fs::perms::group_write | fs::perms::sticky_bit, fs::perm_options::add);

  const Json answer = RunJson(tree.root(), {"install"}, 5);
  EXPECT_EQ(answer["result"].text, "error");
  EXPECT_EQ(answer["error"].text.rfind("Runtime error 5 at ", 0), 0u) << answer["error"].text;
  const BatchResult plain = RunInSampleTree(tree.root(), "", {"install"});
  EXPECT_EQ(plain.status, 5);
  EXPECT_EQ(plain.errors.rfind("Runtime error 5 at ", 0), 0u) << plain.errors;
  EXPECT_NE(plain.errors.find("\nMIRECFG.EXE: "), std::string::npos) << plain.errors;
  EXPECT_NE(plain.errors.find("(hard links)"), std::string::npos) << plain.errors;
  EXPECT_EQ(tree.ReadFile(kListFile), kOtherList);
}

// A run-time error while the files are read again after the action (the news file's last open
// failed): the answer is still made, and says that error.
TEST(Commands, AnErrorAfterTheActionIsStillAnswered) {
  const std::string strace = "/usr/bin/strace";
  if (!fs::exists(strace)) GTEST_SKIP() << "needs strace";
  TempTree tree;
  MakeSampleTree(tree.root(), {"--config"});
  tree.WriteFile(kNewsFile, "Old news\r\n");
  testing_support::BatchRun run = testing_support::SampleTreeRun(tree.root());
  run.program = strace;
  run.extra_env = {"ASAN_OPTIONS=detect_leaks=0"};  // leak checking needs ptrace
  // Opened to read, to append, to see that it can be read, and to read it for the answer: the
  // fourth open of the news file, by its number among all opens of a traced run in a copy of the
  // tree (the file is opened by its name in its folder's descriptor).
  TempTree copy;
  fs::copy(tree.root(), copy.root(),
           fs::copy_options::recursive | fs::copy_options::copy_symlinks |
               fs::copy_options::overwrite_existing);
  testing_support::BatchRun traced = testing_support::SampleTreeRun(copy.root());
  traced.program = strace;
  traced.extra_env = run.extra_env;
  traced.args = {"-qq",
                 "-y",
                 "-o",
                 copy.Host("trace"),
                 "-e",
                 "trace=openat",
                 copy.Host(kProgramFile),
                 "install",
                 "--announce",
                 "--json"};
  testing_support::RunBatch(traced);
  const std::string news = copy.Host(kNewsFile);
  const std::string by_name =
      news.substr(0, news.rfind('/')) + ">, \"" + news.substr(news.rfind('/') + 1) + "\"";
  int number = 0;
  int news_opens = 0;
  std::istringstream lines(ReadHostFile(copy.Host("trace")));
  for (std::string line; news_opens < 4 && std::getline(lines, line);) {
    if (!line.starts_with("openat(")) continue;
    ++number;
    if (line.find(by_name) != std::string::npos) ++news_opens;
  }
  ASSERT_EQ(news_opens, 4);
  run.args = {"-qq",
              "-o",
              "/dev/null",
              "-e",
              "trace=openat",
              "-e",
              "inject=openat:error=EIO:when=" + std::to_string(number),
              tree.Host(kProgramFile),
              "install",
              "--announce",
              "--json"};
  const BatchResult result = testing_support::RunBatch(run);
  EXPECT_EQ(result.status, 5) << result.errors;
  EXPECT_EQ(result.errors.rfind("Runtime error 5 at status ", 0), 0u) << result.errors;
  const Json answer = ParseJson(result.output);
  EXPECT_EQ(answer["result"].text, "error");
  EXPECT_EQ(answer["exit_status"].number, 5);
  EXPECT_EQ(answer["error"].text.rfind("Runtime error 5 at status ", 0), 0u);
}

TEST(Commands, RefusedCommandLinesTouchNothing) {
  struct Refusal {
    std::vector<std::string> args;
    const char* says;
  };
  const std::vector<Refusal> refusals = {
      {{"status", "--board", "X"}, "status has no option --board."},
      {{"status", "now"}, "status takes no argument \"now\"."},
      {{"configure", "--visits", "abc"}, "--visits: \"abc\" is not a whole number."},
      {{"configure", "--visits", "99999999999"}, "is not a whole number"},
      {{"configure", "--visits"}, "--visits needs a number."},
      {{"configure", "--board"}, "--board needs a value."},
      {{"configure", "--board", std::string(41, 'B')}, "the value has 41 characters; at most 40"},
      {{"configure", "--copy-from", std::string(51, 'C')}, "at most 50 fit"},
      {{"configure", "--board", "a\tb"}, "control character"},
      {{"configure", "--board", "\xe2\x98\xba"}, "code page 437 lacks"},
      {{"configure", "--board", "\xff"}, "not valid UTF-8"},
      {{"configure", "--board", "\xc0\xaf"}, "not valid UTF-8"},
      {{"configure", "--board", "X", "--board=Y"}, "--board is given twice."},
      {{"configure", "--copy-from", ""}, "--copy-from needs"},
      {{"configure", "--copy-from", "C:\\DOORS\\OTHER"}, "is there: nothing was changed."},
      {{"install", "--json=yes"}, "--json takes no value."},
      {{"install", "--announce", "--announce"}, "--announce is given twice."},
      {{"uninstall", "--announce"}, "uninstall has no option --announce."},
      {{"report", "--version-data"}, "report has no option --version-data."},
  };
  TempTree tree;
  MakeSampleTree(tree.root(), {"--config"});
  tree.WriteFile("DOORS/OTHER/MIREFEN.CFG", kOtherConfig);
  const std::map<std::string, std::string> before = TreeSnapshot(tree.root());
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.args[0] + " " + refusal.args.back());
    const BatchResult result = RunInSampleTree(tree.root(), "", refusal.args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors.rfind("MIRECFG.EXE: ", 0), 0u) << result.errors;
    EXPECT_NE(result.errors.find(refusal.says), std::string::npos) << result.errors;
    EXPECT_NE(
        result.errors.find("\n  MIRECFG.EXE configure [--board TEXT] [--sysop-handle TEXT]\n"),
        std::string::npos)
        << result.errors;
    EXPECT_EQ(TreeSnapshot(tree.root()), before);
  }
}

// Install and Un-Install refuse to run without a configuration, as on the menu; nothing is made.
TEST(Commands, ActionsWithoutAConfigurationTouchNothing) {
  TempTree tree;
  MakeSampleTree(tree.root());
  const std::map<std::string, std::string> before = TreeSnapshot(tree.root());
  for (const char* command : {"install", "uninstall"}) {
    SCOPED_TRACE(command);
    const Json answer = RunJson(tree.root(), {command}, 10);
    EXPECT_EQ(answer["result"].text, "not-configured");
    ASSERT_FALSE(answer["lines"].items.empty());
    EXPECT_NE(answer["lines"].items[0].text.find("Must configure Mirefen IGM before"),
              std::string::npos);
    EXPECT_EQ(TreeSnapshot(tree.root()), before);
  }
}

// An answer that cannot be written whole (a full output, SIGPIPE ignored) is a failure: the command
// says so on standard error and ends with 141, as batch mode does.
TEST(Commands, AnAnswerThatCannotBeWrittenEndsWith141) {
  TempTree tree;
  MakeSampleTree(tree.root(), {"--config"});
  struct Case {
    const char* command;
    const char* output;  // shell text after the command
  };
  const Case cases[] = {
      {"status", "> /dev/full"},
      {"status --json", "> /dev/full"},
      {"report", "> /dev/full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.output);
    const testing_support::ShellResult run = testing_support::RunBashScript(
        tree.root(), "answer",
        "trap '' PIPE\ncd " + testing_support::ShellQuote(tree.Host(kModuleDir)) +
            "\nMIRECFG_DRIVES=C=" + testing_support::ShellQuote(tree.root()) + " ./MIRECFG.EXE " +
            c.command + " " + c.output + " 2> errors.txt || echo \"status $?\"\n");
    EXPECT_EQ(run.output, "status 141\n");
    EXPECT_EQ(ReadHostFile(tree.Host(std::string(kModuleDir) + "/errors.txt")),
              "MIRECFG.EXE: the answer could not be written whole.\n");
  }
}

}  // namespace
