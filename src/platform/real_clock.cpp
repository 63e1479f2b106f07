#include "platform/real_clock.h"

#include <time.h>

#include <cerrno>

namespace platform {

void SleepMilliseconds(std::uint32_t milliseconds) {
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += milliseconds / 1000;
  deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_nsec -= 1000000000L;
    ++deadline.tv_sec;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

std::uint32_t TicksOfTimeOfDay(std::uint64_t ms_since_midnight) {
  std::uint64_t ticks = ms_since_midnight % (24ull * 3600 * 1000) * 182065 / 10000000;
  // The BIOS counter runs from 0 to 0x1800AF and then starts again at midnight; the last
  // tenth of a second of the day stays on the last count rather than leave that range.
  return static_cast<std::uint32_t>(ticks < 0x1800B0 ? ticks : 0x1800AF);
}

std::uint32_t RealTicksSinceMidnight() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  tm local;
  localtime_r(&now.tv_sec, &local);
  std::uint64_t seconds = static_cast<std::uint64_t>(local.tm_hour) * 3600 +
                          static_cast<std::uint64_t>(local.tm_min) * 60 +
                          static_cast<std::uint64_t>(local.tm_sec);
  return TicksOfTimeOfDay(seconds * 1000 + static_cast<std::uint64_t>(now.tv_nsec / 1000000));
}

}  // namespace platform
