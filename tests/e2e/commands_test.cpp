// The commands for scripts on the built program. Each command, run in one sample tree, leaves the
// files byte for byte as the same flow driven by its keys in batch mode leaves them in another;
// status --json is read back across configured, unconfigured, installed, uninstalled and damaged
// trees; a refused command line touches nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/batch_run.h"
#include "support/temp_tree.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Lines;
using testing_support::TempTree;

// ---- A small JSON reader for the commands' answers ----

struct Json {
  enum class Kind { kMissing, kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kMissing;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> members;

  // The member of an object; a missing one reads as kMissing.
  const Json& operator[](std::string_view key) const {
    static const Json missing;
    for (const auto& [name, value] : members)
      if (name == key) return value;
    return missing;
  }
  bool IsNull() const { return kind == Kind::kNull; }
};

class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  Json ReadDocument() {
    Json value = ReadValue();
    SkipBlanks();
    if (pos_ != text_.size()) Fail("text after the value");
    return value;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error("JSON: " + what + " at " + std::to_string(pos_));
  }
  void SkipBlanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\n' ||
                                   text_[pos_] == '\r' || text_[pos_] == '\t'))
      ++pos_;
  }
  bool Take(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }
  void Expect(char c) {
    SkipBlanks();
    if (pos_ >= text_.size() || text_[pos_] != c) Fail(std::string("expected ") + c);
    ++pos_;
  }
  static void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xc0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xe0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
      out += static_cast<char>(0xf0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (code & 0x3f));
    }
  }
  std::uint32_t ReadHex4() {
    if (pos_ + 4 > text_.size()) Fail("short \\u escape");
    const std::uint32_t code = std::stoul(std::string(text_.substr(pos_, 4)), nullptr, 16);
    pos_ += 4;
    return code;
  }
  std::string ReadString() {
    Expect('"');
    std::string out;
    for (;;) {
      if (pos_ >= text_.size()) Fail("unended string");
      const char c = text_[pos_++];
      if (c == '"') return out;
      if (static_cast<unsigned char>(c) < 0x20) Fail("control character in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) Fail("unended escape");
      const char e = text_[pos_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'u': {
          std::uint32_t code = ReadHex4();
          if (code >= 0xd800 && code < 0xdc00 && Take("\\u"))
            code = 0x10000 + ((code - 0xd800) << 10) + (ReadHex4() - 0xdc00);
          AppendUtf8(out, code);
          break;
        }
        default:
          Fail("unknown escape");
      }
    }
  }
  Json ReadValue() {
    SkipBlanks();
    Json value;
    if (pos_ >= text_.size()) Fail("no value");
    const char c = text_[pos_];
    if (c == '{') {
      ++pos_;
      value.kind = Json::Kind::kObject;
      SkipBlanks();
      if (Take("}")) return value;
      for (;;) {
        SkipBlanks();
        std::string key = ReadString();
        Expect(':');
        value.members.emplace_back(std::move(key), ReadValue());
        SkipBlanks();
        if (Take("}")) return value;
        Expect(',');
      }
    }
    if (c == '[') {
      ++pos_;
      value.kind = Json::Kind::kArray;
      SkipBlanks();
      if (Take("]")) return value;
      for (;;) {
        value.items.push_back(ReadValue());
        SkipBlanks();
        if (Take("]")) return value;
        Expect(',');
      }
    }
    if (c == '"') {
      value.kind = Json::Kind::kString;
      value.text = ReadString();
      return value;
    }
    if (Take("null")) {
      value.kind = Json::Kind::kNull;
      return value;
    }
    if (Take("true") || Take("false")) {
      value.kind = Json::Kind::kBool;
      value.boolean = text_[pos_ - 1] == 'e' && text_[pos_ - 2] == 'u';
      return value;
    }
    const std::size_t start = pos_;
    while (pos_ < text_.size() &&
           std::string_view("+-0123456789.eE").find(text_[pos_]) != std::string_view::npos)
      ++pos_;
    if (start == pos_) Fail("no value");
    value.kind = Json::Kind::kNumber;
    value.number = std::stod(std::string(text_.substr(start, pos_ - start)));
    return value;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

Json ParseJson(const std::string& text) {
  return JsonReader(text).ReadDocument();
}

// ---- Trees and runs ----

constexpr const char* kModule = "DOORS/LORD/MIREFEN";
constexpr const char* kList = "DOORS/LORD/3RDPARTY.DAT";
constexpr const char* kNews = "DOORS/LORD/LOGNOW.TXT";

// Every name in the tree with what it holds: a file's bytes, a link's target, "<dir>".
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> names;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(entry.path(), root).string();
    if (entry.is_symlink())
      names[relative] = "-> " + fs::read_symlink(entry.path()).string();
    else if (entry.is_directory())
      names[relative] = "<dir>";
    else
      names[relative] = testing_support::ReadHostFile(entry.path().string());
  }
  return names;
}

