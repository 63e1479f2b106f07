// The presence test and the lock routines on DOS names: the wait for a lock with its 55-tick
// time-out across midnight, and the breaking of a lock taken as abandoned.
#include "files/file_locks.h"

#include <algorithm>
#include <cstdint>

#include "platform/dos/dos.h"
#include "platform/pc/console.h"
#include "platform/run_error.h"

namespace dos = platform::dos;

namespace {

// Timer ticks in a day: the counter starts again from 0 at midnight.
constexpr std::uint32_t kTicksPerDay = 0x1800B0;
// A lock older than this, counted from the start of our wait, is taken as abandoned.
constexpr std::uint32_t kLockTimeoutTicks = 55;
// The pause between two tests of a lock that is held.
constexpr std::uint32_t kRetryMs = 5;

// The counter steps from one reading to the next. A reading below the one before means that
// midnight came between them: the steps to the day's last count, the one to 0, and those since.
// Summed over readings a few milliseconds apart, this neither stretches nor cuts a wait across
// midnight, whatever count the clock shows in the last moments of the day.
std::uint32_t TicksBetween(std::uint32_t earlier, std::uint32_t later) {
  if (later >= earlier) return later - earlier;
  return later + (kTicksPerDay - std::min(earlier, kTicksPerDay - 1));
}

// A name whose lock would be the file itself (it ends in X or x, or is cut to the same 79
// characters) is not guarded, so the lock routines never create over or delete the guarded file.
bool IsGuardable(const Text255& name) {
  if (name.empty() || name.size() > dos::kMaxNameLength) return false;
  return name.back() != 'X' && name.back() != 'x';
}

}  // namespace

bool FileExists(Text255 name) {
  if (name.empty()) return false;
  // A file that is there but could not be opened is not missing: the program cannot go on as
  // if it were, and ends with the error.
  bool present = false;
  platform::CheckIo(dos::ProbeReadable(name.view(), &present), "FileExists", name.view());
  return present;
}

void DeleteIfExists(Text255 name) {
  if (!FileExists(name)) return;
  int error = dos::Erase(name.view());
  // Another process may have removed the file between the test and the erase: it is gone as wanted.
  if (error == dos::kFileNotFound) return;
  platform::CheckIo(error, "DeleteIfExists", name.view());
}

Text255 LockName(Text255 name) {
  if (!name.empty()) name.Set(name.size() - 1, 'X');
  return name;
}

void LockFile(Text255 name) {
  if (!IsGuardable(name)) return;
  const Text255 lock = LockName(name);
  std::uint32_t last_reading = platform::console::TicksSinceMidnight();
  std::uint32_t waited = 0;  // ticks since the wait began
  bool gone_after_timeout = false;
  for (;;) {
    int error = dos::CreateLock(lock.view());
    if (error == dos::kOk) return;
    if (error != dos::kFileExists) platform::CheckIo(error, "LockFile", lock.view());
    const std::uint32_t reading = platform::console::TicksSinceMidnight();
    waited += TicksBetween(last_reading, reading);
    last_reading = reading;
    if (waited < kLockTimeoutTicks) {
      platform::console::WaitForPeer(kRetryMs);
      continue;
    }
    // Timed out: break the abandoned lock, whatever file or link it is, and try again at once.
    bool unbreakable = false;
    error = dos::BreakStaleLock(lock.view(), &unbreakable);
    if (error == dos::kOk) {
      gone_after_timeout = false;
    } else if (unbreakable || (error == dos::kFileNotFound && gone_after_timeout)) {
      // A folder in the lock's place cannot be broken, nor a lock that is there for the
      // exclusive create and gone for every look; waiting would never end.
      platform::CheckIo(dos::kAccessDenied, "LockFile", lock.view());
    } else if (error == dos::kFileNotFound) {
      // It may just have been removed by its owner: one more try before giving up.
      gone_after_timeout = true;
    } else {
      platform::CheckIo(error, "DeleteIfExists", lock.view());
    }
  }
}

void UnlockFile(Text255 name) {
  if (!IsGuardable(name)) return;
  const Text255 lock = LockName(name);
  // Only the lock file this run made goes: one that another run made after breaking ours (a
  // stalled disk, a run stopped in the debugger) is that run's, and stays.
  if (int error = dos::RemoveOwnLock(lock.view()); error != dos::kOk)
    platform::CheckIo(error, "DeleteIfExists", lock.view());
}
