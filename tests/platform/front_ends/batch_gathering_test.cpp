// The batch front end gathers the screens it prints while the next keys wait in its input
// already, and writes them together: the output is the same screens, whole and in order, before
// any message on standard error, when the keys run out, at the end, and when a stop signal ends
// the run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "platform/front_ends/batch_front_end.h"
#include "platform/pc/screen.h"
#include "platform/signals.h"
#include "support/temp_tree.h"

namespace {

using platform::BatchFrontEnd;
using platform::Screen;
using platform::WaitKind;

// A screen that shows its number on its first row, and every row full.
Screen Numbered(int n) {
  Screen screen;
  for (char c : "screen " + std::to_string(n)) screen.WriteChar(static_cast<std::uint8_t>(c));
  for (int row = 2; row <= platform::kScreenRows; ++row) {
    screen.MoveCursor(1, row);
    for (int column = 1; column < platform::kScreenColumns; ++column)
      screen.WriteChar(static_cast<std::uint8_t>('a' + (n + row + column) % 26));
  }
  return screen;
}

std::string Printed(int n) {
  return platform::BatchScreenText(Numbered(n));
}

class BatchGatheringTest : public ::testing::Test {
 protected:
  // Opens the files of a run: the keys as a file, and standard output and error, which may be
  // one file.
  void Open(const std::string& keys, bool one_output) {
    tree_.WriteFile("keys", keys);
    input_ = open(tree_.Host("keys").c_str(), O_RDONLY | O_CLOEXEC);
    output_ = open(tree_.Host("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    errors_ = one_output
                  ? output_
                  : open(tree_.Host("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    ASSERT_GE(input_, 0);
    ASSERT_GE(output_, 0);
    ASSERT_GE(errors_, 0);
  }
  ~BatchGatheringTest() override {
    for (int fd : {input_, output_, errors_}) {
      if (fd >= 0 && (fd != errors_ || errors_ != output_)) close(fd);
    }
  }

  std::string Output() const { return tree_.ReadFile("out"); }

  testing_support::TempTree tree_;
  int input_ = -1;
  int output_ = -1;
  int errors_ = -1;
};

TEST_F(BatchGatheringTest, ScreensGatheredFromAFileOfKeysAreAllWrittenAtTheEnd) {
  Open("abc", false);
  EXPECT_EXIT(
      {
        BatchFrontEnd front(platform::BatchColours::kNone, input_, output_, errors_);
        for (int n = 1; n <= 3; ++n) front.NextKey(Numbered(n), WaitKind::kKey);
        front.Finish(Numbered(4), 0);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(Output(), Printed(1) + Printed(2) + Printed(3) + Printed(4));
}

TEST_F(BatchGatheringTest, TheScreensComeBeforeAMessageWhereBothGoToOneFile) {
  Open("ab", true);
  EXPECT_EXIT(
      {
        BatchFrontEnd front(platform::BatchColours::kNone, input_, output_, errors_);
        front.NextKey(Numbered(1), WaitKind::kKey);
        front.NextKey(Numbered(2), WaitKind::kKey);
        front.ReportError("a message");
        // The keys run out at the third wait.
        front.NextKey(Numbered(3), WaitKind::kKey);
      },
      testing::ExitedWithCode(255), "");
  EXPECT_EQ(Output(), Printed(1) + Printed(2) + "a message\n" + Printed(3) +
                          "MIRECFG.EXE: standard input ended while the program waited for a "
                          "key.\n");
}

TEST_F(BatchGatheringTest, AStopSignalWritesTheScreensGatheredBeforeTheRunEnds) {
  Open("abcd", false);
  EXPECT_EXIT(
      {
        platform::InstallStopHandlers();
        BatchFrontEnd front(platform::BatchColours::kNone, input_, output_, errors_);
        for (int n = 1; n <= 3; ++n) front.NextKey(Numbered(n), WaitKind::kKey);
        std::raise(SIGTERM);
      },
      testing::ExitedWithCode(128 + SIGTERM), "");
  EXPECT_EQ(Output(), Printed(1) + Printed(2) + Printed(3));
}

TEST_F(BatchGatheringTest, MoreScreensThanTheGatheringHoldsAreWrittenAsItFills) {
  Open(std::string(200, 'k'), false);
  const int screens = 200;
  EXPECT_EXIT(
      {
        BatchFrontEnd front(platform::BatchColours::kNone, input_, output_, errors_);
        for (int n = 1; n <= screens; ++n) front.NextKey(Numbered(n), WaitKind::kKey);
        // Killed at once: what the gathering could not hold has been written already.
        std::raise(SIGKILL);
      },
      testing::KilledBySignal(SIGKILL), "");
  std::string all;
  for (int n = 1; n <= screens; ++n) all += Printed(n);
  const std::string written = Output();
  ASSERT_GE(all.size(), BatchFrontEnd::kGatheredSize);
  EXPECT_GE(written.size(), all.size() - BatchFrontEnd::kGatheredSize);
  EXPECT_EQ(written, all.substr(0, written.size()));
}

}  // namespace
