#include "platform/pc/real_clock.h"

#include <time.h>

#include <cerrno>

namespace platform {

namespace {

std::uint64_t Milliseconds(const timespec& time) {
  return static_cast<std::uint64_t>(time.tv_sec) * 1000 +
         static_cast<std::uint64_t>(time.tv_nsec / 1000000);
}

}  // namespace

void SleepMilliseconds(std::uint32_t milliseconds) {
  const timespec length = {static_cast<time_t>(milliseconds / 1000),
                           static_cast<long>(milliseconds % 1000) * 1000000L};
  timespec deadline;
  if (clock_gettime(CLOCK_MONOTONIC, &deadline) != 0) {
    // Without the clock: a relative sleep, taken up again with what is left after a signal.
    timespec left = length;
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    return;
  }
  deadline.tv_sec += length.tv_sec;
  deadline.tv_nsec += length.tv_nsec;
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
  tm local;
  if (clock_gettime(CLOCK_REALTIME, &now) == 0 && localtime_r(&now.tv_sec, &local) != nullptr) {
    std::uint64_t seconds = static_cast<std::uint64_t>(local.tm_hour) * 3600 +
                            static_cast<std::uint64_t>(local.tm_min) * 60 +
                            static_cast<std::uint64_t>(local.tm_sec);
    return TicksOfTimeOfDay(seconds * 1000 + static_cast<std::uint64_t>(now.tv_nsec / 1000000));
  }
  // A time of day that cannot be had leaves a count that still runs, so that every wait counted
  // in ticks (a lock held by another node) ends: the monotonic clock's, or failing that, one tick
  // more at each reading.
  if (clock_gettime(CLOCK_MONOTONIC, &now) == 0) return TicksOfTimeOfDay(Milliseconds(now));
  static std::uint32_t readings = 0;
  readings = readings < 0x1800AF ? readings + 1 : 0;
  return readings;
}

}  // namespace platform
