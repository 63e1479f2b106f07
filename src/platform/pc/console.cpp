#include "platform/pc/console.h"

#include <cstdlib>
#include <limits>
#include <optional>

#include "platform/front_end.h"

namespace platform {

namespace {
FrontEnd* current_front_end = nullptr;
// What the front end in use looks at, told once as it is set.
ScreenWatch current_watch = ScreenWatch::kEveryRow;
}  // namespace

FrontEnd& CurrentFrontEnd() {
  return *current_front_end;
}
void SetFrontEnd(FrontEnd* front_end) {
  // Output held back for the old front end is drawn while it is still the one in use.
  console::detail::Settle();
  current_front_end = front_end;
  current_watch = front_end != nullptr ? front_end->Watches() : ScreenWatch::kEveryRow;
  console::detail::rows_may_go_unseen = current_watch != ScreenWatch::kEveryRow;
  console::detail::rows_as_text = current_watch == ScreenWatch::kRowTexts;
  console::detail::work_unseen =
      current_watch == ScreenWatch::kWaitsOnly || current_watch == ScreenWatch::kRowTexts;
}

}  // namespace platform

namespace platform::console {

namespace detail {
Screen screen;
void RingBell() {
  CurrentFrontEnd().Bell();
}
int operations_before_check = kOperationsPerCheck;
void TellWorking() {
  operations_before_check = kOperationsPerCheck;
  // A front end that looks only at its waits (and at row texts) is not handed the screen here:
  // what is held back stays so.
  if (current_watch == ScreenWatch::kWaitsOnly || current_watch == ScreenWatch::kRowTexts) return;
  Settle();
  CurrentFrontEnd().Working(screen);
}

void (*held_output)() = nullptr;
bool rows_may_go_unseen = false;
bool rows_as_text = false;
bool rows_told = false;
bool work_unseen = false;
void (*queued_output)() = nullptr;
void (*held_under_queue)() = nullptr;
void WriteQueued() {
  void (*const write)() = queued_output;
  held_output = held_under_queue;
  queued_output = nullptr;
  held_under_queue = nullptr;
  write();
}
void DrawHeldOutput() {
  // Output queued is written first, as it would have been written when it was taken; it may
  // leave output held.
  if (held_output == &WriteQueued) {
    WriteQueued();
    if (held_output == nullptr) return;
  }
  void (*const draw)() = held_output;
  held_output = nullptr;
  // The held output's operations were counted as it was held: drawing it tells the front end
  // nothing, so that no screen half drawn is shown.
  const int before_check = operations_before_check;
  operations_before_check = std::numeric_limits<int>::max();
  // A front end that takes rows as text was told the rows of the held output as it was held.
  rows_told = rows_as_text;
  draw();
  rows_told = false;
  operations_before_check = before_check;
}
namespace {
// Tells the front end that the row ended, unless it was told so already.
void TellRowEnded(int row) {
  if (!rows_told) CurrentFrontEnd().RowEnded(screen, row);
}
}  // namespace
}  // namespace detail

namespace {
using detail::screen;
std::optional<std::uint8_t> pending_scan;
}  // namespace

Screen& CurrentScreen() {
  detail::Settle();
  return screen;
}

void Reset() {
  detail::held_output = nullptr;
  detail::queued_output = nullptr;
  detail::held_under_queue = nullptr;
  screen = Screen();
  pending_scan.reset();
  detail::operations_before_check = detail::kOperationsPerCheck;
}

void HoldOutput(void (*draw)()) {
  detail::held_output = draw;
}

void QueueOutput(void (*write)()) {
  detail::held_under_queue = detail::held_output;
  detail::queued_output = write;
  detail::held_output = &detail::WriteQueued;
}

void UnqueueOutput() {
  if (detail::queued_output == nullptr) return;
  detail::held_output = detail::held_under_queue;
  detail::queued_output = nullptr;
  detail::held_under_queue = nullptr;
}

void TellRowText(int row, std::string_view text) {
  CurrentFrontEnd().RowTextEnded(row, text);
}

void TellRowTexts(int row, std::string_view texts) {
  CurrentFrontEnd().RowTextsEnded(row, texts);
}

void RestoreStartColours() {
  detail::Settle();
  screen.RestoreStartColours();
}
void MoveCursor(int column, int row) {
  detail::Settle();
  screen.MoveCursor(column, row);
}
int CursorRow() {
  detail::Settle();
  return screen.cursor_row();
}

namespace detail {
void WriteCharAtRowEnd(std::uint8_t ch) {
  const int row = screen.cursor_row();
  if (ch == 10) TellRowEnded(row);
  // A glyph in column 80 moves the cursor on; on the last row the screen scrolls up under it.
  const bool wraps =
      ch != 7 && ch != 8 && ch != 10 && ch != 13 && screen.cursor_column() == kScreenColumns;
  if (screen.WriteChar(ch)) CurrentFrontEnd().Bell();
  if (wraps) TellRowEnded(row == kScreenRows ? row - 1 : row);
  CountOperation();
}
}  // namespace detail

void WriteText(std::string_view text) {
  detail::Settle();
  while (!text.empty()) {
    std::size_t written = screen.WriteGlyphs(text);
    // A byte that is no glyph, or a glyph in column 80, which wraps.
    if (written == 0) {
      WriteChar(static_cast<std::uint8_t>(text.front()));
      written = 1;
    }
    text.remove_prefix(written);
  }
  detail::CountOperation();
}

void EndLine() {
  detail::Settle();
  detail::TellRowEnded(screen.cursor_row());
  screen.EndLine();
  detail::CountOperation();
}
void ClearScreen() {
  detail::Settle();
  screen.Clear();
  detail::CountOperation();
}
void ClearToEndOfLine() {
  detail::Settle();
  screen.ClearToEndOfLine();
}

void SetCursorShape(std::uint8_t start_line, std::uint8_t end_line) {
  detail::Settle();
  screen.SetCursorShape(CursorShape{start_line, end_line});
}

namespace {
std::uint8_t ReadKeyFor(WaitKind why) {
  detail::Settle();
  if (pending_scan) {
    std::uint8_t scan = *pending_scan;
    pending_scan.reset();
    return scan;
  }
  KeyPress key = CurrentFrontEnd().NextKey(screen, why);
  if (key.ascii == 0) pending_scan = key.scan;
  return key.ascii;
}
}  // namespace

std::uint8_t ReadKey() {
  return ReadKeyFor(WaitKind::kKey);
}

std::uint8_t ReadPauseKey() {
  return ReadKeyFor(WaitKind::kPause);
}

std::string ReadLine() {
  std::string line;
  WaitKind why = WaitKind::kLine;
  for (;;) {
    std::uint8_t ch = ReadKeyFor(why);
    why = WaitKind::kLineContinued;
    if (ch == 0) {
      ReadKeyFor(why);  // the scan code of an extended key: not part of a line
    } else if (ch == 13) {
      EndLine();
      return line;
    } else if (ch == 8) {
      if (!line.empty()) {
        line.pop_back();
        WriteText("\b \b");
      }
    } else if (ch >= 32 && line.size() < 255) {
      line.push_back(static_cast<char>(ch));
      WriteChar(ch);
    }
  }
}

void Wait(std::uint32_t milliseconds) {
  detail::Settle();
  CurrentFrontEnd().Delay(screen, milliseconds);
}

void WaitForPeer(std::uint32_t milliseconds) {
  detail::Settle();
  CurrentFrontEnd().PeerDelay(screen, milliseconds);
}

std::uint32_t TicksSinceMidnight() {
  return CurrentFrontEnd().TicksSinceMidnight();
}

void EndProgram(int exit_status) {
  detail::Settle();
  CurrentFrontEnd().Finish(screen, exit_status);
  std::abort();  // a front end's Finish never returns
}

}  // namespace platform::console
