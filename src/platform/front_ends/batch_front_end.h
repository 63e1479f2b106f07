// The batch front end: every byte of standard input is one key, and the whole screen is printed
// to standard output at each wait for a key or a line and once at the end.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/front_end.h"
#include "platform/pc/screen.h"

namespace platform {

// How the batch front end prints a screen: plain text, or text with its colours.
enum class BatchColours { kNone, kAnsi };

// The screen as the batch front end prints it: 25 lines in UTF-8 with trailing blanks removed,
// then a line that holds only a form feed. With kAnsi every cell carries its colours as ANSI
// SGR sequences (less -R shows them), and a row keeps its trailing blanks where they differ
// from light grey on black.
std::string BatchScreenText(const Screen& screen, BatchColours colours = BatchColours::kNone);
// The same, added to the end of `text`.
void AppendBatchScreenText(const Screen& screen, BatchColours colours, std::string& text);

// The exit status of a batch run whose standard output was closed: that of a SIGPIPE.
inline constexpr int kClosedOutputStatus = 128 + SIGPIPE;

class BatchFrontEnd : public FrontEnd {
 public:
  // Reads keys from input_fd, prints screens to output_fd and messages to error_fd.
  explicit BatchFrontEnd(BatchColours colours = BatchColours::kNone, int input_fd = 0,
                         int output_fd = 1, int error_fd = 2);
  ~BatchFrontEnd() override;
  BatchFrontEnd(const BatchFrontEnd&) = delete;
  BatchFrontEnd& operator=(const BatchFrontEnd&) = delete;

  // The screen is printed at its waits only.
  ScreenWatch Watches() const override { return ScreenWatch::kWaitsOnly; }
  KeyPress NextKey(const Screen& screen, WaitKind why) override;
  // Nobody watches the screens of a batch run: the program's own waits take no time.
  void Delay(const Screen& screen, std::uint32_t milliseconds) override;
  // Another program's lock is waited for in real time.
  void PeerDelay(const Screen& screen, std::uint32_t milliseconds) override;
  std::uint32_t TicksSinceMidnight() override;
  void ReportError(std::string_view message) override;
  [[noreturn]] void Finish(const Screen& screen, int exit_status) override;

  // Screens printed while the next keys wait in the input already are gathered and written
  // together, so that a long scripted run is not one write for every screen; at most this many
  // bytes of them.
  static constexpr std::size_t kGatheredSize = 64 << 10;

 private:
  // The next byte of input, or -1 once it has ended or could not be read (read_error_ says
  // which). Reads one byte at a time, so that the program takes no more of a shared input than
  // the keys it uses.
  int ReadByte();
  void Print(const Screen& screen);
  // True when a key can be read without waiting: always from a file, and from a pipe or a
  // terminal where one has come already.
  bool KeyWaiting();
  // Writes the screens gathered; the run stops as a closed output stops it when they cannot be
  // written.
  void WriteGathered();
  [[noreturn]] void OutputClosed();
  [[noreturn]] void EndOfInput(const Screen& screen, bool printed);
  // Writes what is gathered when a stop signal ends the run (safe in a signal handler).
  static void WriteGatheredAtStop();

  BatchColours colours_;
  int input_fd_;
  int output_fd_;
  int error_fd_;
  int read_error_ = 0;  // the errno of a read that failed
  // The text of the screen printed last; its storage is used again for every screen.
  std::string printed_;
  bool input_is_file_ = false;
  bool printed_once_ = false;
  // The screens printed and not yet written: their bytes up to gathered_length_, which only
  // grows once a screen's bytes are all in place, so that a stop signal finds whole screens.
  std::unique_ptr<char[]> gathered_;
  volatile std::size_t gathered_length_ = 0;
  volatile bool writing_gathered_ = false;
};

}  // namespace platform