testing_support::BatchResult RunCommand(const TempTree& tree, std::vector<std::string> args,
                                        std::string keys = "") {
  testing_support::BatchRun run;
  run.program = tree.Host(std::string(kModule) + "/MIRECFG.EXE");
  run.args = std::move(args);
  run.working_directory = tree.Host(kModule);
  run.drives = "C=" + tree.root();
  run.keys = std::move(keys);
  return testing_support::RunBatch(run);
}

Json RunJson(const TempTree& tree, std::vector<std::string> args, int expected_status) {
  args.push_back("--json");
  const testing_support::BatchResult result = RunCommand(tree, args);
  EXPECT_EQ(result.status, expected_status) << result.output << result.errors;
  // Standard error is for a run-time error's report alone.
  if (expected_status == 0 || expected_status == 10) {
    EXPECT_EQ(result.errors, "");
  }
  try {
    return ParseJson(result.output);
  } catch (const std::exception& error) {
    ADD_FAILURE() << error.what() << "\n" << result.output;
    return Json();
  }
}

// A list that holds another game's add-on, and the module's entry as Install writes it.
const std::string kOtherList =
    Lines({";LORD's add-on programs", "C:\\DOORS\\LORD\\DRAGON.EXE *", "`%Dragon Lair"});
const std::string kEntry = Lines({"C:\\DOORS\\LORD\\MIREFEN\\MIREFEN *", "`#Mirefen"});
const std::string kOtherConfig =
    Lines({"C:\\DOORS\\LORD\\", "OTHER BBS", "C:\\DOORS\\OTHER\\", "HAWK", "SOMEONE ELSE", "2"});

// ---- The commands against the interactive flows ----

struct FlowCase {
  const char* name;
  std::vector<std::string> tree_options;
  std::vector<std::pair<std::string, std::string>> files;  // written into both trees
  std::vector<std::string> removed;                        // removed from both trees
  std::vector<std::string> command;
  // The same flow in batch mode from the program's start: the start-up pause or first-run
  // choice, the menu key, the answers and pauses, then Q on the menu where it comes back.
  std::string keys;
  int command_status;
  const char* result;
  int batch_status = 0;
};

