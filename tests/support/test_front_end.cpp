/*
 * Runs a program under test without a terminal or real waiting. NextKey feeds it from the typed
 * script, while Delay and the clock move only a virtual time, through Advance, which also runs the
 * callbacks scheduled with At. Finish and an exhausted script throw ProgramEnd, which RunUntilEnd
 * turns into an exit status. The free functions below read the current console screen as strings,
 * one character a cell, and build the expected strings to compare with them.
 */
#include "support/test_front_end.h"

#include <algorithm>

#include "platform/pc/console.h"

namespace testing_support {

namespace {
constexpr std::uint64_t kMsPerDay = 24ull * 3600 * 1000;
}

TestFrontEnd::TestFrontEnd(std::uint64_t start_ms_since_midnight)
    : start_ms_(start_ms_since_midnight), now_ms_(start_ms_since_midnight) {}

void TestFrontEnd::At(std::uint64_t at_ms, std::function<void()> fn) {
  // Stored as a time of the virtual clock, not as an offset: with a start at noon (43,200,000), an
  // at_ms of 500 is kept as 43,200,500.
  scheduled_.push_back({start_ms_ + at_ms, std::move(fn)});
}

platform::KeyPress TestFrontEnd::NextKey(const platform::Screen& screen, platform::WaitKind why) {
  if (why != platform::WaitKind::kLineContinued) {
    screens_.push_back(screen);
    // The callback runs before the script is checked for its end, so it can still call Type to
    // supply the key being waited for.
    if (on_key_wait_) on_key_wait_(screen);
  }
  // A script that has run out ends the program with 255, where waiting would hang the test.
  if (next_key_ >= keys_.size()) throw ProgramEnd{255};
  platform::KeyPress key;
  key.ascii = static_cast<std::uint8_t>(keys_[next_key_++]);
  if (key.ascii == 0) {
    if (next_key_ >= keys_.size()) throw ProgramEnd{255};
    key.scan = static_cast<std::uint8_t>(keys_[next_key_++]);
  }
  return key;
}

void TestFrontEnd::Advance(std::uint64_t ms) {
  std::uint64_t target = now_ms_ + ms;
  for (;;) {
    auto due = std::find_if(scheduled_.begin(), scheduled_.end(),
                            [&](const Scheduled& s) { return s.at_ms <= target; });
    if (due == scheduled_.end()) break;
    // An entry whose time has already passed must not turn the clock back, hence the maximum.
    now_ms_ = std::max(now_ms_, due->at_ms);
    // The function is moved out and its entry erased before the call, because it may call At, and
    // growing the vector would invalidate the iterator. The search then starts afresh and finds
    // entries added meanwhile.
    auto fn = std::move(due->fn);
    scheduled_.erase(due);
    fn();
  }
  now_ms_ = target;
}

void TestFrontEnd::Delay(const platform::Screen&, std::uint32_t milliseconds) {
  delays_.push_back(milliseconds);
  Advance(milliseconds);
}

std::uint32_t TestFrontEnd::TicksSinceMidnight() {
  // Runs what is due by now, so that a scheduled change is seen by a reader of the clock.
  Advance(0);
  std::uint64_t ms = now_ms_ % kMsPerDay;
  // The PC timer ticks about 18.2065 times a second, so noon gives 43,200,000 * 182065 / 10000000
  // = 786520. The product needs the 64-bit type; only the quotient fits in 32 bits.
  return static_cast<std::uint32_t>(ms * 182065 / 10000000);
}

void TestFrontEnd::Finish(const platform::Screen& screen, int exit_status) {
  // The final screen joins those seen at key waits, so after a Finish it is the last one in
  // screens_at_waits().
  screens_.push_back(screen);
  throw ProgramEnd{exit_status};
}

std::optional<int> RunUntilEnd(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const ProgramEnd& end) {
    return end.status;
  }
  return std::nullopt;
}

namespace {
const platform::Screen& TheScreen() {
  return platform::console::CurrentScreen();
}
constexpr char kHex[] = "0123456789ABCDEF";
}  // namespace

std::string RowText(int row) {
  return TheScreen().RowText(row);
}

std::string RowTrimmed(int row) {
  std::string text = RowText(row);
  // On a blank row the search returns npos, and npos + 1 wraps to 0, so the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string RowColours(int row) {
  std::string out;
  for (int c = 1; c <= platform::kScreenColumns; ++c)
    out.push_back(kHex[TheScreen().CellAt(c, row).fg]);
  return out;
}

std::string RowBackgrounds(int row) {
  std::string out;
  for (int c = 1; c <= platform::kScreenColumns; ++c)
    out.push_back(kHex[TheScreen().CellAt(c, row).bg]);
  return out;
}

std::string RowBlinks(int row) {
  std::string out;
  for (int c = 1; c <= platform::kScreenColumns; ++c)
    out.push_back(TheScreen().CellAt(c, row).blink ? 'B' : '.');
  return out;
}

std::string Padded(std::string_view text) {
  std::string out(text);
  if (out.size() < platform::kScreenColumns) out.resize(platform::kScreenColumns, ' ');
  return out;
}

std::string Colours(std::initializer_list<std::pair<int, int>> runs, bool stretch) {
  std::string out;
  for (auto [colour, count] : runs) out.append(static_cast<std::size_t>(count), kHex[colour & 15]);
  // {{15, 2}, {4, 2}} makes "FF44", and stretching adds 76 more '4' to reach 80. An empty list has
  // no last colour to repeat and stays empty.
  if (stretch && !out.empty() && out.size() < platform::kScreenColumns)
    out.resize(platform::kScreenColumns, out.back());
  return out;
}

}  // namespace testing_support
