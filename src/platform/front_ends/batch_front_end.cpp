#include "platform/front_ends/batch_front_end.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/held_locks.h"
#include "platform/pc/cp437.h"
#include "platform/pc/real_clock.h"
#include "platform/pc/screen_text.h"
#include "platform/signals.h"
#include "platform/write_all.h"

namespace platform {

namespace {

// A blank in the start-up colours, light grey on black: what a row's end is taken to be.
bool IsPlainBlank(const Cell& cell) {
  return Cp437ToUtf8(cell.ch) == " " && cell.fg == 7 && cell.bg == 0 && !cell.blink;
}

// A row with its cells' colours in sixteen colours, its end's plain blanks left out.
void AppendColouredRow(const Screen& screen, int row, std::string& text) {
  int last = kScreenColumns;
  while (last > 0 && IsPlainBlank(screen.CellAt(last, row))) --last;
  StringOut out(text);
  WriteSgrRow(out, screen, row, last, ColourMode::kSixteen);
}

}  // namespace

std::string BatchScreenText(const Screen& screen, BatchColours colours) {
  std::string text;
  AppendBatchScreenText(screen, colours, text);
  return text;
}

void AppendBatchScreenText(const Screen& screen, BatchColours colours, std::string& text) {
  for (int row = 1; row <= kScreenRows; ++row) {
    if (colours == BatchColours::kAnsi)
      AppendColouredRow(screen, row, text);
    else
      AppendPlainRowText(screen, row, text);
    text.push_back('\n');
  }
  text.append("\f\n");
}

namespace {
// The batch front end that gathers screens, for a stop signal to write them.
BatchFrontEnd* gathering_front_end = nullptr;
}  // namespace

BatchFrontEnd::BatchFrontEnd(BatchColours colours, int input_fd, int output_fd, int error_fd)
    : colours_(colours),
      input_fd_(input_fd),
      output_fd_(output_fd),
      error_fd_(error_fd),
      gathered_(new char[kGatheredSize]) {
  struct stat input = {};
  input_is_file_ = fstat(input_fd_, &input) == 0 && S_ISREG(input.st_mode);
  gathering_front_end = this;
  SetStopHook(WriteGatheredAtStop);
}

BatchFrontEnd::~BatchFrontEnd() {
  if (gathering_front_end != this) return;
  SetStopHook(nullptr);
  gathering_front_end = nullptr;
}

void BatchFrontEnd::WriteGatheredAtStop() {
  BatchFrontEnd* front_end = gathering_front_end;
  // Screens being written as the signal came are not written a second time.
  if (front_end == nullptr || front_end->writing_gathered_) return;
  std::size_t written = 0;
  const std::size_t length = front_end->gathered_length_;
  while (written < length) {
    const ssize_t n =
        write(front_end->output_fd_, front_end->gathered_.get() + written, length - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    written += static_cast<std::size_t>(n);
  }
}

bool BatchFrontEnd::KeyWaiting() {
  if (input_is_file_) return true;
  pollfd input = {input_fd_, POLLIN, 0};
  return poll(&input, 1, 0) > 0;
}

void BatchFrontEnd::WriteGathered() {
  if (gathered_length_ == 0) return;
  writing_gathered_ = true;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const bool written = WriteAll(output_fd_, std::string_view(gathered_.get(), gathered_length_));
  gathered_length_ = 0;
  writing_gathered_ = false;
  if (!written) OutputClosed();
}

void BatchFrontEnd::OutputClosed() {
  // Nobody reads the screens any more (a closed pipe, also where SIGPIPE is ignored, or a failed
  // log): the run ends as a SIGPIPE ends it, its locks and work files removed.
  WriteAll(error_fd_, "MIRECFG.EXE: standard output is closed; the run stops here.\n");
  dos::AbandonOpenWriters();
  RemoveHeldLocks();
  std::exit(kClosedOutputStatus);
}

int BatchFrontEnd::ReadByte() {
  for (;;) {
    unsigned char byte;
    ssize_t n = read(input_fd_, &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) read_error_ = errno;
    return -1;
  }
}

void BatchFrontEnd::Print(const Screen& screen) {
  printed_.clear();
  AppendBatchScreenText(screen, colours_, printed_);
  if (gathered_length_ + printed_.size() > kGatheredSize) WriteGathered();
  // The first screen goes out at once: an output that cannot be written stops the run before
  // it has done anything.
  if (!printed_once_ || printed_.size() > kGatheredSize) {
    printed_once_ = true;
    if (!WriteAll(output_fd_, printed_)) OutputClosed();
    return;
  }
  std::memcpy(gathered_.get() + gathered_length_, printed_.data(), printed_.size());
  // The bytes are in place before a stop signal can see them counted.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  gathered_length_ = gathered_length_ + printed_.size();
}

KeyPress BatchFrontEnd::NextKey(const Screen& screen, WaitKind why) {
  bool printed = why != WaitKind::kLineContinued;
  if (printed) Print(screen);
  // Whoever sends the keys may be waiting for this screen before the next one.
  if (!KeyWaiting()) WriteGathered();
  int byte = ReadByte();
  if (byte < 0) EndOfInput(screen, printed);
  KeyPress key;
  key.ascii = static_cast<std::uint8_t>(byte);
  if (key.ascii == 0) {
    int scan = ReadByte();
    if (scan < 0) EndOfInput(screen, printed);
    key.scan = static_cast<std::uint8_t>(scan);
  }
  return key;
}

void BatchFrontEnd::Delay(const Screen&, std::uint32_t) {}

void BatchFrontEnd::PeerDelay(const Screen&, std::uint32_t milliseconds) {
  WriteGathered();
  SleepMilliseconds(milliseconds);
}

std::uint32_t BatchFrontEnd::TicksSinceMidnight() {
  return RealTicksSinceMidnight();
}

void BatchFrontEnd::ReportError(std::string_view message) {
  // The screens before the message come before it where both go to one place.
  WriteGathered();
  std::string line(message);
  line.push_back('\n');
  WriteAll(error_fd_, line);
}

void BatchFrontEnd::EndOfInput(const Screen& screen, bool printed) {
  // The screen the program waits at is shown once: at the wait, or here for a wait that did
  // not print it (a further key of a line).
  if (!printed) Print(screen);
  WriteGathered();
  // A failed read is no end of the keys: the message says which of the two stopped the program.
  const std::string why =
      read_error_ == 0 ? "ended"
                       : std::string("could not be read (") + std::strerror(read_error_) + ")";
  WriteAll(error_fd_,
           "MIRECFG.EXE: standard input " + why + " while the program waited for a key.\n");
  RemoveHeldLocks();
  std::exit(255);
}

void BatchFrontEnd::Finish(const Screen& screen, int exit_status) {
  Print(screen);
  WriteGathered();
  std::exit(exit_status);
}

}  // namespace platform