const std::vector<FlowCase> kFlowCases = {
    {"InstallWithVersionDataAndANewNewsFile",
     {"--config"},
     {},
     {},
     {"install", "--version-data", "--announce"},
     "xIxy\rxxQ",
     0,
     "installed"},
    {"InstallIntoAListAndNewsEndedByCtrlZ",
     {"--config"},
     {{kList, kOtherList}, {kNews, Lines({"`2  The Daily Happenings....", "Old news"}) + "\x1a"}},
     {},
     {"install", "--announce"},
     "xIn\rxQ",
     0,
     "installed"},
    {"InstallWithNoAndNo",
     {"--config"},
     {{kList, kOtherList}},
     {},
     {"install"},
     "xInnxQ",
     0,
     "installed"},
    {"InstallWhenInstalled",
     {"--config"},
     {{kList, kOtherList + kEntry}},
     {},
     {"install", "--announce"},
     "xIxQ",
     0,
     "already-installed"},
    {"InstallAfterAnEntryWithoutItsName",
     {"--config"},
     {{kList, Lines({"C:\\DOORS\\LORD\\DRAGON.EXE *"})}},
     {},
     {"install"},
     "xIxQ",
     10,
     "not-installed"},
    {"Uninstall",
     {"--config"},
     {{kList, kOtherList + kEntry},
      {"DOORS/LORD/OUT.3", "`!Mirefen was here\r\n"},
      {"DOORS/LORD/OUT.4", "Dragon news\r\n"},
      {std::string(kModule) + "/MIREFEN.DAT", "old"}},
     {},
     {"uninstall"},
     "xUxQ",
     0,
     "uninstalled"},
    {"UninstallAnEntryOfTheProgramsFolderWhileConfiguredForAnother",
     {"--config"},
     {{kList, kOtherList + kEntry},
      {std::string(kModule) + "/MIREFEN.CFG",
       Lines({"C:\\DOORS\\LORD\\", "MY BBS", "C:\\DOORS\\MIRE2\\", "OWL", "ANN", "3"})}},
     {},
     {"uninstall"},
     "xUxQ",
     0,
     "uninstalled"},
    {"UninstallWhenNotInstalled",
     {"--config"},
     {{kList, kOtherList}},
     {},
     {"uninstall"},
     "xUxQ",
     0,
     "not-installed"},
    {"UninstallWithoutAList", {"--config"}, {}, {}, {"uninstall"}, "xUxxQ", 0, "not-installed"},
    {"Report", {"--config"}, {}, {}, {"report"}, "xR", 0, "written"},
    {"ReportOfThreePages",
     {"--config", "--players", "15"},
     {},
     {},
     {"report"},
     "xRxx",
     0,
     "written"},
    {"ReportWithoutPlayers",
     {"--config"},
     {{std::string(kModule) + "/MF-Usage.txt", "An old report\r\n"}},
     {std::string(kModule) + "/MirePlay.dat"},
     {"report"},
     "xR",
     10,
     "no-database"},
    {"InstallWithANewsFileThatCannotBeMade",
     {"--config"},
     {{"DOORS/LORD/LOGNOW.TXT/NOTE", "a folder in the news file's place"}},
     {},
     {"install", "--announce"},
     "xIxn\r",
     5,
     "error",
     5},
    {"ConfigureInTheEditor",
     {"--config"},
     {},
     {},
     // A name that fills the editor's field of 40.
     {"configure", "--lord-dir", "c:\\doors\\lord", "--board", "Fen Café", "--sysop-name",
      "Ann " + std::string(36, 's'), "--visits", "9"},
     "xCLc:\\doors\\lord\rNFen Caf\x82\rBAnn " + std::string(36, 's') + "\rC9\rQxQ",
     0,
     "saved"},
    {"ConfigureWithoutValuesSavesAgain", {"--config"}, {}, {}, {"configure"}, "xCQxQ", 0, "saved"},
    {"ConfigureAModuleFolderWithoutTheModule",
     {"--config"},
     {},
     {},
     {"configure", "--module-dir", "C:\\DOORS"},
     "xCMC:\\DOORS\rQx",
     10,
     "not-saved"},
    {"ConfigureFirstRunA",
     {},
     {},
     {},
     {"configure", "--board", "Fen BBS", "--sysop-name", "Ann Sysop", "--sysop-handle", "owl"},
     "AFen BBS\rAnn Sysop\rowl\rxQ",
     0,
     "saved"},
    {"ConfigureFirstRunAThenTheEditor",
     {},
     {},
     {},
     {"configure", "--sysop-handle", "owl", "--visits", "4", "--lord-dir", "C:\\DOORS\\LORD\\"},
     "A\r\rowl\rxCLC:\\DOORS\\LORD\\\rC4\rQxQ",
     0,
     "saved"},
    {"ConfigureFirstRunWithoutTheModule",
     {},
     {},
     {std::string(kModule) + "/MIREFEN.EXE"},
     {"configure", "--board", "Fen BBS"},
     "A",
     10,
     "not-saved"},
    {"ConfigureFirstRunB",
     {},
     {{"DOORS/OTHER/MIREFEN.CFG", kOtherConfig}},
     {},
     {"configure", "--copy-from", "c:\\doors\\other", "--module-dir", "C:\\DOORS\\LORD\\MIREFEN"},
     "Bc:\\doors\\other\rxCMC:\\DOORS\\LORD\\MIREFEN\rQxQ",
     0,
     "saved"},
    {"ConfigureFirstRunBFromNowhere",
     {},
     {},
     {},
     {"configure", "--copy-from", "C:\\NOWHERE"},
     "BC:\\NOWHERE\rxQ",
     10,
     "not-copied"},
};

