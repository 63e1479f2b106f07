/*
 * Keeps the paths of lock files in a fixed table, where a nonzero flag marks a slot as live;
 * releasing, removing or forgetting a lock clears only that flag.
 */
#include "platform/held_locks.h"

#include <unistd.h>

#include <array>
#include <csignal>
#include <cstring>

namespace platform {

namespace {

// Fixed slots, so that a signal handler can walk them without touching the heap.
struct Slot {
  volatile std::sig_atomic_t used = 0;
  char path[4096] = {};
};
std::array<Slot, 32> slots;

}  // namespace

void NoteLockTaken(std::string_view host_path) {
  // A path needs room for its closing NUL, so 4095 bytes is the longest recorded.
  if (host_path.size() >= sizeof(Slot::path)) return;
  for (Slot& slot : slots) {
    if (slot.used) continue;
    std::memcpy(slot.path, host_path.data(), host_path.size());
    slot.path[host_path.size()] = '\0';
    slot.used = 1;
    return;
  }
}

void NoteLockReleased(std::string_view host_path) {
  for (Slot& slot : slots) {
    // The scan goes on after a match, as the same path may have been noted twice.
    if (slot.used && host_path == slot.path) slot.used = 0;
  }
}

bool HoldsLockOf(std::string_view guarded_host_path) {
  const std::size_t slash = guarded_host_path.rfind('/');
  if (slash == std::string_view::npos || slash + 1 == guarded_host_path.size()) return false;
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  for (const Slot& slot : slots) {
    if (!slot.used) continue;
    const std::string_view lock(slot.path);
    // The directory must match exactly; only the name ignores ASCII case. For /d/A.CFG, the lock
    // /d/a.cfx matches.
    if (lock.size() != guarded_host_path.size() ||
        lock.substr(0, slash + 1) != guarded_host_path.substr(0, slash + 1))
      continue;
    bool same = true;
    for (std::size_t i = slash + 1; i + 1 < lock.size() && same; ++i)
      same = upper(lock[i]) == upper(guarded_host_path[i]);
    if (same && upper(lock.back()) == 'X') return true;
  }
  return false;
}

void RemoveHeldLocks() {
  for (Slot& slot : slots) {
    if (!slot.used) continue;
    // The slot is freed even if unlink fails, so a later call does not retry it.
    unlink(slot.path);
    slot.used = 0;
  }
}

void ForgetHeldLocks() {
  for (Slot& slot : slots) slot.used = 0;
}

}  // namespace platform
