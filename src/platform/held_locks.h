// The lock files this process created and still holds, so that they can be removed when the
// program is stopped from outside (a signal, or the end of batch input).
#pragma once

#include <string_view>

namespace platform {

void NoteLockTaken(std::string_view host_path);
void NoteLockReleased(std::string_view host_path);
// True when this process holds the lock of the file at the host path: the lock beside it, named
// after it with its last character replaced by X, in any spelling.
bool HoldsLockOf(std::string_view guarded_host_path);
// Removes every lock still held. Safe to call from a signal handler.
void RemoveHeldLocks();
// Forgets every lock without removing any (tests).
void ForgetHeldLocks();

}  // namespace platform