void Prepare(const TempTree& tree, const FlowCase& c) {
  testing_support::MakeSampleTree(tree.root(), c.tree_options);
  for (const auto& [name, bytes] : c.files) tree.WriteFile(name, bytes);
  for (const std::string& name : c.removed) fs::remove(tree.Host(name));
}

TEST(Commands, LeaveTheFilesAsTheFlowsDrivenByKeysDo) {
  for (const FlowCase& c : kFlowCases) {
    SCOPED_TRACE(c.name);
    TempTree by_command, by_keys;
    Prepare(by_command, c);
    Prepare(by_keys, c);

    const Json answer = RunJson(by_command, c.command, c.command_status);
    EXPECT_EQ(answer["command"].text, c.command[0]);
    EXPECT_EQ(answer["result"].text, c.result);
    EXPECT_EQ(answer["exit_status"].number, c.command_status);
    if (c.command_status == c.batch_status && c.batch_status != 0) {
      EXPECT_EQ(answer["error"].text.rfind("Runtime error " + std::to_string(c.batch_status), 0),
                0u);
      EXPECT_EQ(answer["lines"].items.back().text, answer["error"].text);
    } else {
      EXPECT_TRUE(answer["error"].IsNull());
    }
    EXPECT_EQ(answer["lines"].kind, Json::Kind::kArray);

    testing_support::BatchRun run;
    run.program = by_keys.Host(std::string(kModule) + "/MIRECFG.EXE");
    run.working_directory = by_keys.Host(kModule);
    run.drives = "C=" + by_keys.root();
    run.keys = c.keys;
    const testing_support::BatchResult batch = testing_support::RunBatch(run);
    ASSERT_EQ(batch.status, c.batch_status) << batch.errors << batch.output;

    const std::map<std::string, std::string> after_keys = Snapshot(by_keys.root());
    EXPECT_EQ(Snapshot(by_command.root()), after_keys);
  }
}

