// The program's writing flows as a sysop runs them in batch mode, each from a tree of its own:
// the first run's automatic configuration and its copy from another game, the editor's save,
// Install creating the list and the news and Install appending to them, Un-Install, and the
// reports. Tests run each flow in two places and compare what it left.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testing_support {

struct WritingFlow {
  const char* name;
  std::vector<std::string> tree_options;                   // for make-sample-tree
  std::vector<std::pair<std::string, std::string>> files;  // put in the tree before the run
  std::string keys;
};

const std::vector<WritingFlow>& WritingFlows();
// The flow of that name in the table.
const WritingFlow& WritingFlowNamed(std::string_view name);

// Makes the flow's starting tree at `root`, with `MIRECFG.EXE` a copy of the built program (a
// link to it cannot be followed on every file system).
void MakeFlowTree(const WritingFlow& flow, const std::string& root);

// Every file below `root` (relative name to bytes), the program itself left out; a folder's
// entry maps to nothing.
std::map<std::string, std::optional<std::string>> TreeContents(const std::string& root);

}  // namespace testing_support
