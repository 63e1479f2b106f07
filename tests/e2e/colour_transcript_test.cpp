// A batch run's transcript in colour (MIRECFG_COLOR=always) holds the screens exactly as the
// terminal shows them: each screen it printed, read back as cells, equals the capture of a real
// terminal (tmux) running the same keys, cell by cell, characters and colours.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/batch_run.h"
#include "support/sample_tree.h"
#include "support/temp_tree.h"
#include "support/tmux_session.h"

namespace {

using testing_support::TermCell;
using testing_support::TermScreen;
using testing_support::TmuxSession;

const std::string kDemo = std::string(MIRECFG_TEST_PROGRAMS_DIR) + "/frontend_demo";
const std::string kProgramsDrive = ";D=" + std::string(MIRECFG_TEST_PROGRAMS_DIR);

// A screen of the transcript as cells. Where a row's printed cells end, the row goes on in the
// start-up colours, light grey on black, and holds only blanks.
TermScreen TranscriptScreen(const std::string& printed) {
  TermScreen screen = testing_support::ParseCapture(printed);
  for (auto& row : screen.rows)
    for (TermCell& cell : row) {
      if (cell.fg >= 0) continue;
      EXPECT_EQ(cell.glyph, " ") << "a cell shown without colours:\n" << printed;
      cell.fg = 7;
      cell.bg = 0;
    }
  return screen;
}

struct TranscriptCase {
  const char* name;
  bool sample_tree;  // the program in a configured sample tree, or else the front-end demo
  std::string keys;  // batch keys, one a screen after the first (the last ends the program)
  std::vector<std::vector<std::string>> tmux_keys;  // the same keys as tmux names
  std::size_t screens;                              // screens printed, the last one after the end
};

void PrintTo(const TranscriptCase& c, std::ostream* out) {
  *out << c.name;
}

class ColourTranscript : public ::testing::TestWithParam<TranscriptCase> {};

TEST_P(ColourTranscript, EqualsTheTerminalsCaptureCellByCell) {
  const TranscriptCase& c = GetParam();
  testing_support::TempTree tree;
  testing_support::BatchRun run;
  if (c.sample_tree) {
    testing_support::MakeSampleTree(tree.root(), {"--config"});
    run = testing_support::SampleTreeRun(tree.root(), c.keys);
  } else {
    run.program = kDemo;
    run.working_directory = "/";
    run.drives = "C=/" + kProgramsDrive;
    run.keys = c.keys;
  }
  run.extra_env = {"MIRECFG_COLOR=always"};
  const testing_support::BatchResult result = testing_support::RunBatch(run);
  ASSERT_EQ(result.status, 0) << result.errors;
  ASSERT_EQ(result.screens.size(), c.screens) << result.output;
  // Without the variable the same run prints the same screens as plain text.
  run.extra_env = {};
  const testing_support::BatchResult plain = testing_support::RunBatch(run);
  for (std::size_t i = 0; i < c.screens; ++i)
    EXPECT_EQ(TranscriptScreen(result.screens[i]).Text(), plain.screens.at(i)) << i;

  TmuxSession tmux;
  tmux.Start(run.program, run.working_directory,
             {"MIRECFG_DRIVES=" + run.drives, "NO_COLOR=", "MIRECFG_COLOR="});
  // Each screen the program waited at, as the terminal showed it there.
  for (std::size_t i = 0; i + 1 < c.screens; ++i) {
    SCOPED_TRACE("screen " + std::to_string(i + 1));
    const std::string expected = TranscriptScreen(result.screens[i]).Dump();
    std::string seen;
    const bool shown = tmux.WaitFor(
        [&](const TermScreen& screen) {
          seen = screen.Dump();
          return seen == expected;
        },
        60000);
    ASSERT_TRUE(shown) << "transcript:\n" << expected << "\nterminal:\n" << seen;
    tmux.SendKeys(c.tmux_keys.at(i));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ColourTranscript,
    ::testing::Values(
        // Every text colour, background and blinking, and the glyphs of code page 437.
        TranscriptCase{"FrontEndDemo", false, "ax", {{"a"}, {"x"}}, 3},
        // The program's start-up summary and its main menu.
        TranscriptCase{"StartUpAndMenu", true, "\rq", {{"Enter"}, {"q"}}, 3}),
    [](const ::testing::TestParamInfo<TranscriptCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
