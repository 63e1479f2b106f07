// Every flow of the program as a sysop meets it: the built program in a real terminal (tmux at
// 80 x 25), keys typed with send-keys, the screen compared with its colours where the program
// waits, and the files compared afterwards.
//
// A flow is a folder under tests/e2e/flows/ with a script of one command a line:
//   tree [OPTION ...]     make the sample tree (make-sample-tree options)
//   put PATH TEXT         write TEXT (C escapes) to PATH in the tree before the run
//   run [NAME=VALUE ...]  start the program in the module directory, with those in its environment
//   wait TEXT             wait until TEXT shows on the screen
//   screen NAME           wait until the screen equals NAME.screen (text, colours, cursor)
//   keys KEY ...          tmux key names (Enter, Escape, Up, S-F6 ...)
//   text TEXT             literal text typed
//   esc                   Esc alone, then a pause past the escape delay
//   resize COLUMNS ROWS   the terminal made that size; later screens are captured at it
//   cursor shown|hidden   the terminal's cursor is shown or hidden
//   written PATH          wait until the program has written PATH whole: it equals expect/PATH
//   exit STATUS           wait for the program's end and check its exit status
//   after NAME            the terminal after the end: the last screen, the shell working again
//   file PATH             PATH in the tree equals expect/PATH of the flow folder
//   gone PATH             PATH does not exist in the tree
// With MIRECFG_UPDATE_GOLDEN=1 the screens and files are written instead of compared.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/batch_run.h"
#include "support/sample_tree.h"
#include "support/temp_tree.h"
#include "support/tmux_session.h"

namespace fs = std::filesystem;
using testing_support::ReadHostFile;
using testing_support::TermScreen;
using testing_support::TmuxSession;
using testing_support::WriteHostFile;

