// The program's writing flows as a sysop runs them in batch mode, each from a tree of its own:
// the first run's automatic configuration and its copy from another game, the editor's save,
// Install creating the list and the news and Install appending to them, Un-Install, and the
// reports. Tests run each flow in two places and compare what it left.
#pragma once

#include <map>
#include <optional>
#include <string>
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

// Files the flows start from (inline, so that they are ready for tables built before main).
// LORD's list with two other add-ons, its last line without its line end.
inline const std::string kOtherList =
    ";LORD add-on list\r\nC:\\DOORS\\LORD\\ARENA.EXE *\r\n`2The Arena\r\n"
    "C:\\DOORS\\LORD\\TAVERN.EXE *\r\n`6Old Tavern";
// The daily news, ended by a byte 26.
inline const std::string kOldNews =
    "`2  The Daily Happenings....\r\n  `%The dragon was seen.\r\n\x1a";
// The list with the module's entry between the others.
inline const std::string kListWithEntry =
    ";LORD add-on list\r\nC:\\DOORS\\LORD\\ARENA.EXE *\r\n`2The Arena\r\n"
    "C:\\DOORS\\LORD\\MIREFEN\\MIREFEN *\r\n`#Mirefen`0 v2.24 Beta\r\n"
    "C:\\DOORS\\LORD\\TAVERN.EXE *\r\n`6Old Tavern\r\n";
// Another game's configuration, for a first run's copy.
inline const std::string kOtherConfig =
    "C:\\DOORS\\GAME2\\\r\nSECOND BBS\r\nC:\\DOORS\\GAME2\\MIREFEN\\\r\nOWL\r\nTHE SYSOP\r\n9\r\n";

// Makes the flow's starting tree at `root`, with `MIRECFG.EXE` a copy of the built program (a
// link to it cannot be followed on every file system).
void MakeFlowTree(const WritingFlow& flow, const std::string& root);

// Every file below `root` (relative name to bytes), the program itself left out; a folder's
// entry maps to nothing.
std::map<std::string, std::optional<std::string>> TreeContents(const std::string& root);

}  // namespace testing_support
