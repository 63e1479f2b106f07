// The lock files this process created and still holds, the work files it is writing and the
// files it is appending to, so that they can be removed or put back when the program is stopped
// from outside (a signal, a closed output or the end of batch input), and so that a lock broken
// by another run is never taken for ours. The DOS room's files note them as they go (see
// held_locks_internal.h); the front ends and the signal handler call these two.
#pragma once

namespace platform {

// Puts back every append in progress, removes every lock still held that is still ours, and
// every work file not yet in place.
// Safe to call from a signal handler.
void RemoveHeldLocks();
// True once this run has written, created, renamed or removed a file (a work file given up does
// not count: it never was in place).
bool FilesChanged();
// Forgets every lock and work file without removing any (tests).
void ForgetHeldLocks();

}  // namespace platform
