#include "support/writing_flows.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/batch_run.h"

namespace fs = std::filesystem;

namespace testing_support {

namespace {

const std::string kModule = "DOORS/LORD/MIREFEN/";
const std::string kLord = "DOORS/LORD/";

}  // namespace

const std::vector<WritingFlow>& WritingFlows() {
  static const std::vector<WritingFlow> flows = {
      {"first_run_a", {}, {}, "amy bbs\rThe Sysop\rnightowl\rxq"},
      {"first_run_b",
       {},
       {{"DOORS/GAME2/MIREFEN/MIREFEN.CFG", kOtherConfig}},
       "bc:\\doors\\game2\\mirefen\rxq"},
      {"editor_save", {"--config"}, {}, "xcnsunken fen bbs\rqxq"},
      {"install_new", {"--config"}, {}, "xIxy\rxxq"},
      {"install_append",
       {"--config"},
       {{kLord + "3RDPARTY.DAT", kOtherList}, {kLord + "LOGNOW.TXT", kOldNews}},
       "xIy\rxq"},
      {"uninstall",
       {"--config"},
       {{kLord + "3RDPARTY.DAT", kListWithEntry},
        {kLord + "OUT.3", "`!M`#irefen calls you to the fen\r\nsecond line\r\n"},
        {kLord + "OUT.7", "The Arena awaits\r\n"},
        {kModule + "MIREFEN.DAT", "old data\r\n"}},
       "xuxq"},
      {"reports",
       {"--config", "--players", "6"},
       {{kModule + "MF-Usage.txt", "an old report\r\n"}},
       "xrxxx"},
  };
  return flows;
}

void MakeFlowTree(const WritingFlow& flow, const std::string& root) {
  fs::create_directories(root);
  MakeSampleTree(root, flow.tree_options);
  for (const auto& [file, bytes] : flow.files) {
    fs::create_directories(fs::path(root + "/" + file).parent_path());
    std::ofstream(root + "/" + file, std::ios::binary) << bytes;
  }
  const std::string program = root + "/" + kModule + "MIRECFG.EXE";
  fs::remove(program);
  fs::copy_file(BuiltProgram(), program);
}

std::map<std::string, std::optional<std::string>> TreeContents(const std::string& root) {
  std::map<std::string, std::optional<std::string>> contents;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(entry.path(), root).string();
    if (relative == kModule + "MIRECFG.EXE") continue;
    if (entry.is_directory()) {
      contents[relative] = std::nullopt;
      continue;
    }
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    contents[relative] = bytes.str();
  }
  return contents;
}

}  // namespace testing_support
