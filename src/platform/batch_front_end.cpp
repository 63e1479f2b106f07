/*
 * Runs the text screen without a terminal: keys come as raw bytes from one descriptor, and screens
 * go out as UTF-8 text on another. A wait for a key prints the screen first, then blocks on the
 * input. Input that ends during a wait ends the program with status 255, while a normal finish
 * prints the last screen and exits with the caller's status.
 */
#include "platform/batch_front_end.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/cp437.h"
#include "platform/held_locks.h"
#include "platform/real_clock.h"

namespace platform {

namespace {

void WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nobody reads any more: nothing else to do with the output
    // A write may take only part of the data; the loop goes on with the rest.
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

std::string BatchScreenText(const Screen& screen) {
  std::string text;
  for (int row = 1; row <= kScreenRows; ++row) {
    std::size_t line_start = text.size();
    for (int column = 1; column <= kScreenColumns; ++column)
      text.append(Cp437ToUtf8(screen.CellAt(column, row).ch));
    // The search runs over the whole text, so on a blank row it stops at the previous row's line
    // feed, or finds nothing on row 1; both cut the row to empty.
    std::size_t end = text.find_last_not_of(' ');
    text.resize(end == std::string::npos || end < line_start ? line_start : end + 1);
    text.push_back('\n');
  }
  // A form feed on its own line ends each screen, so a reader can split the output.
  text.append("\f\n");
  return text;
}

BatchFrontEnd::BatchFrontEnd(int input_fd, int output_fd, int error_fd)
    : input_fd_(input_fd), output_fd_(output_fd), error_fd_(error_fd) {}

// Gives 0 to 255, or -1 at the end of input and on a read error alike.
int BatchFrontEnd::ReadByte() {
  for (;;) {
    unsigned char byte;
    ssize_t n = read(input_fd_, &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && errno == EINTR) continue;
    return -1;
  }
}

void BatchFrontEnd::Print(const Screen& screen) {
  WriteAll(output_fd_, BatchScreenText(screen));
}

KeyPress BatchFrontEnd::NextKey(const Screen& screen, WaitKind why) {
  bool printed = why != WaitKind::kLineContinued;
  if (printed) Print(screen);
  int byte = ReadByte();
  // EndOfInput exits, so below here the byte is a real one.
  if (byte < 0) EndOfInput(screen, printed);
  KeyPress key;
  key.ascii = static_cast<std::uint8_t>(byte);
  // A zero byte announces an extended key: input bytes 0, 72 give ascii 0 and scan 72 in one
  // KeyPress.
  if (key.ascii == 0) {
    int scan = ReadByte();
    if (scan < 0) EndOfInput(screen, printed);
    key.scan = static_cast<std::uint8_t>(scan);
  }
  return key;
}

void BatchFrontEnd::Delay(const Screen&, std::uint32_t) {}

void BatchFrontEnd::PeerDelay(const Screen&, std::uint32_t milliseconds) {
  SleepMilliseconds(milliseconds);
}

std::uint32_t BatchFrontEnd::TicksSinceMidnight() {
  return RealTicksSinceMidnight();
}

void BatchFrontEnd::ReportError(std::string_view message) {
  std::string line(message);
  line.push_back('\n');
  WriteAll(error_fd_, line);
}

void BatchFrontEnd::EndOfInput(const Screen& screen, bool printed) {
  // The screen the program waits at is shown once: at the wait, or here for a wait that did
  // not print it (a further key of a line).
  if (!printed) Print(screen);
  WriteAll(error_fd_, "MIRECFG.EXE: standard input ended while the program waited for a key.\n");
  // std::exit does not unwind the callers' stack, so their destructors cannot release the locks.
  RemoveHeldLocks();
  std::exit(255);
}

void BatchFrontEnd::Finish(const Screen& screen, int exit_status) {
  Print(screen);
  std::exit(exit_status);
}

}  // namespace platform
