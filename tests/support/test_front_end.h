// The test front end: keys from a script, a virtual clock, the screen readable cell by cell, and
// the end of the program caught as an exception.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/front_end.h"
#include "platform/pc/screen.h"

namespace testing_support {

// Thrown by Finish: the program ended with this exit status.
struct ProgramEnd {
  int status;
};

// Keys as the batch front end takes them: one byte a key, 0 and a scan code for an extended key.
namespace keys {
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kEsc = "\x1b";
inline constexpr std::string_view kBackspace = "\b";
inline const std::string kHome("\0\x47", 2);
inline const std::string kUp("\0\x48", 2);
inline const std::string kPageUp("\0\x49", 2);
inline const std::string kLeft("\0\x4b", 2);
inline const std::string kRight("\0\x4d", 2);
inline const std::string kEnd("\0\x4f", 2);
inline const std::string kDown("\0\x50", 2);
inline const std::string kPageDown("\0\x51", 2);
inline const std::string kIns("\0\x52", 2);
inline const std::string kDel("\0\x53", 2);
inline const std::string kShiftF6("\0\x59", 2);
}  // namespace keys

class TestFrontEnd : public platform::FrontEnd {
 public:
  // Milliseconds since midnight at which the virtual clock starts (noon by default).
  explicit TestFrontEnd(std::uint64_t start_ms_since_midnight = 12ull * 3600 * 1000);

  // Keys still to come, appended to the script.
  void Type(std::string_view keys) { keys_.append(keys); }
  std::size_t KeysLeft() const { return keys_.size() - next_key_; }

  // Runs fn at the first moment the virtual clock reaches at_ms (ms since the clock started).
  void At(std::uint64_t at_ms, std::function<void()> fn);
  // Runs fn at every wait for a key (not for a pending scan code), before the key is taken.
  void OnKeyWait(std::function<void(const platform::Screen&)> fn) { on_key_wait_ = std::move(fn); }

  std::uint64_t ElapsedMs() const { return now_ms_ - start_ms_; }
  // Every delay the program asked for, in order.
  const std::vector<std::uint32_t>& delays() const { return delays_; }
  // Screens seen at each wait for a key or the first key of a line.
  const std::vector<platform::Screen>& screens_at_waits() const { return screens_; }
  const std::vector<std::string>& errors() const { return errors_; }
  int bells() const { return bells_; }

  platform::KeyPress NextKey(const platform::Screen& screen, platform::WaitKind why) override;
  void Delay(const platform::Screen& screen, std::uint32_t milliseconds) override;
  std::uint32_t TicksSinceMidnight() override;
  void Bell() override { ++bells_; }
  void ReportError(std::string_view message) override { errors_.emplace_back(message); }
  [[noreturn]] void Finish(const platform::Screen& screen, int exit_status) override;

 private:
  void Advance(std::uint64_t ms);

  std::string keys_;
  std::size_t next_key_ = 0;
  std::uint64_t start_ms_;
  std::uint64_t now_ms_;
  struct Scheduled {
    std::uint64_t at_ms;
    std::function<void()> fn;
  };
  std::vector<Scheduled> scheduled_;
  std::function<void(const platform::Screen&)> on_key_wait_;
  std::vector<std::uint32_t> delays_;
  std::vector<platform::Screen> screens_;
  std::vector<std::string> errors_;
  int bells_ = 0;
};

// Runs fn; returns the exit status when the program ended inside it, nullopt when fn returned.
std::optional<int> RunUntilEnd(const std::function<void()>& fn);

// ---- Reading the screen ----

// The 80 characters of a row (code page 437 bytes).
std::string RowText(int row);
// The row's text with trailing blanks removed.
std::string RowTrimmed(int row);
// One hexadecimal digit a cell: the text colours, the backgrounds, and 'B' or '.' for blinking.
std::string RowColours(int row);
std::string RowBackgrounds(int row);
std::string RowBlinks(int row);
// An 80-character text padded with blanks.
std::string Padded(std::string_view text);
// Run-length colours: {{15, 2}, {4, 2}} gives "FF44"; the last run is stretched to 80 cells
// when stretch is true.
std::string Colours(std::initializer_list<std::pair<int, int>> runs, bool stretch = true);

}  // namespace testing_support
