// Running the built program as a user does, in batch mode: keys on standard input, the printed
// screens on standard output.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace testing_support {

struct BatchResult {
  int status = -1;                   // exit status, or 128 + signal number
  std::string output;                // standard output, whole
  std::string errors;                // standard error
  std::vector<std::string> screens;  // output split at the form-feed lines, each screen's lines
                                     // joined with "\n" (the form feed line dropped)
};

struct BatchRun {
  std::string program;                 // host path the program is started by
  std::vector<std::string> args;       // the arguments after the program's name
  std::string working_directory;       // host directory to start in
  std::string drives;                  // MIRECFG_DRIVES, e.g. "C=/tmp/tree"
  std::string keys;                    // bytes for standard input
  std::vector<std::string> extra_env;  // further "NAME=value" entries
  int timeout_seconds = 120;
};

BatchResult RunBatch(const BatchRun& run);
// The runs all started at once, one after the other from the calling thread, then waited for
// together: the results in the runs' order.
std::vector<BatchResult> RunBatches(const std::vector<BatchRun>& runs);
// The same, with the run's main settings given directly.
BatchResult RunBatch(const std::string& program, const std::string& directory,
                     const std::string& drives, const std::string& keys,
                     const std::vector<std::string>& env = {});

// The 25 rows of a printed screen, as split at its line ends.
std::vector<std::string> ScreenRows(const std::string& screen);
// `count` rows of a printed screen from row `first` (from 1).
std::vector<std::string> ScreenRows(const std::string& screen, int first, std::size_t count);
// The printed screen that shows `rows` from row 1 (the last 25 once more have scrolled past),
// empty rows after them.
std::string PrintedScreen(std::vector<std::string> rows);

// The host path of the built program.
std::string BuiltProgram();
// Makes a sample tree at dir with the sample-tree maker; `options` are its options.
void MakeSampleTree(const std::string& dir, const std::vector<std::string>& options = {});

}  // namespace testing_support
