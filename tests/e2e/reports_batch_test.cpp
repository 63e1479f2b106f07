// Batch runs of the built program in a sample tree choosing R: the reports written and shown page
// by page, and the run without a player database.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/front_end.h"
#include "platform/pc/console.h"
#include "reports/version_banner.h"
#include "support/batch_run.h"
#include "support/report_lines.h"
#include "support/sample_tree.h"
#include "support/temp_tree.h"
#include "support/test_front_end.h"

namespace {

namespace fs = std::filesystem;

using testing_support::Join;
using testing_support::kModuleDir;
using testing_support::PrintedScreen;

std::string Trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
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
const std::vector<std::string> kNewcomers1 = {
    "Newcomer              0          0      0      0      0      0      0     ",
    "Latecomer             0          0      0      0      0      0      0     ",
};
const std::vector<std::string> kNewcomers2 = {
    "Newcomer              0          0        0       0        0                ",
    "Latecomer             0          0        0       0        0                ",
};
const std::vector<std::string> kReportLines =
    Join({testing_support::kReport1Heading, testing_support::kSamplePlayers1, kNewcomers1,
          testing_support::kReport2Heading, testing_support::kSamplePlayers2, kNewcomers2});

TEST(ReportsBatch, WritesTheReportsAndShowsThemPageByPage) {
  testing_support::TempTree tree;
  testing_support::MakeSampleTree(tree.root(), {"--config"});
  const std::string database = testing_support::kPlayerFile;
  // Two more players make the file 24 lines long, so the pager stops once.
  tree.WriteFile(database,
                 tree.ReadFile(database) + NamedRecord("Newcomer") + NamedRecord("Latecomer"));

  // Start-up pause, R on the menu, the pager's pause.
  const testing_support::BatchResult result = testing_support::RunInSampleTree(tree.root(), "xRx");
  ASSERT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(result.errors, "");

  EXPECT_EQ(tree.ReadFile(testing_support::kReportFile), testing_support::Lines(kReportLines));
  EXPECT_EQ(tree.Names(kModuleDir),
            (std::vector<std::string>{"MF-USAGE.TXT", "MIRECFG.EXE", "MIREFEN.CFG", "MIREFEN.EXE",
                                      "MirePlay.dat"}));

  // The file's lines as the pager shows them: codes removed, trailing blanks not printed.
  std::vector<std::string> shown;
  for (std::string line : kReportLines) {
    for (const char* code : {"`!", "`#"})
      for (std::size_t at; (at = line.find(code)) != std::string::npos;) line.erase(at, 2);
    shown.push_back(Trimmed(line));
  }

  ASSERT_EQ(result.screens.size(), 4u) << result.output;
  EXPECT_EQ(result.screens[2],
            PrintedScreen(Join({{shown.begin(), shown.begin() + 22},
                                {"  Ready to display next screen of data ...", "    <PAUSE>"}})));
  EXPECT_EQ(result.screens[3],
            PrintedScreen(
                Join({{"     Displaying contents of: C:\\DOORS\\LORD\\MIREFEN\\MF-Usage.txt:", ""},
                      {shown.begin() + 22, shown.end()},
                      {"", "", "    Completed displaying IGM Usage Reports data on-screen.", "",
                       "        Thanks for using Mirefen!", "",
                       "    Exiting MIRECFG.EXE after the Pause statement.", "", ""},
                      BannerRows()})));
}

TEST(ReportsBatch, WithoutDatabaseExplainsAndLeavesTheOldReport) {
  testing_support::TempTree tree;
  testing_support::MakeSampleTree(tree.root(), {"--config"});
  fs::remove(tree.Host(testing_support::kPlayerFile));
  const std::string old = "an old report\r\n`!of another day\r\n";
  tree.WriteFile(kModuleDir + "/MF-Usage.txt", old);

  const testing_support::BatchResult result = testing_support::RunInSampleTree(tree.root(), "xR");
  ASSERT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(tree.ReadFile(kModuleDir + "/MF-Usage.txt"), old);
  EXPECT_EQ(tree.Names(kModuleDir), (std::vector<std::string>{"MF-Usage.txt", "MIRECFG.EXE",
                                                              "MIREFEN.CFG", "MIREFEN.EXE"}));

  ASSERT_EQ(result.screens.size(), 3u) << result.output;
  EXPECT_EQ(result.screens[2],
            PrintedScreen({"", "  Rewriting the Visitors Info Reports file - MF-Usage.txt.", "",
                           "  ERROR: Could not locate MirePlay.dat IGM player database file.",
                           "    Please make sure you have one before using this menu option.", "",
                           "    NOTE: Someone MUST use the Mirefen IGM",
                           "    in a LORD game so that the mireplay.dat file is created.", "",
                           "  Since you don't have the file, menu option 1 will not work.", "",
                           "    So, MIRECFG.EXE is exiting now.  Goodbye.", ""}));
}

}  // namespace
