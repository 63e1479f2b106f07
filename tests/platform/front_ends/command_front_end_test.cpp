// The commands' front end: each row the program completes is kept as a line of plain text, a
// pause is answered at once and leaves no trace, and the other questions take the keys given.
#include "platform/front_ends/command_front_end.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "console/keys.h"
#include "platform/front_end.h"
#include "platform/pc/console.h"

namespace {

namespace console = platform::console;

struct ProgramEnded : std::runtime_error {
  explicit ProgramEnded(int status) : std::runtime_error("program ended"), exit_status(status) {}
  int exit_status;
};

class CommandFrontEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    front_end_.SetEndHandler([](int status) { throw ProgramEnded(status); });
    platform::SetFrontEnd(&front_end_);
    console::Reset();
  }
  platform::CommandFrontEnd front_end_;
};

TEST_F(CommandFrontEndTest, KeepsEveryCompletedRowAsPlainText) {
  console::MoveCursor(1, 25);
  console::SetTextColour(12);
  // A line that wraps on the last row: the screen scrolls up under it, the row is kept whole.
  console::WriteText(std::string(80, 'a') + "bc");
  console::EndLine();
  console::WriteText(" ");
  console::EndLine();
  console::WriteText("\x01\xb0 x  ");
  console::WriteChar(10);
  // A row that nothing completes (a field being edited, say) is no line.
  console::MoveCursor(37, 5);
  console::WriteText("typed");
  EXPECT_EQ(front_end_.lines(), (std::vector<std::string>{std::string(80, 'a'), "bc", "",
                                                          "\xe2\x98\xba\xe2\x96\x91 x"}));
}

TEST_F(CommandFrontEndTest, AnswersPausesAtOnceAndQuestionsFromItsKeys) {
  front_end_.SetAnswers(std::string("y\0\x48", 3));
  console::WriteText("Before");
  console::EndLine();
  PausePrompt();
  console::WriteText("  After the pause");
  console::EndLine();
  EXPECT_EQ(console::ReadKey(), 'y');
  EXPECT_EQ(console::ReadKey(), 0);
  EXPECT_EQ(console::ReadKey(), 0x48);
  EXPECT_EQ(front_end_.lines(), (std::vector<std::string>{"Before", "  After the pause"}));

  // A question beyond the keys given ends the program as batch input that runs out does.
  try {
    console::ReadKey();
    FAIL() << "the program went on without an answer";
  } catch (const ProgramEnded& ended) {
    EXPECT_EQ(ended.exit_status, 255);
  }
  EXPECT_TRUE(front_end_.ran_out_of_answers());
  EXPECT_NE(front_end_.error_report().find("no answer"), std::string::npos);
}

// A row sink is given every completed row as it is completed, the same text as the kept lines;
// and it is told to let its lines out before the program waits for another program.
TEST_F(CommandFrontEndTest, GivesARowSinkTheRowsItWouldKeep) {
  struct Sink final : platform::CommandFrontEnd::RowSink {
    void Row(std::string_view line) override { rows.emplace_back(line); }
    void Flush() override { rows.emplace_back("(flushed)"); }
    std::vector<std::string> rows;
  };
  const auto write_rows = [] {
    console::WriteText(std::string(79, 'x') + "\xdb");  // 80 glyphs: the row wraps
    console::WriteText("\"quoted\" \\ back   ");
    console::EndLine();
    PausePrompt();
    console::WriteText("\x01 after");
    console::EndLine();
    console::WaitForPeer(0);
    console::WriteText(std::string(16, ' ') + "x" + std::string(15, ' '));
    console::EndLine();
  };
  write_rows();
  const std::vector<std::string> kept = front_end_.lines();
  Sink sink;
  front_end_.SetRowSink(&sink);
  write_rows();
  front_end_.SetRowSink(nullptr);
  std::vector<std::string> expected = kept;
  expected.insert(expected.begin() + 3, "(flushed)");
  EXPECT_EQ(sink.rows, expected);
  EXPECT_EQ(kept,
            (std::vector<std::string>{std::string(79, 'x') + "\xe2\x96\x88", "\"quoted\" \\ back",
                                      "\xe2\x98\xba after", std::string(16, ' ') + "x"}));
}

// A note that comes after the error's report (why a name was refused) is kept beside it.
TEST_F(CommandFrontEndTest, KeepsTheErrorReportAndItsNotes) {
  platform::CurrentFrontEnd().ReportError("Runtime error 5 at InstallIgm C:\\LORD\\3RDPARTY.DAT.");
  platform::CurrentFrontEnd().ReportNote("MIRECFG.EXE: it has 2 names.");
  EXPECT_EQ(front_end_.error_report(), "Runtime error 5 at InstallIgm C:\\LORD\\3RDPARTY.DAT.");
  EXPECT_EQ(front_end_.notes(), (std::vector<std::string>{"MIRECFG.EXE: it has 2 names."}));
}

}  // namespace