// The plain answer is the flow's lines, without the screens' pauses.
TEST(Commands, WriteTheFlowsLinesWithoutPauses) {
  TempTree tree;
  testing_support::MakeSampleTree(tree.root(), {"--config"});
  tree.WriteFile(kList, kOtherList);
  const testing_support::BatchResult result = RunCommand(tree, {"uninstall"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.output,
            "  Examining 3RDPARTY.DAT file ...\n"
            "\n"
            "  Searching for IGM entry:  C:\\DOORS\\LORD\\MIREFEN\\\n"
            "\n"
            "  (1) Dragon Lair\n"
            "\n"
            "  Mirefen IGM is not Installed!\n"
            "\n"
            "  NOTE: If you have more than one installation directory for the\n"
            "  IGM, you will have to run Un-Install from EACH directory.  IGM\n"
            "  Setup is only checking the CURRENT directory for the IGM files.\n");

  // A list made on the way: what follows the creation's pause starts where the flow wrote it.
  fs::remove(tree.Host(kList));
  const testing_support::BatchResult made = RunCommand(tree, {"install"});
  EXPECT_EQ(made.status, 0);
  EXPECT_NE(made.output.find("=========\n  Examining 3RDPARTY.DAT file ...\n"), std::string::npos)
      << made.output;
  EXPECT_EQ(made.output.find("PAUSE"), std::string::npos) << made.output;
}

// ---- status ----

TEST(Commands, StatusOfAnUnconfiguredTree) {
  TempTree tree;
  testing_support::MakeSampleTree(tree.root());
  const std::map<std::string, std::string> before = Snapshot(tree.root());
  const Json status = RunJson(tree, {"status"}, 0);
  EXPECT_EQ(status["command"].text, "status");
  EXPECT_EQ(status["module_folder"].text, "C:\\DOORS\\LORD\\MIREFEN\\");
  EXPECT_EQ(fs::canonical(status["module_folder_host"].text), fs::canonical(tree.Host(kModule)));
  EXPECT_EQ(status["config"]["file"].text, "C:\\DOORS\\LORD\\MIREFEN\\MIREFEN.CFG");
  EXPECT_FALSE(status["config"]["present"].boolean);
  EXPECT_FALSE(status["config"]["readable"].boolean);
  EXPECT_TRUE(status["config"]["values"].IsNull());
  EXPECT_TRUE(status["lord_exe"].IsNull());
  EXPECT_TRUE(status["list"].IsNull());
  EXPECT_TRUE(status["news"].IsNull());
  EXPECT_TRUE(status["mirefen_exe"]["readable"].boolean);
  EXPECT_TRUE(status["mirecfg_exe"]["readable"].boolean);
  EXPECT_EQ(status["players"]["records"].number, 4);
  EXPECT_EQ(status["players"]["leftover_bytes"].number, 0);
  EXPECT_FALSE(status["report"]["present"].boolean);
  EXPECT_TRUE(status["report"]["size"].IsNull());
  EXPECT_EQ(status["locks"].kind, Json::Kind::kArray);
  EXPECT_TRUE(status["locks"].items.empty());
  EXPECT_EQ(Snapshot(tree.root()), before);
}

// A host folder whose name holds controls (C0, and C1 as UTF-8 spells it) reaches the terminal
// escaped, and the JSON answer as it is.
TEST(Commands, StatusEscapesTheControlsOfTheHostFolder) {
  TempTree tree;
  const std::string drive = tree.Host(
      "a\xc2\x9b"
      "31m\x1b[7mb");
  testing_support::MakeSampleTree(drive);
  testing_support::BatchRun run;
  run.working_directory = drive + "/" + kModule;
  run.program = run.working_directory + "/MIRECFG.EXE";
  run.drives = "C=" + drive;
  run.args = {"status"};
  const testing_support::BatchResult plain = testing_support::RunBatch(run);
  EXPECT_EQ(plain.status, 0) << plain.errors;
  const std::string first = plain.output.substr(0, plain.output.find('\n'));
  EXPECT_NE(first.find("/a\\xc2\\x9b31m\\x1b[7mb/DOORS/LORD/MIREFEN)"), std::string::npos) << first;
  EXPECT_EQ(plain.output.find("\xc2\x9b"), std::string::npos);
  for (char c : plain.output) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20);

  run.args.push_back("--json");
  const testing_support::BatchResult json = testing_support::RunBatch(run);
  EXPECT_EQ(json.status, 0) << json.errors;
  EXPECT_EQ(fs::canonical(ParseJson(json.output)["module_folder_host"].text),
            fs::canonical(run.working_directory));
}

