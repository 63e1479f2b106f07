#include "platform/front_ends/command_front_end.h"

#include <cstdlib>

#include "platform/dos/held_locks.h"
#include "platform/pc/real_clock.h"

namespace platform {

namespace {

// The key that ends every pause: its value is not used, and Enter leaves no scan code pending.
constexpr std::uint8_t kPauseAnswer = 13;
// The exit status when the flow asked a question the command had no answer for, as when batch
// input runs out.
constexpr int kNoAnswerStatus = 255;
// The columns a pause prompt leaves blank before the cursor: what follows it on its row is
// written from column 11.
constexpr std::size_t kPauseColumns = 10;
constexpr char kBlanks[] = "          ";
static_assert(sizeof kBlanks - 1 == kPauseColumns);

}  // namespace

KeyPress CommandFrontEnd::NextKey(const Screen& screen, WaitKind why) {
  KeyPress key;
  if (why == WaitKind::kPause) {
    pause_row_ = screen.cursor_row();
    key.ascii = kPauseAnswer;
    return key;
  }
  if (next_answer_ >= answers_.size()) {
    ran_out_of_answers_ = true;
    ReportError("MIRECFG.EXE: the command has no answer for a question the program asks.");
    RemoveHeldLocks();
    Finish(screen, kNoAnswerStatus);
  }
  key.ascii = static_cast<std::uint8_t>(answers_[next_answer_++]);
  if (key.ascii == 0 && next_answer_ < answers_.size())
    key.scan = static_cast<std::uint8_t>(answers_[next_answer_++]);
  return key;
}

void CommandFrontEnd::Delay(const Screen&, std::uint32_t) {}

void CommandFrontEnd::PeerDelay(const Screen&, std::uint32_t milliseconds) {
  // The lines so far are out while the run waits, for whoever reads them.
  if (row_sink_ != nullptr) row_sink_->Flush();
  SleepMilliseconds(milliseconds);
}

std::uint32_t CommandFrontEnd::TicksSinceMidnight() {
  return RealTicksSinceMidnight();
}

void CommandFrontEnd::RowEnded(const Screen& screen, int row) {
  TakeRow(row, std::string_view(row_text_, WritePlainRowText(screen, row, row_text_)));
}

void CommandFrontEnd::RowTextEnded(int row, std::string_view text) {
  TakeRow(row, text);
}

void CommandFrontEnd::RowTextsEnded(int row, std::string_view texts) {
  if (texts.empty()) return;
  // The first row alone may be the one a pause was answered on; its text starts the lines.
  texts = AfterPause(row, texts);
  if (row_sink_ != nullptr)
    row_sink_->Rows(texts);
  else
    ForEachRowText(texts, [this](std::string_view line) { lines_.emplace_back(line); });
}

std::string_view CommandFrontEnd::AfterPause(int row, std::string_view text) {
  // Text that follows an answered pause on its row starts where the flow wrote it, not after
  // the prompt's blanks.
  constexpr std::string_view kPauseBlanks(kBlanks, kPauseColumns);
  if (row == pause_row_ && text.starts_with(kPauseBlanks)) text.remove_prefix(kPauseColumns);
  pause_row_ = 0;
  return text;
}

void CommandFrontEnd::TakeRow(int row, std::string_view line) {
  line = AfterPause(row, line);
  if (row_sink_ != nullptr)
    row_sink_->Row(line);
  else
    lines_.emplace_back(line);
}

void CommandFrontEnd::ReportError(std::string_view message) {
  error_report_ = std::string(message);
}

void CommandFrontEnd::ReportNote(std::string_view message) {
  notes_.emplace_back(message);
}

void CommandFrontEnd::Finish(const Screen&, int exit_status) {
  if (end_handler_) end_handler_(exit_status);
  std::exit(exit_status);
}

}  // namespace platform
