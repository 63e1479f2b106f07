// What the tests of LORD's add-on list, Install and Un-Install share: the list's comment header
// and ways to read a tree and a screen back.
#pragma once

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <random>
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

// The size of the buffer in which the list's readers take it.
constexpr std::size_t kReaderBuffer = 1 << 16;

// Bytes that bring a text up to `before` bytes short of the next multiple of `edge`.
inline std::string PadTo(const std::string& text, std::size_t edge, std::size_t before, char fill) {
  const std::size_t at = (text.size() + before) % edge;
  return std::string(at == 0 ? 0 : edge - at, fill);
}

// A random list, for the tests that hold two readers of the list against each other: up to
// `most_draws` draws, each of which adds, by its roll out of a thousand, a byte 26 (below
// `eof_below`), what `rare` adds for its roll (below `rare_below`), bytes that bring the list
// to a 64-byte block's edge (below 60), one of the module's program lines in either form (as
// often as the list draws them), or else one of `pieces`.
inline std::string RandomList(
    std::mt19937& random, const std::vector<std::string>& pieces, std::size_t most_draws,
    int eof_below, int rare_below,
    const std::function<void(std::string& list, int roll, std::size_t draw)>& rare) {
  const std::string module = kModuleLine;
  const std::string start_dir = kStartDirLine;
  const std::vector<std::string> module_pieces = {module, start_dir, "\r\n" + module + "\r\n",
                                                  "\r\n" + start_dir + "\r\n"};
  std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
  std::uniform_int_distribution<std::size_t> module_piece(0, module_pieces.size() - 1);
  std::uniform_int_distribution<int> per_mille(0, 999);
  std::uniform_int_distribution<std::size_t> count(0, most_draws);
  std::uniform_int_distribution<std::size_t> short_of(0, 40);
  const int module_per_mille = std::vector<int>{0, 2, 5, 20}[random() % 4];
  std::string list;
  for (std::size_t n = count(random); n > 0; --n) {
    const int roll = per_mille(random);
    if (roll < eof_below) {
      list += '\x1a';
    } else if (roll < rare_below) {
      rare(list, roll, n);
    } else if (roll < 60) {
      list += PadTo(list, 64, short_of(random) % 8, 'q');
    } else if (roll < 60 + module_per_mille) {
      list += module_pieces[module_piece(random)];
    } else {
      list += pieces[piece(random)];
    }
  }
  return list;
}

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
