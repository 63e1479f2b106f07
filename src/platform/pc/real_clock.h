// The host's clock as the PC's: real waits and the BIOS time-of-day tick counter.
#pragma once

#include <cstdint>

namespace platform {

// Sleeps the whole time, also when a signal interrupts the sleep.
void SleepMilliseconds(std::uint32_t milliseconds);
// Timer ticks since local midnight, 18.2065 a second.
std::uint32_t RealTicksSinceMidnight();
// The ticks for a time of day in milliseconds since midnight.
std::uint32_t TicksOfTimeOfDay(std::uint64_t ms_since_midnight);

}  // namespace platform
