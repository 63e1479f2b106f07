// The presence test and the lock routines on DOS names: the wait for a lock with its 55-tick
// time-out across midnight, the breaking of a lock taken as abandoned, and the bound on the
// whole wait.
#include "files/file_locks.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/held_locks.h"
#include "platform/front_end.h"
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
// Timer ticks in 10 seconds, for the bound on a wait (18.2065 a second).
constexpr std::uint64_t kTicksPer10Seconds = 182;

std::uint32_t wait_limit_seconds = kDefaultLockWaitSeconds;

// The end of a run that could not take a lock within the bound: what it holds is given back, the
// text not yet in place given up, and the program ends with the busy status.
[[noreturn]] void EndBusy(const Text255& lock) {
  dos::AbandonOpenWriters();
  platform::RemoveHeldLocks();
  const std::string report = "Busy: the lock " + lock.str() + " stayed held by another run for " +
                             std::to_string(wait_limit_seconds) + " s; nothing more was done.";
  if (platform::console::CursorColumn() != 1) platform::console::EndLine();
  platform::console::WriteText(report);
  platform::console::EndLine();
  platform::CurrentFrontEnd().ReportError(platform::EscapeControls(report));
  platform::console::EndProgram(kBusyStatus);
}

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
  std::uint64_t waited = 0;  // ticks since the wait began
  // The lock file being watched (its device, inode and status change time) and the ticks it has
  // stood, unheld by a live run, since this wait first saw it so: another lock file under the
  // name, or one a live run holds, starts the count again, so that a queue of runs never takes a
  // live holder's lock for abandoned.
  dos::LockSight watched;
  std::uint64_t stood_since = 0;
  bool watching = false;
  bool gone = false;  // the name was gone at the last look, and has been since gone_since
  std::uint64_t gone_since = 0;
  const std::uint64_t limit = std::uint64_t{wait_limit_seconds} * kTicksPer10Seconds / 10;
  for (;;) {
    int error = dos::CreateLock(lock.view());
    if (error == dos::kOk) return;
    if (error != dos::kFileExists) platform::CheckIo(error, "LockFile", lock.view());
    const std::uint32_t reading = platform::console::TicksSinceMidnight();
    waited += TicksBetween(last_reading, reading);
    last_reading = reading;
    const dos::LockSight sight = dos::LookAtLock(lock.view());
    if (sight.error == dos::kFileNotFound) {
      // Just given back: taken at once. A lock that is there for the exclusive create and gone
      // for every look can be neither waited for nor broken: after the time-out the program
      // stops instead of waiting for ever.
      watching = false;
      if (!gone) {
        gone = true;
        gone_since = waited;
        continue;
      }
      if (waited - gone_since >= kLockTimeoutTicks)
        platform::CheckIo(dos::kAccessDenied, "LockFile", lock.view());
      platform::console::WaitForPeer(kRetryMs);
      continue;
    }
    gone = false;
    if (sight.error != dos::kOk && !sight.unbreakable)
      platform::CheckIo(sight.error, "LockFile", lock.view());
    if (sight.live_holder || !watching || !dos::SameLockFile(sight, watched)) {
      watched = sight;
      watching = !sight.live_holder;
      stood_since = waited;
    }
    if (!watching || waited - stood_since < kLockTimeoutTicks) {
      if (waited >= limit) EndBusy(lock);
      platform::console::WaitForPeer(kRetryMs);
      continue;
    }
    // The same lock file has stood unheld for the time-out: it is taken as abandoned, whatever
    // file or link it is, and broken; then the lock is tried again at once.
    if (sight.unbreakable) {
      // A folder in the lock's place cannot be broken; waiting would never end.
      platform::CheckIo(dos::kAccessDenied, "LockFile", lock.view());
    }
    error = dos::BreakStaleLockFile(lock.view(), sight);
    watching = false;
    if (error != dos::kOk && error != dos::kFileNotFound)
      platform::CheckIo(error, "DeleteIfExists", lock.view());
  }
}

void SetLockWaitLimit(std::uint32_t seconds) {
  wait_limit_seconds = seconds;
}

void UnlockFile(Text255 name) {
  if (!IsGuardable(name)) return;
  const Text255 lock = LockName(name);
  // Only the lock file this run made goes: one that another run made after breaking ours (a
  // stalled disk, a run stopped in the debugger) is that run's, and stays.
  if (int error = dos::RemoveOwnLock(lock.view()); error != dos::kOk)
    platform::CheckIo(error, "DeleteIfExists", lock.view());
}