namespace {

const fs::path kFlows = fs::path(MIRECFG_SOURCE_DIR) / "tests/e2e/flows";

bool Updating() {
  const char* v = std::getenv("MIRECFG_UPDATE_GOLDEN");
  return v && std::string(v) == "1";
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

// The rest of the line after the first n words.
std::string RestAfter(const std::string& line, int n) {
  std::size_t pos = 0;
  for (int i = 0; i < n; ++i) {
    pos = line.find_first_not_of(' ', pos);
    pos = line.find(' ', pos);
    if (pos == std::string::npos) return "";
  }
  return line.substr(pos + 1);
}

std::string Unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    char c = s[++i];
    if (c == 'r')
      out += '\r';
    else if (c == 'n')
      out += '\n';
    else if (c == 'x' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else
      out += c;
  }
  return out;
}

// Waits until the screen equals the golden one; on a time-out, fails showing both.
void ExpectScreen(TmuxSession& tmux, const fs::path& golden, int timeout_ms = 30000) {
  if (Updating()) {
    // Waits for the screen to settle: the program shows nothing new for a second.
    WriteHostFile(golden, tmux.SettledDump(std::chrono::milliseconds(1200),
                                           std::chrono::milliseconds(timeout_ms)));
    return;
  }
  const std::string expected = ReadHostFile(golden);
  ASSERT_FALSE(expected.empty()) << "no golden screen " << golden;
  std::string seen;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    seen = tmux.DumpWithCursor();
    if (seen == expected) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ADD_FAILURE() << "screen " << golden.filename() << " not reached.\nExpected:\n"
                << expected << "\nSeen:\n"
                << seen;
}

// Waits until the file in the tree equals its golden copy; when updating, until it has stayed
// the same for a second, and writes that as the golden copy.
bool WaitForWritten(const testing_support::TempTree& tree, const std::string& path,
                    const fs::path& golden) {
  const std::string expected = Updating() ? "" : ReadHostFile(golden);
  std::string last;
  auto stable_since = std::chrono::steady_clock::now();
  auto deadline = stable_since + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    std::string now = tree.Exists(path) ? tree.ReadFile(path) : "";
    if (!Updating() && !expected.empty() && now == expected) return true;
    if (now != last || now.empty()) {
      last = now;
      stable_since = std::chrono::steady_clock::now();
    } else if (Updating() &&
               std::chrono::steady_clock::now() - stable_since > std::chrono::seconds(1)) {
      WriteHostFile(golden, now);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

class TerminalFlow : public ::testing::TestWithParam<std::string> {};

TEST_P(TerminalFlow, RunsAsScripted) {
  const fs::path flow = kFlows / GetParam();
  testing_support::TempTree tree;
  const std::string module = tree.Host(testing_support::kModuleDir);
  TmuxSession tmux;
  std::ifstream script(flow / "script");
  std::string line;
  while (std::getline(script, line)) {
    if (::testing::Test::HasFatalFailure()) return;
    std::vector<std::string> words = Words(line);
    if (words.empty() || words[0][0] == '#') continue;
    const std::string& command = words[0];
    SCOPED_TRACE(line);
    if (command == "tree") {
      std::vector<std::string> options(words.begin() + 1, words.end());
      testing_support::MakeSampleTree(tree.root(), options);
    } else if (command == "put") {
      tree.WriteFile(words.at(1), Unescape(RestAfter(line, 2)));
    } else if (command == "run") {
      std::vector<std::string> env = {"MIRECFG_DRIVES=C=" + tree.root(), "PATH=/usr/bin:/bin"};
      env.insert(env.end(), words.begin() + 1, words.end());
      // The shell around the program notes the terminal's settings before and after, and
      // shows that it takes commands again once the program has ended.
      tmux.Start(
          "stty -g > ../../../stty.before; ./MIRECFG.EXE; status=$?; "
          "stty -g > ../../../stty.after; "
          "echo \"EXIT=$status\"; read answer; echo \"TYPED=$answer\"; exec sleep 3600",
          module, env);
    } else if (command == "wait") {
      ASSERT_TRUE(tmux.WaitForText(RestAfter(line, 1), 60000)) << tmux.Capture().Text();
    } else if (command == "screen") {
      ExpectScreen(tmux, flow / (words.at(1) + ".screen"));
    } else if (command == "keys") {
      tmux.SendKeys(std::vector<std::string>(words.begin() + 1, words.end()));
    } else if (command == "text") {
      tmux.SendText(RestAfter(line, 1));
    } else if (command == "esc") {
      tmux.SendEscape();
    } else if (command == "resize") {
      tmux.Resize(std::stoi(words.at(1)), std::stoi(words.at(2)));
    } else if (command == "cursor") {
      const std::string flag = words.at(1) == "shown" ? "1\n" : "0\n";
      EXPECT_EQ(tmux.Tmux({"display-message", "-p", "-t", "main", "#{cursor_flag}"}), flag);
    } else if (command == "written") {
      ASSERT_TRUE(WaitForWritten(tree, words.at(1), flow / "expect" / words.at(1)))
          << words.at(1) << " was not written as expected";
    } else if (command == "exit") {
      ASSERT_TRUE(tmux.WaitForText("EXIT=", 60000)) << tmux.Capture().Text();
      EXPECT_NE(tmux.Capture().Text().find("EXIT=" + words.at(1) + "\n"), std::string::npos)
          << tmux.Capture().Text();
      EXPECT_EQ(tree.ReadFile("stty.before"), tree.ReadFile("stty.after"))
          << "the terminal's settings were not given back";
    } else if (command == "after") {
      // The shell reads a line again: typing works as usual after the program.
      tmux.SendText("still here");
      tmux.SendKeys({"Enter"});
      ASSERT_TRUE(tmux.WaitForText("TYPED=still here", 10000)) << tmux.Capture().Text();
      ExpectScreen(tmux, flow / (words.at(1) + ".screen"));
    } else if (command == "file") {
      const fs::path golden = flow / "expect" / words.at(1);
      ASSERT_TRUE(tree.Exists(words.at(1))) << words.at(1) << " is not there";
      if (Updating()) {
        WriteHostFile(golden, tree.ReadFile(words.at(1)));
      } else {
        EXPECT_EQ(tree.ReadFile(words.at(1)), ReadHostFile(golden)) << words.at(1);
      }
    } else if (command == "gone") {
      EXPECT_FALSE(tree.Exists(words.at(1))) << words.at(1);
    } else {
      FAIL() << "unknown flow command: " << command;
    }
  }
}

std::vector<std::string> FlowNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(kFlows))
    if (fs::exists(entry.path() / "script")) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

INSTANTIATE_TEST_SUITE_P(Flows, TerminalFlow, ::testing::ValuesIn(FlowNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
