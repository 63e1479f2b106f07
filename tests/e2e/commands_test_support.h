// What the tests of the commands for scripts share: a command run in a sample tree and read back
// as its JSON answer, and the files they put in their trees.
#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <vector>

#include "support/batch_run.h"
#include "support/json_reader.h"
#include "support/sample_tree.h"
#include "support/temp_tree.h"

namespace commands_test {

using testing_support::Json;
using testing_support::Lines;

// Runs the command with --json in the sample tree at `root` and reads its answer; the exit
// status must be `expected_status`.
inline Json RunJson(const std::string& root, std::vector<std::string> args, int expected_status) {
  args.push_back("--json");
  const testing_support::BatchResult result =
      testing_support::RunInSampleTree(root, "", std::move(args));
  EXPECT_EQ(result.status, expected_status) << result.output << result.errors;
  // Standard error is for a run-time error's report alone.
  if (expected_status == 0 || expected_status == 10) {
    EXPECT_EQ(result.errors, "");
  }
  try {
    return testing_support::ParseJson(result.output);
  } catch (const std::exception& error) {
    ADD_FAILURE() << error.what() << "\n" << result.output;
    return Json();
  }
}

// A list that holds another game's add-on, and another game's configuration.
inline const std::string kOtherList =
    Lines({";LORD's add-on programs", "C:\\DOORS\\LORD\\DRAGON.EXE *", "`%Dragon Lair"});
inline const std::string kOtherConfig =
    Lines({"C:\\DOORS\\LORD\\", "OTHER BBS", "C:\\DOORS\\OTHER\\", "HAWK", "SOMEONE ELSE", "2"});

}  // namespace commands_test
