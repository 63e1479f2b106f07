/*
 * Builds the configuration text and the run descriptions with which tests start the sample tree's
 * program, in batch mode or as a process driven step by step. Both kinds start in the module's
 * folder with the tree's root as drive C.
 */
#include "support/sample_tree.h"

#include <gtest/gtest.h>

#include <utility>

#include "support/temp_tree.h"

namespace testing_support {

std::string ConfigFile(const ConfigLines& lines) {
  return Lines({lines.lord_dir, lines.board, lines.module_dir, lines.sysop_handle, lines.sysop_name,
                lines.visits});
}

BatchRun SampleTreeRun(const std::string& root, std::string keys, std::vector<std::string> args) {
  BatchRun run;
  run.program = root + "/" + kProgramFile;
  run.args = std::move(args);
  run.working_directory = root + "/" + kModuleDir;
  run.drives = "C=" + root;
  run.keys = std::move(keys);
  return run;
}

BatchResult RunInSampleTree(const std::string& root, std::string keys,
                            std::vector<std::string> args) {
  return RunBatch(SampleTreeRun(root, std::move(keys), std::move(args)));
}

NodeStart SampleTreeNode(const std::string& root, std::vector<std::string> prefix,
                         std::vector<std::string> extra_env) {
  // The program follows the prefix as its argument; with an empty prefix it is the command itself.
  prefix.push_back(root + "/" + kProgramFile);
  return {std::move(prefix), root + "/" + kModuleDir, "C=" + root, std::move(extra_env)};
}

void ToMainMenu(NodeProcess& program, const std::string& key) {
  // A failed ASSERT leaves only this helper; the caller goes on.
  ASSERT_NE(program.WaitForRow(kPause), "") << program.output() << program.errors();
  program.Send(key);
  ASSERT_NE(program.WaitForRow(kMenuTitle), "") << program.output() << program.errors();
}

}  // namespace testing_support
