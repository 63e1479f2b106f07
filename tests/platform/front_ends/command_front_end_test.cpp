// The commands' front end: each row the program completes is kept as a line of plain text, a
// pause is answered at once and leaves no trace, and the other questions take the keys given.
#include "platform/front_ends/command_front_end.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.h"
#include "platform/front_end.h"
#include "platform/pc/console.h"
#include "platform/pc/screen.h"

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

// A run of rows told at once is kept, or given to a row sink, as each of them told by itself
// would be: a pause answered on the row takes its blanks off the first of them alone. A front
// end built on this one that takes the run as FrontEnd's default does is told them one by one.
TEST(CommandFrontEndRows, ARunOfRowsIsTakenAsEachRowOnItsOwn) {
  struct Sink final : platform::CommandFrontEnd::RowSink {
    void Row(std::string_view line) override { rows.emplace_back(line); }
    std::vector<std::string> rows;
  };
  struct Watching final : platform::CommandFrontEnd {
    void RowTextEnded(int row, std::string_view text) override {
      told.push_back(std::to_string(row) + ": " + std::string(text));
      CommandFrontEnd::RowTextEnded(row, text);
    }
    void RowTextsEnded(int row, std::string_view texts) override {
      FrontEnd::RowTextsEnded(row, texts);
    }
    std::vector<std::string> told;
  };
  const std::string blanks(10, ' ');
  struct Case {
    std::string name;
    // The row the pause was answered on, or 0.
    int pause_row;
    int row;
    std::string texts;
  };
  const std::vector<Case> cases = {
      {"no pause", 0, 25, "a\n  (1) b  c\n\n" + blanks + "d\n"},
      {"a pause on the row", 25, 25, blanks + "after\n" + blanks + "next\n"},
      {"a pause on the row, fewer blanks", 25, 25, std::string(9, ' ') + "x\ny\n"},
      {"a pause on the row, an empty row first", 25, 25, "\n" + blanks + "x\n"},
      {"a pause on the row, its blanks alone", 25, 25, blanks + "\nx\n"},
      {"a pause on another row", 24, 25, blanks + "x\n"},
      {"a pause, no rows", 25, 25, ""},
      {"glyphs", 0, 3, "\xe2\x98\xba \"q\"\n\xe2\x96\x88\n"},
  };
  for (const Case& c : cases) {
    for (bool sink : {false, true}) {
      SCOPED_TRACE(c.name + (sink ? ", a sink" : ""));
      // The run at once and row by row, then a row on its own after it.
      platform::CommandFrontEnd at_once;
      platform::CommandFrontEnd each;
      Watching watching;
      Sink at_once_sink;
      Sink each_sink;
      if (sink) {
        at_once.SetRowSink(&at_once_sink);
        each.SetRowSink(&each_sink);
      }
      platform::Screen screen;
      screen.MoveCursor(1, c.pause_row);
      for (platform::CommandFrontEnd* front_end :
           std::vector<platform::CommandFrontEnd*>{&at_once, &each, &watching}) {
        if (c.pause_row != 0) front_end->NextKey(screen, platform::WaitKind::kPause);
      }
      at_once.RowTextsEnded(c.row, c.texts);
      watching.RowTextsEnded(c.row, c.texts);
      std::vector<std::string> told;
      platform::ForEachRowText(c.texts, [&](std::string_view line) {
        each.RowTextEnded(c.row, line);
        told.push_back(std::to_string(c.row) + ": " + std::string(line));
      });
      for (platform::CommandFrontEnd* front_end :
           std::vector<platform::CommandFrontEnd*>{&at_once, &each, &watching})
        front_end->RowTextEnded(c.row, blanks + "alone");
      told.push_back(std::to_string(c.row) + ": " + blanks + "alone");
      EXPECT_EQ(at_once.lines(), each.lines());
      EXPECT_EQ(at_once_sink.rows, each_sink.rows);
      EXPECT_EQ(watching.told, told);
      EXPECT_EQ(watching.lines(), sink ? each_sink.rows : each.lines());
    }
  }
  // The rows each, byte for byte.
  platform::CommandFrontEnd front_end;
  platform::Screen screen;
  screen.MoveCursor(1, 25);
  front_end.NextKey(screen, platform::WaitKind::kPause);
  front_end.RowTextsEnded(25, blanks + "x  y\n\n" + blanks + "z\n");
  EXPECT_EQ(front_end.lines(), (std::vector<std::string>{"x  y", "", blanks + "z"}));
}

// A note that comes after the error's report (why a name was refused) is kept beside it.
TEST_F(CommandFrontEndTest, KeepsTheErrorReportAndItsNotes) {
  platform::CurrentFrontEnd().ReportError("Runtime error 5 at InstallIgm C:\\LORD\\3RDPARTY.DAT.");
  platform::CurrentFrontEnd().ReportNote("MIRECFG.EXE: it has 2 names.");
  EXPECT_EQ(front_end_.error_report(), "Runtime error 5 at InstallIgm C:\\LORD\\3RDPARTY.DAT.");
  EXPECT_EQ(front_end_.notes(), (std::vector<std::string>{"MIRECFG.EXE: it has 2 names."}));
}

}  // namespace
