// What the program reads from a terminal type's sequences.
#include "platform/terminal/terminfo.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

// A return to the terminal's own colours that also ends bold and blinking is one that holds a
// reset of every attribute, SGR 0 in any spelling.
TEST(Terminfo, ASequenceThatEndsEveryAttributeIsToldApart) {
  const std::pair<const char*, bool> cases[] = {
      {"\x1b[m", true},          // xterm-color's op
      {"\x1b[0m", true},         // nsterm's
      {"\x1b[0;10m", true},      // a reset among other parameters
      {"\x1b[39;49;00m", true},  // the same at the end, zeros doubled
      {"\x1b(B\x1b[m", true},    // after another sequence
      {"\x1b[39;49m", false},    // xterm's and tmux's: colours only
      {"\x1b[10m", false},       // a parameter that holds a zero is no reset
      {"\x1b[100m", false},
      {"\x1b]104\x07", false},  // no SGR at all
      {"\x1b[0K", false},       // a 0 of another sequence
      {"", false},
      {nullptr, false},
  };
  for (const auto& [sequence, ends] : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(sequence == nullptr ? "none" : sequence)));
    EXPECT_EQ(platform::EndsAttributes(sequence), ends);
  }
}

}  // namespace
