// The commands write each row as the flow completes it: their memory does not grow with the
// list, however many rows it makes them write.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/batch_run.h"
#include "support/json_reader.h"
#include "support/sample_tree.h"
#include "support/temp_tree.h"

namespace {

using testing_support::BatchResult;
using testing_support::BatchRun;
using testing_support::Json;
using testing_support::kListFile;
using testing_support::MakeSampleTree;
using testing_support::TempTree;

// A list of `entries` other add-ons, each a program line and a name line.
std::string LongList(std::size_t entries) {
  std::string list = ";LORD's add-ons\r\n";
  for (std::size_t i = 0; i < entries; ++i)
    list += "C:\\DOORS\\LORD\\ADDON" + std::to_string(i) + ".EXE *\r\n`2Add-on " +
            std::to_string(i) + "\r\n";
  return list;
}

struct PeakRun {
  int status = -1;
  long peak_kib = 0;
  std::size_t lines = 0;
};

// The command with --json on a configured game whose list holds `entries` other add-ons: its
// exit status, its peak memory and the number of lines in its answer.
PeakRun RunOnList(const std::vector<std::string>& command, std::size_t entries) {
  TempTree tree;
  MakeSampleTree(tree.root(), {"--config"});
  tree.WriteFile(kListFile, LongList(entries));
  BatchRun run = testing_support::SampleTreeRun(tree.root(), "", command);
  run.args.push_back("--json");
  const std::string report = tree.Host("PEAK.TXT");
  run.args.insert(run.args.begin(), {report, run.program});
  run.program = std::string(MIRECFG_TEST_PROGRAMS_DIR) + "/peak_memory";
  run.timeout_seconds = 600;
  const BatchResult result = testing_support::RunBatch(run);
  PeakRun peak;
  peak.status = result.status;
  peak.peak_kib = std::atol(testing_support::ReadHostFile(report).c_str());
  try {
    peak.lines = testing_support::ParseJson(result.output)["lines"].items.size();
  } catch (const std::exception& error) {
    ADD_FAILURE() << error.what() << "\n" << result.output.substr(0, 2000);
  }
  return peak;
}

// The memory freed while the rows pass is given back at once, also in a build that checks
// memory (which would otherwise hold freed blocks back for a while).
void GiveFreedMemoryBack() {
  std::string options = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
  if (options.find("quarantine_size_mb") == std::string::npos)
    setenv("ASAN_OPTIONS",
           (options + (options.empty() ? "" : ":") + "quarantine_size_mb=0").c_str(), 1);
}

TEST(CommandsStreaming, MemoryDoesNotGrowWithTheRowsWritten) {
  GiveFreedMemoryBack();
  constexpr std::size_t kFewEntries = 1'000;
  constexpr std::size_t kManyEntries = 300'000;
  // 300,000 rows kept as text would take far more than this.
  constexpr long kMostGrowthKib = 8 * 1024;
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"install"}, std::vector<std::string>{"uninstall"}}) {
    SCOPED_TRACE(command[0]);
    const PeakRun few = RunOnList(command, kFewEntries);
    const PeakRun many = RunOnList(command, kManyEntries);
    ASSERT_EQ(few.status, 0);
    ASSERT_EQ(many.status, few.status);
    EXPECT_GT(many.lines, few.lines);
    EXPECT_LT(many.peak_kib - few.peak_kib, kMostGrowthKib)
        << few.peak_kib << " KiB for " << kFewEntries << " entries, " << many.peak_kib
        << " KiB for " << kManyEntries;
  }
}

// An answer far longer than what is gathered for one write comes out whole: the text answer's
// lines are the JSON answer's "lines", each entry's listing line among them in its place.
TEST(CommandsStreaming, ALongAnswerIsWholeInTextAndInJson) {
  constexpr std::size_t kEntries = 30'000;  // about a megabyte of listing
  std::vector<std::string> text_lines;
  std::vector<std::string> json_lines;
  for (const bool json : {false, true}) {
    TempTree tree;
    MakeSampleTree(tree.root(), {"--config"});
    tree.WriteFile(kListFile, LongList(kEntries));
    std::vector<std::string> args = {"install"};
    if (json) args.push_back("--json");
    const BatchResult result = testing_support::RunInSampleTree(tree.root(), "", args);
    ASSERT_EQ(result.status, 0) << result.errors;
    if (!json) {
      std::istringstream answer(result.output);
      for (std::string line; std::getline(answer, line);) text_lines.push_back(line);
      continue;
    }
    const Json answer = testing_support::ParseJson(result.output);
    for (const Json& line : answer["lines"].items) json_lines.push_back(line.text);
  }
  EXPECT_EQ(text_lines, json_lines);
  std::size_t at = 0;
  for (std::size_t i = 0; i < kEntries; ++i) {
    const std::string listed = "  (" + std::to_string(i + 1) + ") Add-on " + std::to_string(i);
    while (at < text_lines.size() && text_lines[at] != listed) ++at;
    ASSERT_LT(at, text_lines.size()) << "not in the answer, or out of order: " << listed;
  }
}

}  // namespace