TEST(Commands, StatusThroughInstallAndUninstall) {
  TempTree tree;
  testing_support::MakeSampleTree(tree.root(), {"--config"});

  Json status = RunJson(tree, {"status"}, 0);
  const Json& values = status["config"]["values"];
  EXPECT_EQ(values["lord_dir"].text, "C:\\DOORS\\LORD\\");
  EXPECT_EQ(values["board"].text, "MY BBS");
  EXPECT_EQ(values["module_dir"].text, "C:\\DOORS\\LORD\\MIREFEN\\");
  EXPECT_EQ(values["sysop_handle"].text, "NIGHTOWL");
  EXPECT_EQ(values["sysop_name"].text, "THE SYSOP");
  EXPECT_EQ(values["visits_text"].text, "3");
  EXPECT_EQ(values["visits"].number, 3);
  EXPECT_TRUE(status["lord_exe"]["readable"].boolean);
  EXPECT_EQ(status["list"]["file"].text, "C:\\DOORS\\LORD\\3RDPARTY.DAT");
  EXPECT_FALSE(status["list"]["present"].boolean);
  EXPECT_TRUE(status["list"]["installed"].IsNull());
  EXPECT_FALSE(status["news"]["present"].boolean);
  EXPECT_TRUE(status["news"]["announced"].IsNull());

  const Json installed = RunJson(tree, {"install", "--version-data", "--announce"}, 0);
  EXPECT_EQ(installed["result"].text, "installed");
  EXPECT_TRUE(installed["installed"].boolean);
  EXPECT_TRUE(installed["announced"].boolean);
  status = RunJson(tree, {"status"}, 0);
  EXPECT_TRUE(status["list"]["installed"].boolean);
  EXPECT_EQ(status["list"]["program_line"].text, "C:\\DOORS\\LORD\\MIREFEN\\MIREFEN *");
  EXPECT_EQ(status["list"]["name_line"].text, "`#Mirefen`0 v2.24 Beta");
  EXPECT_EQ(status["list"]["entries"].number, 1);
  EXPECT_TRUE(status["news"]["announced"].boolean);

  // Installing again is no error, and changes nothing.
  const std::string list = tree.ReadFile(kList);
  EXPECT_EQ(RunJson(tree, {"install"}, 0)["result"].text, "already-installed");
  EXPECT_EQ(tree.ReadFile(kList), list);

  EXPECT_EQ(RunJson(tree, {"report"}, 0)["result"].text, "written");
  const Json uninstalled = RunJson(tree, {"uninstall"}, 0);
  EXPECT_EQ(uninstalled["result"].text, "uninstalled");
  EXPECT_TRUE(uninstalled["installed_before"].boolean);
  EXPECT_FALSE(uninstalled["installed"].boolean);
  status = RunJson(tree, {"status"}, 0);
  EXPECT_FALSE(status["list"]["installed"].boolean);
  EXPECT_TRUE(status["list"]["program_line"].IsNull());
  EXPECT_TRUE(status["list"]["name_line"].IsNull());
  EXPECT_EQ(status["list"]["entries"].number, 0);
  EXPECT_TRUE(status["news"]["announced"].boolean);
  const std::string report = tree.ReadFile(std::string(kModule) + "/MF-USAGE.TXT");
  EXPECT_EQ(status["report"]["size"].number, static_cast<double>(report.size()));
  EXPECT_EQ(status["report"]["modified"].text.size(), std::string("2026-12-24T08:00:00Z").size());

  // Uninstalling again is no error either.
  const Json again = RunJson(tree, {"uninstall"}, 0);
  EXPECT_EQ(again["result"].text, "not-installed");
  EXPECT_FALSE(again["installed_before"].boolean);
  EXPECT_FALSE(again["installed"].boolean);
  EXPECT_TRUE(again["announced"].boolean);
}

TEST(Commands, StatusOfADamagedTreeChangesNothing) {
  TempTree tree;
  testing_support::MakeSampleTree(tree.root(), {"--config"});
  // A name with a control byte, a code page 437 letter, a quote and a backslash; half a player
  // record; the module's program line with no name line after it; a lock left an hour ago.
  tree.WriteFile(std::string(kModule) + "/MIREFEN.CFG",
                 Lines({"C:\\DOORS\\LORD\\", "`!FEN\x01\x82\"\\", "C:\\DOORS\\LORD\\MIREFEN\\",
                        "OWL", "ANN", "300"}));
  const std::string players = tree.ReadFile(std::string(kModule) + "/MirePlay.dat");
  tree.WriteFile(std::string(kModule) + "/MirePlay.dat", players + std::string(50, '\0'));
  tree.WriteFile(kList, kOtherList + Lines({"C:\\DOORS\\LORD\\MIREFEN\\MIREFEN *"}));
  tree.WriteFile("DOORS/LORD/LOGNOW.TXX", "");
  const std::time_t hour_ago = std::time(nullptr) - 3600;
  const utimbuf times{hour_ago, hour_ago};
  ASSERT_EQ(utime(tree.Host("DOORS/LORD/LOGNOW.TXX").c_str(), &times), 0);
  fs::remove(tree.Host(std::string(kModule) + "/MIREFEN.EXE"));
  const std::map<std::string, std::string> before = Snapshot(tree.root());

  const Json status = RunJson(tree, {"status"}, 0);
  EXPECT_EQ(status["config"]["values"]["board"].text, "`!FEN\x01\xc3\xa9\"\\");
  EXPECT_EQ(status["config"]["values"]["visits_text"].text, "300");
  EXPECT_EQ(status["config"]["values"]["visits"].number, 44);
  EXPECT_EQ(status["players"]["records"].number, 4);
  EXPECT_EQ(status["players"]["leftover_bytes"].number, 50);
  EXPECT_TRUE(status["list"]["installed"].boolean);
  EXPECT_TRUE(status["list"]["name_line"].IsNull());
  EXPECT_EQ(status["list"]["entries"].number, 1);
  EXPECT_FALSE(status["mirefen_exe"]["present"].boolean);
  EXPECT_TRUE(status["mirecfg_exe"]["readable"].boolean);
  ASSERT_EQ(status["locks"].items.size(), 1u);
  EXPECT_EQ(status["locks"].items[0]["file"].text, "C:\\DOORS\\LORD\\LOGNOW.TXX");
  EXPECT_GE(status["locks"].items[0]["age_seconds"].number, 3600);
  EXPECT_LT(status["locks"].items[0]["age_seconds"].number, 3600 + 600);

  // The plain answer says the same in lines.
  const testing_support::BatchResult plain = RunCommand(tree, {"status"});
  EXPECT_EQ(plain.status, 0);
  EXPECT_NE(plain.output.find("  Players:       4 whole records, 50 bytes left over\n"),
            std::string::npos)
      << plain.output;
  EXPECT_NE(plain.output.find("  Name line:     (none: the list ends)\n"), std::string::npos);
  // A control byte of a file reaches the terminal as the glyph the PC shows for it.
  EXPECT_NE(plain.output.find("  Board name:    `!FEN\xe2\x98\xba\xc3\xa9\"\\\n"),
            std::string::npos)
      << plain.output;
  for (char c : plain.output) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20);
  EXPECT_NE(plain.output.find("Lock file:       C:\\DOORS\\LORD\\LOGNOW.TXX, "), std::string::npos);
  EXPECT_EQ(Snapshot(tree.root()), before);

  // A configuration that cannot be read is there, and its values are not known.
  fs::remove(tree.Host(std::string(kModule) + "/MIREFEN.CFG"));
  tree.MakeDir(std::string(kModule) + "/MIREFEN.CFG");
  const Json folder = RunJson(tree, {"status"}, 0);
  EXPECT_TRUE(folder["config"]["present"].boolean);
  EXPECT_FALSE(folder["config"]["readable"].boolean);
  EXPECT_TRUE(folder["config"]["values"].IsNull());
  EXPECT_TRUE(folder["list"].IsNull());
}

