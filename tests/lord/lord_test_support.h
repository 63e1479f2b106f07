// What the tests of LORD's add-on list, Install and Un-Install share: the list's comment header
// and ways to read a tree and a screen back.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "config/igm_config.h"
#include "platform/pc/screen.h"
#include "state/program_state.h"
#include "support/lock_watch.h"
#include "support/program_fixture.h"
#include "support/temp_tree.h"

namespace lord_test {

using testing_support::Lines;

inline const std::string kHeader = Lines(
    {";-=-=-=-= LORD'S INTERNAL 3RD PARTY SOFTWARE OPTION =-=-=-", ";EXAMPLE OF CORRECT USAGE:",
     ";C:\\LORD\\3RD\\PROGRAM.EXE <PARMS>  ---  WILL HAVE LORD.EXE INTERJECT NODE #)",
     ";`9NAME `3AS `3IT `2APPEARS `%TO `2USERS", ";(YES, TWO LINES ARE NEEDED FOR EACH APP)"});

// The list in the fixture's tree, and the module's program line in its two accepted forms:
// below IgmPath and below StartDir.
constexpr char kList[] = "DOORS/LORD/3RDPARTY.DAT";
constexpr char kModuleLine[] = "C:\\DOORS\\LORD\\MIREFEN\\MIREFEN *";
constexpr char kStartDirLine[] = "C:\\DOORS\\MIRE\\MIREFEN *";

// Every file of the tree with its bytes.
inline std::vector<std::pair<std::string, std::string>> Files(
    const testing_support::TempTree& tree) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(tree.root())) {
    std::string relative = std::filesystem::relative(entry.path(), tree.root()).string();
    files.emplace_back(relative, entry.is_regular_file() ? tree.ReadFile(relative) : "<dir>");
  }
  std::sort(files.begin(), files.end());
  return files;
}

inline std::string Trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

inline std::vector<std::string> Rows(const platform::Screen& screen) {
  std::vector<std::string> rows;
  for (int row = 1; row <= platform::kScreenRows; ++row)
    rows.push_back(Trimmed(screen.RowText(row)));
  return rows;
}

// The lock files left anywhere in the tree.
inline std::vector<std::string> LocksLeft(const std::string& root) {
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && (name.back() == 'X' || name.back() == 'x')) left.push_back(name);
  }
  return left;
}

// A configured game: LORD in C:\DOORS\LORD\, the module below it, the program in C:\DOORS\MIRE\.
// Every test ends with each open made under its lock and no lock file left.
class LordTest : public testing_support::ProgramTest {
 protected:
  LordTest() {
    tree.MakeDir("DOORS/LORD/MIREFEN");
    tree.MakeDir("DOORS/MIRE");
    LordPath = "C:\\DOORS\\LORD\\";
    IgmPath = "C:\\DOORS\\LORD\\MIREFEN\\";
    StartDir = "C:\\DOORS\\MIRE\\";
    IsConfigured = 1;
  }
  void TearDown() override {
    EXPECT_EQ(watch.unguarded(), std::vector<std::string>{});
    EXPECT_EQ(LocksLeft(tree.root()), std::vector<std::string>{});
  }

  testing_support::LockWatch watch;
};

}  // namespace lord_test
