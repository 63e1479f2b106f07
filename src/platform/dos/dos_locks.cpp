// Lock files by their DOS names: the exclusive create that takes a lock, the look at a lock
// that another run holds, the removal of a stale one, and the giving back of the locks this run
// holds, which held_locks.cpp keeps by their files so that a lock another run made after breaking
// ours is never taken for ours.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/dos_files_internal.h"
#include "platform/dos/dos_internal.h"
#include "platform/dos/held_locks_internal.h"

namespace platform::dos {

namespace {

using internal::HasOtherSpelling;
using internal::Resolved;

// An exclusive create that found the name taken is tried this many times in all, while the name
// turns out to have been gone.
constexpr int kCreateAttempts = 3;

// Marks the lock file open on `fd` as held by a live run: an open-file-description lock over the
// whole file, which lasts while the descriptor is open and goes with the process however it
// ends. Where the file system takes none (some network mounts), the lock is only its name, as on
// a DOS node.
void MarkLive(int fd) {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  static_cast<void>(fcntl(fd, F_OFD_SETLK, &whole));
}

// True when a process holds an open-file-description (or a process) lock on the file open on
// `fd`, through another open of it.
bool HeldThroughOtherOpen(int fd) {
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

// True when the name is not there when it is opened. On a network file system an exclusive
// create can be refused from the client's memory of the folder, after the name went on the
// server; an open is asked of the server, and one that finds nothing makes the client forget.
bool GoneOnOpen(const internal::HeldFolder& folder, const std::string& name) {
  const int fd = openat(folder.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    close(fd);
    return false;
  }
  return errno == ENOENT;
}

// The exclusive create of CreateExclusive. As a lock, the new file is kept as held by this run,
// by a descriptor open on it and by its name in its folder.
int CreateExclusiveFile(std::string_view dos_name, bool as_lock) {
  // Another spelling of the name is looked for once the name is made, as it must be then anyway.
  Resolved target = internal::Resolve(dos_name, internal::Last::kNewName);
  if (target.error != kOk) return target.error;
  if (int error = internal::CheckFolderWritable(target.parent_folder, target.parent); error != kOk)
    return target.exists || HasOtherSpelling(target.parent_folder, target.name).value_or(false)
               ? kFileExists
               : error;
  if (int error = internal::CheckReach(target, internal::Reach::kMakeName); error != kOk)
    return error;
  // Whether the name is free is asked of the file system by the create itself, never taken from
  // the look above: a network file system answers that from what it saw a while ago.
  int fd = -1;
  for (int attempt = 0; attempt < kCreateAttempts && fd < 0; ++attempt) {
    fd = openat(target.parent_folder.fd(), target.name.c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) break;
    if (errno != EEXIST) return internal::ErrorFromErrno(errno, true, target.path);
    if (!GoneOnOpen(target.parent_folder, target.name)) return kFileExists;
    // The name only looked taken; made anew, it is spelled as a new name is.
    target.name = internal::UpperAscii(target.name);
    target.path = internal::Child(target.parent, target.name);
  }
  if (fd < 0) return kFileExists;
  struct stat made;
  const bool made_known = fstat(fd, &made) == 0;
  if (as_lock) MarkLive(fd);
  const int kept = as_lock ? dup(fd) : -1;
  auto give_up = [&](int error) {
    // Let go first (a share refuses to remove a file still open here), then remove the name
    // only while it still holds the file made here.
    if (kept >= 0) close(kept);
    struct stat now;
    if (made_known &&
        fstatat(target.parent_folder.fd(), target.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        now.st_dev == made.st_dev && now.st_ino == made.st_ino) {
      internal::WhileBusy(
          [&] { return unlinkat(target.parent_folder.fd(), target.name.c_str(), 0) == 0; });
    }
    return error;
  };
  if (close(fd) != 0 || (as_lock && kept < 0)) return give_up(kDiskWriteError);
  // Another process may have made the same name in another spelling at the same moment: the
  // name is then taken, and ours goes again.
  // A folder that cannot be listed leaves that unknown: ours goes, as if never made.
  const std::optional<bool> other = HasOtherSpelling(target.parent_folder, target.name);
  if (!other) return give_up(kAccessDenied);
  if (*other) return give_up(kFileExists);
  if (as_lock) platform::NoteLockTaken(target.path, target.parent_folder.fd(), target.name, kept);
  return kOk;
}

}  // namespace

int CreateExclusive(std::string_view dos_name) {
  return CreateExclusiveFile(dos_name, false);
}

int CreateLock(std::string_view lock_name) {
  return CreateExclusiveFile(lock_name, true);
}

int BreakStaleLock(std::string_view lock_name, bool* unbreakable) {
  *unbreakable = false;
  Resolved lock = internal::Resolve(lock_name, internal::Last::kNameOnly);
  if (lock.error != kOk) return lock.error;
  if (!lock.exists) return kFileNotFound;
  if (S_ISDIR(lock.info.st_mode)) {
    *unbreakable = true;
    return kAccessDenied;
  }
  if (int error = internal::CheckFolderWritable(lock.parent_folder, lock.parent); error != kOk)
    return error;
  // A lock another run left is broken only where the accounts that direct this run could remove
  // its name themselves.
  if (int error = internal::CheckReach(lock, internal::Reach::kRemoveName); error != kOk)
    return error;
  if (unlinkat(lock.parent_folder.fd(), lock.name.c_str(), 0) != 0)
    return internal::ErrorFromErrno(errno, false, lock.path);
  return kOk;
}

LockSight LookAtLock(std::string_view lock_name) {
  LockSight sight;
  const Resolved lock = internal::Resolve(lock_name, internal::Last::kNameOnly);
  if (lock.error != kOk || !lock.exists) {
    sight.error = lock.error != kOk ? lock.error : kFileNotFound;
    return sight;
  }
  if (S_ISDIR(lock.info.st_mode)) {
    sight.error = kAccessDenied;
    sight.unbreakable = true;
    return sight;
  }
  const int fd = openat(lock.parent_folder.fd(), lock.name.c_str(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat info = lock.info;
  if (fd >= 0) {
    if (fstat(fd, &info) != 0) info = lock.info;
    sight.live_holder =
        HeldThroughOtherOpen(fd) && !platform::HoldsLockFile(info.st_dev, info.st_ino);
    close(fd);
  } else if (errno == ENOENT) {
    sight.error = kFileNotFound;
    return sight;
  } else if (fstatat(lock.parent_folder.fd(), lock.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    // A link, or a file that cannot be opened: no run of this program holds it; it is known by
    // what stands under the name.
    sight.error = errno == ENOENT ? kFileNotFound : internal::ErrorFromErrno(errno, false);
    return sight;
  }
  sight.device = info.st_dev;
  sight.inode = info.st_ino;
  sight.changed = info.st_ctim;
  return sight;
}

bool SameLockFile(const LockSight& a, const LockSight& b) {
  return a.device == b.device && a.inode == b.inode && a.changed.tv_sec == b.changed.tv_sec &&
         a.changed.tv_nsec == b.changed.tv_nsec;
}

int BreakStaleLockFile(std::string_view lock_name, const LockSight& seen) {
  Resolved lock = internal::Resolve(lock_name, internal::Last::kNameOnly);
  if (lock.error != kOk) return lock.error;
  if (!lock.exists) return kFileNotFound;
  if (S_ISDIR(lock.info.st_mode)) return kAccessDenied;
  struct stat info;
  if (fstatat(lock.parent_folder.fd(), lock.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
    return kFileNotFound;
  // A new holder's lock under the same name is not the one that stood for the stale time.
  LockSight now;
  now.device = info.st_dev;
  now.inode = info.st_ino;
  now.changed = info.st_ctim;
  if (!SameLockFile(now, seen)) return kFileNotFound;
  if (int error = internal::CheckFolderWritable(lock.parent_folder, lock.parent); error != kOk)
    return error;
  if (int error = internal::CheckReach(lock, internal::Reach::kRemoveName); error != kOk)
    return error;
  if (unlinkat(lock.parent_folder.fd(), lock.name.c_str(), 0) != 0)
    return errno == ENOENT ? kFileNotFound : internal::ErrorFromErrno(errno, false);
  return kOk;
}

int RemoveOwnLock(std::string_view lock_name) {
  const Resolved lock = internal::Resolve(lock_name, internal::Last::kNameOnly);
  if (lock.error != kOk) return kOk;
  // Only the lock file this run made goes: one that another run made after breaking ours (a
  // stalled disk, a run stopped in the debugger) is that run's, and stays.
  return platform::ReleaseLock(lock.path) == 0 ? kOk : kAccessDenied;
}

}  // namespace platform::dos