// A run-time error that comes with a note (a hard link where the list is appended to, in a folder
// that others may write): the answer's error is the run-time error's report, and standard error
// says both.
TEST(Commands, ARunTimeErrorKeepsItsReportBesideItsNote) {
  TempTree tree;
  testing_support::MakeSampleTree(tree.root(), {"--config"});
  tree.WriteFile(kList, kOtherList);
  fs::create_hard_link(tree.Host(kList), tree.Host("LIST.LNK"));
  fs::permissions(tree.Host("DOORS/LORD"), fs::perms::group_write, fs::perm_options::add);

  const Json answer = RunJson(tree, {"install"}, 5);
  EXPECT_EQ(answer["result"].text, "error");
  EXPECT_EQ(answer["error"].text.rfind("Runtime error 5 at ", 0), 0u) << answer["error"].text;
  const testing_support::BatchResult plain = RunCommand(tree, {"install"});
  EXPECT_EQ(plain.status, 5);
  EXPECT_EQ(plain.errors.rfind("Runtime error 5 at ", 0), 0u) << plain.errors;
  EXPECT_NE(plain.errors.find("\nMIRECFG.EXE: "), std::string::npos) << plain.errors;
  EXPECT_NE(plain.errors.find("(hard links)"), std::string::npos) << plain.errors;
  EXPECT_EQ(tree.ReadFile(kList), kOtherList);
}

