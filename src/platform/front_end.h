// The seam between the screen model and what shows it and feeds it keys: a terminal, standard
// input and output (batch), or a test script.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/pc/screen.h"

namespace platform {

// A key as the PC keyboard gives it: a character, or 0 and a scan code for an extended key.
struct KeyPress {
  std::uint8_t ascii = 0;
  std::uint8_t scan = 0;
};

// Why the program waits: for a key, for the first key of a line, for a further key of a line, or
// for the key that ends a pause prompt.
enum class WaitKind { kKey, kLine, kLineContinued, kPause };

// What of the screen a front end looks at.
enum class ScreenWatch {
  kEveryRow,      // each row as it ends (RowEnded), besides the screen it is handed
  kRowTexts,      // each row's plain text as it ends (RowEnded or RowTextEnded), and the screen
                  // it is handed at a wait, a pause or the end; Working is never told
  kWhileWorking,  // the screen it is handed, also while the program works (Working)
  kWaitsOnly,     // the screen it is handed at a wait, a pause or the end; Working is never told
};

// Calls `take` with each line of `texts`, lines that are each followed by a line end.
template <typename Take>
void ForEachRowText(std::string_view texts, Take take) {
  while (!texts.empty()) {
    const std::size_t end = texts.find('\n');
    take(texts.substr(0, end));
    if (end == std::string_view::npos) return;
    texts.remove_prefix(end + 1);
  }
}

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;

  // Told once, as the front end is set. A front end that looks at less lets the program leave
  // undrawn the rows that scroll off unseen.
  virtual ScreenWatch Watches() const { return ScreenWatch::kEveryRow; }

  // Blocks until the next key. A front end whose input has ended for good ends the program
  // itself (batch: exit status 255) and never returns.
  virtual KeyPress NextKey(const Screen& screen, WaitKind why) = 0;
  // A wait of the program's own, for a person watching the screen (a test front end only
  // advances its clock; batch, where nobody watches, does not wait at all).
  virtual void Delay(const Screen& screen, std::uint32_t milliseconds) = 0;
  // The pause between two tests of a lock that another program holds. That program needs real
  // time to finish and the lock's time-out runs on the tick counter, so this pause is never
  // skipped, not even where Delay takes no time.
  virtual void PeerDelay(const Screen& screen, std::uint32_t milliseconds) {
    Delay(screen, milliseconds);
  }
  // Timer ticks since local midnight, 18.2065 a second, 0x1800B0 in a day.
  virtual std::uint32_t TicksSinceMidnight() = 0;
  virtual void Bell() {}
  // A row of the screen is complete: a line end leaves it, or a character written in column 80
  // wraps off it. The row is read before the screen scrolls.
  virtual void RowEnded(const Screen& screen, int row) {
    (void)screen;
    (void)row;
  }
  // A row is complete, as RowEnded tells it, but handed only as its plain text (PlainRowText):
  // told a front end that watches kRowTexts for a row that was never drawn, in its turn among
  // the rows that RowEnded tells.
  virtual void RowTextEnded(int row, std::string_view text) {
    (void)row;
    (void)text;
  }
  // Rows are complete, each as RowTextEnded tells one, all of them on the row: `texts` is their
  // plain texts in order, each followed by a line end (no row's plain text holds one). Told by a
  // writer of many rows at once; unless a front end takes them so, each is told by RowTextEnded.
  virtual void RowTextsEnded(int row, std::string_view texts) {
    ForEachRowText(texts, [this, row](std::string_view text) { RowTextEnded(row, text); });
  }
  // The program is at work between its waits: told every so many screen operations and steps
  // of a long pass over a file. A front end that shows the screen while it changes brings it up
  // to date here now and then; it must be cheap for the caller.
  virtual void Working(const Screen& screen) { (void)screen; }
  // A message for the person running the program beside the screen (standard error).
  virtual void ReportError(std::string_view message) = 0;
  // A further message that the screen does not show (why a run-time error came): on standard
  // error also where that is the terminal the screen is in.
  virtual void ReportNote(std::string_view message) { ReportError(message); }
  // Shows the last screen and ends the program with the exit status.
  [[noreturn]] virtual void Finish(const Screen& screen, int exit_status) = 0;
};

// The front end in use; set once at start (tests set their own).
FrontEnd& CurrentFrontEnd();
void SetFrontEnd(FrontEnd* front_end);

}  // namespace platform
