/*
 * Keeps a table of scripted runs, builds the starting tree for one of them and reads a tree back
 * into a map that can be compared. A caller picks a flow from the table and hands it to
 * MakeFlowTree, whose tree is then ready for a run with the flow's keys. TreeContents can be
 * called on such a tree at any point, since it only reads.
 */
#include "support/writing_flows.h"

#include <filesystem>
#include <stdexcept>

#include "support/batch_run.h"
#include "support/sample_tree.h"
#include "support/temp_tree.h"

namespace fs = std::filesystem;

namespace testing_support {

namespace {

// The table, made on first use: tables of other files, built before main, may ask for it.
std::vector<WritingFlow> MakeFlows() {
  const std::string module = kModuleDir + "/";
  const std::string lord = kLordDir + "/";
  // LORD's list with two other add-ons, its last line without its line end.
  const std::string other_list =
      ";LORD add-on list\r\nC:\\DOORS\\LORD\\ARENA.EXE *\r\n`2The Arena\r\n"
      "C:\\DOORS\\LORD\\TAVERN.EXE *\r\n`6Old Tavern";
  // The daily news, ended by a byte 26.
  const std::string old_news = "`2  The Daily Happenings....\r\n  `%The dragon was seen.\r\n\x1a";
  // The list with the module's entry between the others.
  const std::string list_with_entry = Lines(Join({kArenaList, kModuleEntry, kTavernEntry}));
  // Another game's configuration, for a first run's copy.
  const std::string other_config =
      "C:\\DOORS\\GAME2\\\r\nSECOND BBS\r\nC:\\DOORS\\GAME2\\MIREFEN\\\r\nOWL\r\nTHE "
      "SYSOP\r\n9\r\n";
  // A flow without --config starts with no MIREFEN.CFG. With --players 6 the four sample players
  // are followed by the first two again, their names ending in " 2".
  return {
      {"first_run_a", {}, {}, "amy bbs\rThe Sysop\rnightowl\rxq"},
      {"first_run_b",
       {},
       {{"DOORS/GAME2/MIREFEN/MIREFEN.CFG", other_config}},
       "bc:\\doors\\game2\\mirefen\rxq"},
      {"editor_save", {"--config"}, {}, "xcnsunken fen bbs\rqxq"},
      {"install_new", {"--config"}, {}, "xIxy\rxxq"},
      {"install_append",
       {"--config"},
       {{lord + "3RDPARTY.DAT", other_list}, {lord + "LOGNOW.TXT", old_news}},
       "xIy\rxq"},
      {"uninstall",
       {"--config"},
       {{lord + "3RDPARTY.DAT", list_with_entry},
        {lord + "OUT.3", "`!M`#irefen calls you to the fen\r\nsecond line\r\n"},
        {lord + "OUT.7", "The Arena awaits\r\n"},
        {module + "MIREFEN.DAT", "old data\r\n"}},
       "xuxq"},
      {"reports",
       {"--config", "--players", "6"},
       {{module + "MF-Usage.txt", "an old report\r\n"}},
       "xrxxx"},
  };
}

}  // namespace

const std::vector<WritingFlow>& WritingFlows() {
  static const std::vector<WritingFlow> flows = MakeFlows();
  return flows;
}

// The reference points into the static table, so it stays valid after the call; an unknown name
// throws.
const WritingFlow& WritingFlowNamed(std::string_view name) {
  for (const WritingFlow& flow : WritingFlows())
    if (flow.name == name) return flow;
  throw std::invalid_argument("no writing flow " + std::string(name));
}

void MakeFlowTree(const WritingFlow& flow, const std::string& root) {
  fs::create_directories(root);
  MakeSampleTree(root, flow.tree_options);
  // These come after the sample tree, whose maker refuses a folder with other files in it and
  // empties an old tree.
  WriteHostFiles(root, flow.files);
  const std::string program = root + "/" + kProgramFile;
  // The sample tree may hold a link here, and copy_file fails on a name that exists.
  fs::remove(program);
  fs::copy_file(BuiltProgram(), program);
}

// The map sorts by name, so the order in which the folders are read doesn't affect a comparison.
// An empty file maps to an empty string, which differs from a folder's nullopt.
std::map<std::string, std::optional<std::string>> TreeContents(const std::string& root) {
  std::map<std::string, std::optional<std::string>> contents;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // fs::relative resolves links, so the program's name matches below because it is a copy.
    const std::string relative = fs::relative(entry.path(), root).string();
    if (relative == kProgramFile) continue;
    if (entry.is_directory()) {
      contents[relative] = std::nullopt;
      continue;
    }
    contents[relative] = ReadHostFile(entry.path().string());
  }
  return contents;
}

}  // namespace testing_support
