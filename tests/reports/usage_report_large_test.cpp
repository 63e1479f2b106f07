// The usage reports of a database far larger than one read or one write: every record in order
// in both reports, and the run-time errors of a short last record and of a failed write at the
// same place as for a small one.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstddef>
#include <string>
#include <vector>

#include "config/igm_config.h"
#include "reports/usage_report.h"
#include "support/batch_run.h"
#include "support/program_fixture.h"
#include "support/report_lines.h"
#include "support/temp_tree.h"

namespace {

namespace ts = testing_support;

constexpr char kDatabase[] = "DOORS/LORD/MIREFEN/MirePlay.dat";
constexpr char kReport[] = "DOORS/LORD/MIREFEN/MF-USAGE.TXT";
// Some megabytes of database and report: many blocks of records read, many blocks of lines written.
constexpr std::size_t kPlayers = 30001;

// The data lines of the sample tree's players as the sample-tree maker repeats them: the four
// sample players again and again, from the second round on with the round's number after the name.
std::vector<std::string> SampleLines(const std::vector<std::string>& four, std::size_t players) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < players; ++i) {
    const std::string& sample = four[i % four.size()];
    std::string name = sample.substr(0, sample.find("  "));
    if (i >= four.size()) name += " " + std::to_string(i / four.size() + 1);
    lines.push_back(name + std::string(22 - name.size(), ' ') + sample.substr(22));
  }
  return lines;
}

// Where two long texts first differ, by line, or "" when they are the same.
std::string FirstDifference(const std::string& actual, const std::string& expected) {
  if (actual == expected) return "";
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  const std::size_t newline = at == 0 ? std::string::npos : expected.rfind('\n', at - 1);
  const std::size_t line_start = newline == std::string::npos ? 0 : newline + 1;
  const auto line_at = [line_start](const std::string& text) {
    if (line_start >= text.size()) return std::string("(the end)");
    return text.substr(line_start, text.find('\r', line_start) - line_start);
  };
  return "byte " + std::to_string(at) + " of " + std::to_string(expected.size()) +
         ", expected line \"" + line_at(expected) + "\", got \"" + line_at(actual) + "\" (" +
         std::to_string(actual.size()) + " bytes)";
}

// Files written by this process may grow to `bytes` and no further while it lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    saved_signal_ = std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, saved_signal_);
  }

 private:
  rlimit saved_{};
  void (*saved_signal_)(int) = SIG_DFL;
};

class LargeUsageReportTest : public ts::ProgramTest {
 protected:
  LargeUsageReportTest() {
    ts::MakeSampleTree(tree.root(), {"--players", std::to_string(kPlayers)});
    IgmPath = "C:\\DOORS\\LORD\\MIREFEN\\";
  }
};

TEST_F(LargeUsageReportTest, EveryRecordInOrderInBothReports) {
  ASSERT_EQ(Run(WriteUsageReports), std::nullopt);
  const std::string expected =
      ts::Lines(ts::Join({ts::kReport1Heading, SampleLines(ts::kSamplePlayers1, kPlayers),
                          ts::kReport2Heading, SampleLines(ts::kSamplePlayers2, kPlayers)}));
  EXPECT_EQ(FirstDifference(tree.ReadFile(kReport), expected), "");
}

TEST_F(LargeUsageReportTest, ShortLastRecordEndsWithError100AndLeavesTheOldReport) {
  tree.WriteFile(kDatabase, tree.ReadFile(kDatabase) + std::string(60, 'x'));
  const std::string old_report = ts::Lines({"An older report"});
  tree.WriteFile(kReport, old_report);
  EXPECT_EQ(Run(WriteUsageReports), 100);
  EXPECT_EQ(front_end.errors(),
            (std::vector<std::string>{
                "Runtime error 100 at WriteUsageReports C:\\DOORS\\LORD\\MIREFEN\\mireplay.dat.",
                "MIRECFG.EXE: on this host " + tree.Host(kDatabase) +
                    ": it ended before all the data asked for, or could not be read."}));
  // The first pass never reached its end, so the report it was writing is not put in place.
  EXPECT_EQ(tree.ReadFile(kReport), old_report);
}

TEST_F(LargeUsageReportTest, FailedWriteEndsWithError101) {
  {
    FileSizeLimit limit(1 << 20);  // the report grows past it in its first pass
    EXPECT_EQ(Run(WriteUsageReports), 101);
  }
  // The host's reason: the file grew past the size the runner may write.
  EXPECT_EQ(front_end.errors(),
            (std::vector<std::string>{
                "Runtime error 101 at WriteUsageReports C:\\DOORS\\LORD\\MIREFEN\\MF-Usage.txt.",
                "MIRECFG.EXE: on this host " + tree.Host(kReport) + ": File too large."}));
}

}  // namespace
