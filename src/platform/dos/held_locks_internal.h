// What the DOS room's files note in the registry of held_locks.h, by host path: the locks taken
// and given back, the work files and the appends in progress, and whether a held lock is still
// this run's own.
#pragma once

#include <sys/types.h>

#include <string_view>

#include "platform/dos/held_locks.h"

namespace platform {

// A lock just created at the host path, as `name` in the folder open on `folder_fd` (which is
// duplicated: the lock's name is looked at and removed in that folder, whatever is renamed
// meanwhile); `fd` is open on it and stays open while it is held, so that the lock is known by
// its file, not by its name: one that another run made after breaking ours is never taken for
// ours.
void NoteLockTaken(std::string_view host_path, int folder_fd, std::string_view name, int fd);
// Gives a lock back: removes the lock file when it is still the one this process made (one that
// another run made after breaking ours stays). Returns 0, or the errno of a failed removal.
int ReleaseLock(std::string_view host_path);
// True when the lock file (device and inode) is one this process holds.
bool HoldsLockFile(dev_t device, ino_t inode);
// True when this process holds the lock of the file at the host path: the lock beside it, named
// after it with its last character replaced by X, in any spelling.
bool HoldsLockOf(std::string_view guarded_host_path);
// The host path of a lock this process took that another run has broken since (nullptr when
// every held lock is still ours). A run whose lock was broken must not put its result in place.
const char* BrokenLock();

// A file written, created, renamed or removed by this run (see FilesChanged).
void NoteFileChanged();

// A work file being written (`name` in the folder open on `folder_fd`, duplicated), removed if
// the program is stopped before it is in place.
void NoteWorkFile(std::string_view host_path, int folder_fd, std::string_view name);
void ForgetWorkFile(std::string_view host_path);

// An append in progress to the file open on `fd`: put back as it was before it (cut to
// `old_size`, and `tail`, its bytes from `start` on, written back) if the program is stopped
// before the append is done. Returns a handle for ForgetAppend, or -1 when it could not be kept.
int NoteAppend(int fd, off_t old_size, off_t start, std::string_view tail);
void ForgetAppend(int handle);

}  // namespace platform
