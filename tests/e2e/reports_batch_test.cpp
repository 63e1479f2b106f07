// Batch runs of the built program in a sample tree choosing R: the reports written and shown page
// by page, and the run without a player database.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/front_end.h"
#include "shell/main_menu.h"
#include "support/batch_run.h"
#include "support/temp_tree.h"
#include "support/test_front_end.h"

namespace {

namespace fs = std::filesystem;

constexpr char kModule[] = "DOORS/LORD/MIREFEN";

// A printed screen: the given rows from row 1, then empty rows to row 25.
std::string Screen(std::vector<std::string> rows) {
  rows.resize(25);
  std::string joined;
  for (std::size_t i = 0; i < rows.size(); ++i) joined += (i ? "\n" : "") + rows[i];
  return joined;
}

std::string Trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The version banner's rows as it shows on a screen of its own.
std::vector<std::string> BannerRows() {
  testing_support::TestFrontEnd front_end;
  platform::SetFrontEnd(&front_end);
  platform::console::Reset();
  ShowVersionBanner();
  std::vector<std::string> rows;
  for (int row = 1; row <= 9; ++row) rows.push_back(testing_support::RowTrimmed(row));
  platform::SetFrontEnd(nullptr);
  return rows;
}

// A record with only a name, in the module's 115-byte layout.
std::string NamedRecord(std::string_view name) {
  std::string record(115, '\0');
  record[53] = static_cast<char>(name.size());
  record.replace(54, name.size(), name);
  return record;
}

// The sample tree's four players and the two appended by the test, in both reports.
const std::vector<std::string> kReportFile = {
    "          Mirefen IGM:   Visitors Info Report:    ",
    "===========================================================================",
    "                      Wisdom     Max    Str.   Def.   Charm         Visits ",
    "LORD Name             Points     HPs.   Pts.   Pts.   Pts.   Gems   Today  ",
    "===========================================================================",
    "Bramblewick           950        50     12     9      3      7      2     ",
    "`!Marsh `#Witch       4210       175    48     40     22     31     5     ",
    "Old Tallow            0          20     5      3      1      0      0     ",
    "Fen Warden Ilse       1875       96     27     21     9      12     1     ",
    "Newcomer              0          0      0      0      0      0      0     ",
    "Latecomer             0          0      0      0      0      0      0     ",
    " ",
    " ",
    "           MIREFEN IGM:   Visitors Info Report #2:    ",
    "=============================================================================",
    "                      Gold       Kids             Forest   HPs      Lair Inn ",
    "LORD Name             Coins      Adopted  Lays    Fights   Gained   Status   ",
    "=============================================================================",
    "Bramblewick           12000      0        1       14       35               ",
    "`!Marsh `#Witch       880450     2        6       57       140      Sleeping",
    "Old Tallow            25         0        0       0        0                ",
    "Fen Warden Ilse       64300      1        3       33       78       Sleeping",
    "Newcomer              0          0        0       0        0                ",
    "Latecomer             0          0        0       0        0                ",
};

testing_support::BatchRun RunIn(const testing_support::TempTree& tree, std::string keys) {
  testing_support::BatchRun run;
  run.program = tree.Host(std::string(kModule) + "/MIRECFG.EXE");
  run.working_directory = tree.Host(kModule);
  run.drives = "C=" + tree.root();
  run.keys = std::move(keys);
  return run;
}

TEST(ReportsBatch, WritesTheReportsAndShowsThemPageByPage) {
  testing_support::TempTree tree;
  testing_support::MakeSampleTree(tree.root(), {"--config"});
  const std::string database = std::string(kModule) + "/MirePlay.dat";
  // Two more players make the file 24 lines long, so the pager stops once.
  tree.WriteFile(database,
                 tree.ReadFile(database) + NamedRecord("Newcomer") + NamedRecord("Latecomer"));

  // Start-up pause, R on the menu, the pager's pause.
  const testing_support::BatchResult result = testing_support::RunBatch(RunIn(tree, "xRx"));
  ASSERT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(result.errors, "");

  std::string expected_file;
  for (const std::string& line : kReportFile) expected_file += line + "\r\n";
  EXPECT_EQ(tree.ReadFile(std::string(kModule) + "/MF-USAGE.TXT"), expected_file);
  EXPECT_EQ(Names(tree.Host(kModule)),
            (std::vector<std::string>{"MF-USAGE.TXT", "MIRECFG.EXE", "MIREFEN.CFG", "MIREFEN.EXE",
                                      "MirePlay.dat"}));

  // The file's lines as the pager shows them: codes removed, trailing blanks not printed.
  std::vector<std::string> shown;
  for (std::string line : kReportFile) {
    for (const char* code : {"`!", "`#"})
      for (std::size_t at; (at = line.find(code)) != std::string::npos;) line.erase(at, 2);
    shown.push_back(Trimmed(line));
  }

  ASSERT_EQ(result.screens.size(), 4u) << result.output;
  EXPECT_EQ(result.screens[2],
            Screen(Join({{shown.begin(), shown.begin() + 22},
                         {"  Ready to display next screen of data ...", "    <PAUSE>"}})));
  EXPECT_EQ(
      result.screens[3],
      Screen(Join({{"     Displaying contents of: C:\\DOORS\\LORD\\MIREFEN\\MF-Usage.txt:", ""},
                   {shown.begin() + 22, shown.end()},
                   {"", "", "    Completed displaying IGM Usage Reports data on-screen.", "",
                    "        Thanks for using Mirefen!", "",
                    "    Exiting MIRECFG.EXE after the Pause statement.", "", ""},
                   BannerRows()})));
}

TEST(ReportsBatch, WithoutDatabaseExplainsAndLeavesTheOldReport) {
  testing_support::TempTree tree;
  testing_support::MakeSampleTree(tree.root(), {"--config"});
  fs::remove(tree.Host(std::string(kModule) + "/MirePlay.dat"));
  const std::string old = "an old report\r\n`!of another day\r\n";
  tree.WriteFile(std::string(kModule) + "/MF-Usage.txt", old);

  const testing_support::BatchResult result = testing_support::RunBatch(RunIn(tree, "xR"));
  ASSERT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(tree.ReadFile(std::string(kModule) + "/MF-Usage.txt"), old);
  EXPECT_EQ(Names(tree.Host(kModule)), (std::vector<std::string>{"MF-Usage.txt", "MIRECFG.EXE",
                                                                 "MIREFEN.CFG", "MIREFEN.EXE"}));

  ASSERT_EQ(result.screens.size(), 3u) << result.output;
  EXPECT_EQ(result.screens[2],
            Screen({"", "  Rewriting the Visitors Info Reports file - MF-Usage.txt.", "",
                    "  ERROR: Could not locate MirePlay.dat IGM player database file.",
                    "    Please make sure you have one before using this menu option.", "",
                    "    NOTE: Someone MUST use the Mirefen IGM",
                    "    in a LORD game so that the mireplay.dat file is created.", "",
                    "  Since you don't have the file, menu option 1 will not work.", "",
                    "    So, MIRECFG.EXE is exiting now.  Goodbye.", ""}));
}

}  // namespace