// A run-time error while the files are read again after the action (the news file's last open
// failed): the answer is still made, and says that error.
TEST(Commands, AnErrorAfterTheActionIsStillAnswered) {
  const std::string strace = "/usr/bin/strace";
  if (!fs::exists(strace)) GTEST_SKIP() << "needs strace";
  TempTree tree;
  testing_support::MakeSampleTree(tree.root(), {"--config"});
  tree.WriteFile(kNews, "Old news\r\n");
  testing_support::BatchRun run;
  run.working_directory = tree.Host(kModule);
  run.program = strace;
  // Opened to read, to append, to see that it can be read, and to read it for the answer.
  run.args = {"-qq",
              "-o",
              "/dev/null",
              "-P",
              tree.Host(kNews),
              "-e",
              "trace=openat",
              "-e",
              "inject=openat:error=EIO:when=4",
              tree.Host(std::string(kModule) + "/MIRECFG.EXE"),
              "install",
              "--announce",
              "--json"};
  run.drives = "C=" + tree.root();
  run.extra_env = {"ASAN_OPTIONS=detect_leaks=0"};  // leak checking needs ptrace
  const testing_support::BatchResult result = testing_support::RunBatch(run);
  EXPECT_EQ(result.status, 5) << result.errors;
  EXPECT_EQ(result.errors.rfind("Runtime error 5 at status ", 0), 0u) << result.errors;
  const Json answer = ParseJson(result.output);
  EXPECT_EQ(answer["result"].text, "error");
  EXPECT_EQ(answer["exit_status"].number, 5);
  EXPECT_EQ(answer["error"].text.rfind("Runtime error 5 at status ", 0), 0u);
}

// ---- Refusals ----

TEST(Commands, RefusedCommandLinesTouchNothing) {
  struct Refusal {
    std::vector<std::string> args;
    const char* says;
  };
  const std::vector<Refusal> refusals = {
      {{"status", "--board", "X"}, "status has no option --board."},
      {{"status", "now"}, "status takes no argument \"now\"."},
      {{"configure", "--visits", "abc"}, "--visits: \"abc\" is not a whole number."},
      {{"configure", "--visits", "99999999999"}, "is not a whole number"},
      {{"configure", "--visits"}, "--visits needs a number."},
      {{"configure", "--board"}, "--board needs a value."},
      {{"configure", "--board", std::string(41, 'B')}, "the value has 41 characters; at most 40"},
      {{"configure", "--copy-from", std::string(51, 'C')}, "at most 50 fit"},
      {{"configure", "--board", "a\tb"}, "control character"},
      {{"configure", "--board", "\xe2\x98\xba"}, "code page 437 lacks"},
      {{"configure", "--board", "\xff"}, "not valid UTF-8"},
      {{"configure", "--board", "\xc0\xaf"}, "not valid UTF-8"},
      {{"configure", "--board", "X", "--board=Y"}, "--board is given twice."},
      {{"configure", "--copy-from", ""}, "--copy-from needs"},
      {{"configure", "--copy-from", "C:\\DOORS\\OTHER"}, "is there: nothing was changed."},
      {{"install", "--json=yes"}, "--json takes no value."},
      {{"install", "--announce", "--announce"}, "--announce is given twice."},
      {{"uninstall", "--announce"}, "uninstall has no option --announce."},
      {{"report", "--version-data"}, "report has no option --version-data."},
  };
  TempTree tree;
  testing_support::MakeSampleTree(tree.root(), {"--config"});
  tree.WriteFile("DOORS/OTHER/MIREFEN.CFG", kOtherConfig);
  const std::map<std::string, std::string> before = Snapshot(tree.root());
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.args[0] + " " + refusal.args.back());
    const testing_support::BatchResult result = RunCommand(tree, refusal.args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors.rfind("MIRECFG.EXE: ", 0), 0u) << result.errors;
    EXPECT_NE(result.errors.find(refusal.says), std::string::npos) << result.errors;
    EXPECT_NE(
        result.errors.find("\n  MIRECFG.EXE configure [--board TEXT] [--sysop-handle TEXT]\n"),
        std::string::npos)
        << result.errors;
    EXPECT_EQ(Snapshot(tree.root()), before);
  }
}

// Install and Un-Install refuse to run without a configuration, as on the menu; nothing is made.
TEST(Commands, ActionsWithoutAConfigurationTouchNothing) {
  TempTree tree;
  testing_support::MakeSampleTree(tree.root());
  const std::map<std::string, std::string> before = Snapshot(tree.root());
  for (const char* command : {"install", "uninstall"}) {
    SCOPED_TRACE(command);
    const Json answer = RunJson(tree, {command}, 10);
    EXPECT_EQ(answer["result"].text, "not-configured");
    ASSERT_FALSE(answer["lines"].items.empty());
    EXPECT_NE(answer["lines"].items[0].text.find("Must configure Mirefen IGM before"),
              std::string::npos);
    EXPECT_EQ(Snapshot(tree.root()), before);
  }
}

}  // namespace
