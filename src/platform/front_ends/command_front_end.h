// The front end of the commands for scripts (status, configure, install, uninstall, report): the
// flows run as they do on the screen, their questions are answered from the keys the command
// gives, every pause at once, and each row they complete is kept as a plain line.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/front_end.h"
#include "platform/pc/screen.h"
#include "platform/pc/screen_text.h"

namespace platform {

class CommandFrontEnd : public FrontEnd {
 public:
  // Called when the program ends, with its exit status; it must not return.
  using EndHandler = std::function<void(int exit_status)>;

  // The answers to the flow's questions, in order, as batch input gives keys: one byte a key, an
  // extended key as 0 and its scan code. Pauses are not among them.
  void SetAnswers(std::string keys) {
    answers_ = std::move(keys);
    next_answer_ = 0;
  }
  void SetEndHandler(EndHandler handler) { end_handler_ = std::move(handler); }
  // Where each completed row goes, as it is completed, instead of being kept: so that a flow of
  // any length is written out in bounded memory.
  class RowSink {
   public:
    // A completed row as a plain line; the text is good only until the call returns.
    virtual void Row(std::string_view line) = 0;
    // Rows completed one after another, each line followed by a line end, as Row takes each;
    // the text is good only until the call returns.
    virtual void Rows(std::string_view lines) {
      ForEachRowText(lines, [this](std::string_view line) { Row(line); });
    }
    // The program is about to wait for another program: what has been gathered is let out.
    virtual void Flush() {}

   protected:
    ~RowSink() = default;
  };
  void SetRowSink(RowSink* sink) { row_sink_ = sink; }

  // The rows completed so far, in the order they were completed (none given to a row sink).
  const std::vector<std::string>& lines() const { return lines_; }
  // The last message reported for standard error (a run-time error report), or "".
  const std::string& error_report() const { return error_report_; }
  // The further messages for standard error that came with it (why a name was refused).
  const std::vector<std::string>& notes() const { return notes_; }
  // True when the flow asked for more keys than it was given.
  bool ran_out_of_answers() const { return ran_out_of_answers_; }

  // Each row is kept as its plain text alone.
  ScreenWatch Watches() const override { return ScreenWatch::kRowTexts; }
  KeyPress NextKey(const Screen& screen, WaitKind why) override;
  // Nobody watches: the program's own waits take no time.
  void Delay(const Screen& screen, std::uint32_t milliseconds) override;
  // Another program's lock is waited for in real time.
  void PeerDelay(const Screen& screen, std::uint32_t milliseconds) override;
  std::uint32_t TicksSinceMidnight() override;
  void RowEnded(const Screen& screen, int row) override;
  void RowTextEnded(int row, std::string_view text) override;
  // The rows go to the row sink in one call. A front end built on this one that looks at each
  // row's text by RowTextEnded takes them by FrontEnd::RowTextsEnded, which tells them so.
  void RowTextsEnded(int row, std::string_view texts) override;
  void ReportError(std::string_view message) override;
  void ReportNote(std::string_view message) override;
  [[noreturn]] void Finish(const Screen& screen, int exit_status) override;

 private:
  // Keeps the completed row's plain text as its line.
  void TakeRow(int row, std::string_view line);
  // The text of the row completed: where a pause prompt was answered on it, without the
  // prompt's blanks.
  std::string_view AfterPause(int row, std::string_view text);

  std::string answers_;
  std::size_t next_answer_ = 0;
  std::vector<std::string> lines_;
  std::string error_report_;
  std::vector<std::string> notes_;
  bool ran_out_of_answers_ = false;
  // The row a pause prompt was answered on, until the next row is completed (0: none).
  int pause_row_ = 0;
  EndHandler end_handler_;
  RowSink* row_sink_ = nullptr;
  // The text of the row being completed, its storage used again from row to row.
  char row_text_[kPlainRowTextMost];
};

}  // namespace platform
