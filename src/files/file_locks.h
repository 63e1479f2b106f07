// File presence and the lock files that guard every shared file: an empty file named after the
// guarded one with its last character replaced by X, broken as stale when the same lock file has
// stood for 55 timer ticks while no live run of this program on this machine holds it.
#pragma once

#include <cstdint>

#include "console/text.h"

// The longest wait for one lock, in seconds, unless set otherwise: a run that has no lock by
// then ends with kBusyStatus, having changed nothing more.
inline constexpr std::uint32_t kDefaultLockWaitSeconds = 60;
// The exit status of a run that gave up waiting for a lock (EX_TEMPFAIL: try again later).
inline constexpr int kBusyStatus = 75;

// True when the file can be opened for reading.
bool FileExists(Text255 name);
void DeleteIfExists(Text255 name);
// The lock file's name: the last character replaced by X.
Text255 LockName(Text255 name);
// Waits for the name's lock and takes it. A lock file that a live run of this program holds is
// waited for and never broken; one that no such run holds is broken once that same file (device
// and inode) has stood for 55 ticks of this wait. After the wait limit, the program ends busy.
void LockFile(Text255 name);
// Sets the wait limit of LockFile, in seconds.
void SetLockWaitLimit(std::uint32_t seconds);
void UnlockFile(Text255 name);
