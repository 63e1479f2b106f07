#include "platform/pc/console.h"

#include <cstdlib>
#include <optional>

#include "platform/front_end.h"

namespace platform {

namespace {
FrontEnd* current_front_end = nullptr;
}

FrontEnd& CurrentFrontEnd() {
  return *current_front_end;
}
void SetFrontEnd(FrontEnd* front_end) {
  current_front_end = front_end;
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
  CurrentFrontEnd().Working(screen);
}
}  // namespace detail

namespace {
using detail::screen;
std::optional<std::uint8_t> pending_scan;
}  // namespace

Screen& CurrentScreen() {
  return screen;
}

void Reset() {
  screen = Screen();
  pending_scan.reset();
  detail::operations_before_check = detail::kOperationsPerCheck;
}

void RestoreStartColours() {
  screen.RestoreStartColours();
}
void MoveCursor(int column, int row) {
  screen.MoveCursor(column, row);
}
int CursorRow() {
  return screen.cursor_row();
}

namespace detail {
void WriteCharAtRowEnd(std::uint8_t ch) {
  const int row = screen.cursor_row();
  if (ch == 10) CurrentFrontEnd().RowEnded(screen, row);
  // A glyph in column 80 moves the cursor on; on the last row the screen scrolls up under it.
  const bool wraps =
      ch != 7 && ch != 8 && ch != 10 && ch != 13 && screen.cursor_column() == kScreenColumns;
  if (screen.WriteChar(ch)) CurrentFrontEnd().Bell();
  if (wraps) CurrentFrontEnd().RowEnded(screen, row == kScreenRows ? row - 1 : row);
  CountOperation();
}
}  // namespace detail

void WriteText(std::string_view text) {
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
  CurrentFrontEnd().RowEnded(screen, screen.cursor_row());
  screen.EndLine();
  detail::CountOperation();
}
void ClearScreen() {
  screen.Clear();
  detail::CountOperation();
}
void ClearToEndOfLine() {
  screen.ClearToEndOfLine();
}

void SetCursorShape(std::uint8_t start_line, std::uint8_t end_line) {
  screen.SetCursorShape(CursorShape{start_line, end_line});
}

namespace {
std::uint8_t ReadKeyFor(WaitKind why) {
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
  CurrentFrontEnd().Delay(screen, milliseconds);
}

void WaitForPeer(std::uint32_t milliseconds) {
  CurrentFrontEnd().PeerDelay(screen, milliseconds);
}

std::uint32_t TicksSinceMidnight() {
  return CurrentFrontEnd().TicksSinceMidnight();
}

void EndProgram(int exit_status) {
  CurrentFrontEnd().Finish(screen, exit_status);
  std::abort();  // a front end's Finish never returns
}

}  // namespace platform::console
