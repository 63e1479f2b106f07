// The real clock as the BIOS counts it: timer ticks since midnight.
#include "platform/pc/real_clock.h"

#include <gtest/gtest.h>

namespace {

TEST(RealClock, TicksOfTheTimeOfDayStayInTheBiosCountersRange) {
  const std::pair<std::uint64_t, std::uint32_t> cases[] = {
      {0, 0},
      {54, 0},
      {55, 1},
      {1000, 18},
      {3600ull * 1000, 65543},
      {12ull * 3600 * 1000, 786520},
      {86399000, 1573023},
      {86399900, 0x1800AF},  // the last tenth of a second holds the last count
      {86399999, 0x1800AF},
  };
  for (auto [ms, ticks] : cases) {
    SCOPED_TRACE(ms);
    EXPECT_EQ(platform::TicksOfTimeOfDay(ms), ticks);
  }
}

}  // namespace
