// The commands' options, accepted and refused, as a table of cases; and the bash completion that
// offers them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "e2e/commands_test_support.h"
#include "support/batch_run.h"
#include "support/json_reader.h"
#include "support/sample_tree.h"
#include "support/shell_script.h"
#include "support/temp_tree.h"

namespace {

using testing_support::BatchResult;
using testing_support::Json;
using testing_support::MakeSampleTree;
using testing_support::RunInSampleTree;
using testing_support::ShellQuote;
using testing_support::TempTree;
using testing_support::TreeSnapshot;

// Runs the built program once for each row of a table of command lines and tells acceptance from
// refusal by exit status and standard error. The rows share one sample tree, whose snapshot is
// taken before the first of them, so a row that wrote something would fail its own check and could
// fail the later ones too. The completion rows go the other way: all of them are joined into a
// single bash script, and its output lines are matched to the table by position.
struct OptionCase {
  std::vector<std::string> command;
  // A refused row must give its message as well: find("") succeeds at position 0, so a row that
  // left the default would have no wording checked.
  bool accepted;
  // What the refusal's message holds (refused cases).
  const char* message = "";
};

// Every case is run with --dry-run or on status, help or a refusal, so that none changes the
// tree: an accepted command line is told by its exit status, a refused one by status 1 with its
// message on standard error and nothing done.
const std::vector<OptionCase> kOptionCases = {
    {{"status"}, true},
    {{"STATUS", "--json"}, true},
    {{"status", "--wait", "5"}, false, "status has no option --wait."},
    {{"status", "--dry-run"}, false, "status has no option --dry-run."},
    {{"status", "extra"}, false, "status takes no argument \"extra\"."},
    {{"status", "--", "--json"}, false, "status takes no argument \"--json\"."},
    {{"status", "--json", "--json"}, false, "--json is given twice."},
    {{"status", "--json=yes"}, false, "--json takes no value."},
    {{"install", "--dry-run"}, true},
    {{"Install", "-n", "--version-data", "--announce", "--wait", "0"}, true},
    {{"install", "--dry-run", "--wait=3600"}, true},
    {{"install", "--dry-run", "--wait", "3601"}, false, "--wait: \"3601\" is not a number"},
    {{"install", "--dry-run", "--wait", "-1"}, false, "--wait: \"-1\" is not a number"},
    {{"install", "--dry-run", "--wait"}, false, "--wait needs a number of seconds."},
    {{"install", "--dry-run", "--wait", "1", "--wait", "2"}, false, "--wait is given twice."},
    {{"install", "--dry-run", "--board", "X"}, false, "install has no option --board."},
    {{"install", "--check"}, false, "install has no option --check."},
    {{"install", "--announce=no"}, false, "--announce takes no value."},
    {{"uninstall", "--dry-run", "--json"}, true},
    {{"uninstall", "-n", "--announce"}, false, "uninstall has no option --announce."},
    {{"uninstall", "-n", "--", "-n"}, false, "uninstall takes no argument \"-n\"."},
    {{"configure", "-n", "--board", "Fen BBS", "--visits", "+4"}, true},
    {{"configure", "-n", "--sysop-name=", "--sysop-handle", "OWL"}, true},
    {{"configure", "-n", "--lord-dir", "C:\\DOORS\\LORD", "--module-dir",
      "C:\\DOORS\\LORD\\MIREFEN"},
     true},
    {{"configure", "-n", "--visits", "four"}, false, "--visits: \"four\" is not a whole number."},
    {{"configure", "-n", "--visits"}, false, "--visits needs a number."},
    {{"configure", "-n", "--board"}, false, "--board needs a value."},
    {{"configure", "-n", "--board", std::string(41, 'B')},
     false,
     "--board: the value has 41 characters; at most 40 fit."},
    {{"configure", "-n", "--board", "\x1b]0;X\a"},
     false,
     "--board: the value holds a control character."},
    {{"configure", "-n", "--board", "\xff"}, false, "--board: the value is not valid UTF-8."},
    {{"configure", "-n", "--board", "\xe2\x82\xac"},
     false,
     "--board: the value holds a character that code page 437 lacks."},
    {{"configure", "-n", "--copy-from", ""},
     false,
     "--copy-from needs the folder of the other game's MIREFEN.CFG."},
    {{"configure", "-n", "--version-data"}, false, "configure has no option --version-data."},
    {{"configure", "--bogus\x1b[2J"}, false, "configure has no option --bogus\\x1b[2J."},
    {{"report", "--help"}, true},
    {{"report", "-h"}, true},
    {{"report", "--dry-run"}, false, "report has no option --dry-run."},
    {{"report", "-x"}, false, "report has no option -x."},
};

TEST(CommandOptions, AreAcceptedOrRefusedBeforeAnythingIsTouched) {
  TempTree tree;
  MakeSampleTree(tree.root(), {"--config"});
  const std::map<std::string, std::string> before = TreeSnapshot(tree.root());
  for (const OptionCase& c : kOptionCases) {
    std::string shown;
    for (const std::string& word : c.command) shown += " " + word;
    SCOPED_TRACE(shown);
    const BatchResult result = RunInSampleTree(tree.root(), "", c.command);
    // An accepted command line must also leave standard error empty, so a mere warning fails the
    // row.
    if (c.accepted) {
      EXPECT_EQ(result.status, 0) << result.errors;
      EXPECT_EQ(result.errors, "");
    } else {
      EXPECT_EQ(result.status, 1);
      // Matched as a substring, so a row may give only the part of the message that matters to it,
      // or the start of a longer one.
      EXPECT_NE(result.errors.find(c.message), std::string::npos) << result.errors;
      EXPECT_NE(result.errors.find("Commands for scripts"), std::string::npos) << result.errors;
      // Refused words come back in the message, and a raw escape byte there would act on the
      // terminal. The --bogus row shows the spelling expected instead: the byte 0x1b becomes the
      // four characters \x1b.
      EXPECT_EQ(result.errors.find('\x1b'), std::string::npos);
      // Standard output is empty, or with --json the refusal as JSON.
      if (!result.output.empty()) {
        EXPECT_EQ(testing_support::ParseJson(result.output)["result"].text, "refused");
      }
    }
    // Compared inside the loop, so that the trace names the command line that changed the tree.
    EXPECT_EQ(TreeSnapshot(tree.root()), before);
  }
}

struct CompletionCase {
  // Must hold at least one word, since the index of the last is size() - 1. An empty last word
  // stands for a cursor after a space, where nothing of the next word is typed yet.
  std::vector<std::string> words;  // the command line, the last word the one being completed
  // Compared whole, so the order of the words counts too; an empty string means that nothing is
  // offered.
  const char* offered;             // the words offered, one space between
};

// The rows also pin what is held back: an option already given is not offered again ("--announce
// --a" gives nothing), and a lone "--" still being typed completes to options while a word after a
// finished "--" does not.
const std::vector<CompletionCase> kCompletionCases = {
    {{"MIRECFG.EXE", ""}, "status configure install uninstall report --help --version"},
    {{"MIRECFG.EXE", "un"}, "uninstall"},
    {{"MIRECFG.EXE", "status", "-"}, "--json --help"},
    {{"MIRECFG.EXE", "install", "--"}, "--json --help --wait --dry-run --version-data --announce"},
    {{"MIRECFG.EXE", "Install", "--announce", "--a"}, ""},
    {{"MIRECFG.EXE", "uninstall", "--d"}, "--dry-run"},
    {{"MIRECFG.EXE", "configure", "--v"}, "--visits"},
    {{"MIRECFG.EXE", "configure", "--visits", ""}, "1 2 3 4 5"},
    {{"MIRECFG.EXE", "configure", "--board", ""}, ""},
    {{"MIRECFG.EXE", "report", "--"}, "--json --help --wait"},
    {{"MIRECFG.EXE", "report", "--", ""}, ""},
    {{"MIRECFG.EXE", "bogus", "-"}, ""},
};

TEST(CommandCompletion, OffersTheCommandsAndEachOnesOptions) {
  TempTree tree;
  // As an interactive shell runs it: without -e, since compgen fails where nothing matches.
  std::string script =
      "set +e\nsource " + ShellQuote(MIRECFG_SOURCE_DIR "/tools/completion/MIRECFG.EXE") + "\n";
  for (const CompletionCase& c : kCompletionCases) {
    // Bash fills COMP_WORDS and COMP_CWORD before it calls a completion function; here the script
    // sets them by hand. COMPREPLY is emptied for each case, or a case that offers nothing could
    // show the words of the one before.
    script += "COMP_WORDS=(";
    // Without quotes an empty last word would vanish from the array, and COMP_CWORD would point
    // past its end.
    for (const std::string& word : c.words) script += ShellQuote(word) + " ";
    // For {"MIRECFG.EXE", "un"} the index is 2 - 1 = 1, the word "un". The echo prints a line even
    // when COMPREPLY is empty, which keeps one output line to a case.
    script += ")\nCOMP_CWORD=" + std::to_string(c.words.size() - 1) +
              "\nCOMPREPLY=()\n_mirecfg_exe\necho \"${COMPREPLY[*]}\"\n";
  }
  const testing_support::ShellResult result =
      testing_support::RunBashScript(tree.root(), "complete", script);
  ASSERT_EQ(result.status, 0) << result.output;
  std::vector<std::string> offered;
  std::size_t start = 0;
  // Empty lines are kept, as they are the answers of cases that offer nothing: "a\n\nb\n" gives
  // "a", "" and "b". Text after the last newline would be dropped.
  for (std::size_t end; (end = result.output.find('\n', start)) != std::string::npos;
       start = end + 1)
    offered.push_back(result.output.substr(start, end - start));
  // Has to stop the test on a mismatch: the loop below indexes the table by output line, so one
  // stray line would shift the answers and run past the table's end.
  ASSERT_EQ(offered.size(), kCompletionCases.size()) << result.output;
  for (std::size_t i = 0; i < offered.size(); ++i)
    EXPECT_EQ(offered[i], kCompletionCases[i].offered) << "case " << i;
}

}  // namespace
