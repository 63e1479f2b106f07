// In a real terminal (tmux at 80 x 25) the screen keeps up with a flow that works for a while
// between its waits: an Un-Install of a long add-on list, made slow by strace holding every
// read back, is seen listing the entries as it goes, as on the PC, and not only once it waits
// at its pause.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/batch_run.h"
#include "support/temp_tree.h"
#include "support/tmux_session.h"

namespace {

using testing_support::TermScreen;
using testing_support::TmuxSession;

// Entries in the list: with the program's reads of 64 KiB about 24 reads of the list, each held
// back by kReadDelayMicroseconds, in each of the two passes over it.
constexpr int kEntries = 30000;
constexpr int kReadDelayMicroseconds = 150000;

std::string LongList() {
  std::string list =
      ";-=-=-=-= LORD'S INTERNAL 3RD PARTY SOFTWARE OPTION =-=-=-\r\n"
      ";(YES, TWO LINES ARE NEEDED FOR EACH APP)\r\n";
  for (int entry = 1; entry <= kEntries; ++entry) {
    list += "C:\\DOORS\\G" + std::to_string(entry) + ".EXE *\r\n";
    list += "`2Game number " + std::to_string(entry) + "\r\n";
  }
  list += "C:\\DOORS\\LORD\\MIREFEN\\MIREFEN *\r\n`#Mirefen\r\n";
  return list;
}

// The highest entry number that a screen shows in the listing, or 0.
int LastListedEntry(const TermScreen& screen) {
  static const std::regex kListed(R"(^  \((-?\d+)\) Game number)");
  int last = 0;
  for (int row = 1; row <= 25; ++row) {
    std::smatch match;
    const std::string text = screen.RowText(row);
    if (std::regex_search(text, match, kListed)) last = std::max(last, std::stoi(match[1].str()));
  }
  return last;
}

TEST(TerminalProgress, ALongUninstallIsSeenListingItsEntriesBeforeItWaits) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is missing";
  if (std::system("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is missing";
  testing_support::TempTree tree;
  testing_support::MakeSampleTree(tree.root(), {"--config"});
  tree.WriteFile("DOORS/LORD/3RDPARTY.DAT", LongList());

  TmuxSession tmux;
  tmux.Start("strace -f -o /dev/null -e trace=read -e inject=read:delay_exit=" +
                 std::to_string(kReadDelayMicroseconds) + " ./MIRECFG.EXE",
             tree.Host("DOORS/LORD/MIREFEN"),
             {"MIRECFG_DRIVES=C=" + tree.root(), "PATH=/usr/bin:/bin",
              // LeakSanitizer cannot run under strace.
              "ASAN_OPTIONS=detect_leaks=0"});
  ASSERT_TRUE(tmux.WaitForText("Mirefen", 60000)) << tmux.Capture().Text();
  tmux.SendKeys({"Enter"});
  ASSERT_TRUE(tmux.WaitForText("(Q)", 60000)) << tmux.Capture().Text();
  tmux.SendKeys({"u"});

  // Until the flow waits at its pause, every screen that lists entries is one the terminal
  // showed while the flow was still at work.
  std::set<int> seen_working;
  std::string last_screen;
  const bool paused = tmux.WaitFor(
      [&](const TermScreen& screen) {
        last_screen = screen.Text();
        if (last_screen.find("PAUSE") != std::string::npos) return true;
        if (const int last = LastListedEntry(screen); last > 0) seen_working.insert(last);
        return false;
      },
      120000);
  ASSERT_TRUE(paused) << last_screen;
  EXPECT_NE(last_screen.find("IGM has been un-Installed!"), std::string::npos) << last_screen;
  // At least two screens of the listing at work, so the listing is seen going on.
  EXPECT_GE(seen_working.size(), 2u)
      << "entries last listed on the screens seen at work: " << seen_working.size();
  EXPECT_EQ(testing_support::ReadHostFile(tree.Host("DOORS/LORD/3RDPARTY.DAT")).find("MIREFEN *"),
            std::string::npos);
}

}  // namespace
