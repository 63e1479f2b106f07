// Putting a new file in the place of a name: work files beside the file they stand in for, the
// owner, group and mode the new file takes over, the flushes that put data and names on disk,
// and the check that every lock this run holds is still its own before anything goes in place.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_files_internal.h"
#include "platform/dos/dos_internal.h"
#include "platform/dos/held_locks_internal.h"

namespace platform::dos {

namespace {

using internal::Child;
using internal::HeldFolder;
using internal::NameInFolder;
using internal::Unsupported;

// Work files are named after the file they stand in for, with this and a part of their own
// added: a name no DOS program can ask for, and one that no other run uses.
constexpr std::string_view kWorkSuffix = ".mirecfg-new";

// statfs's f_type of a FUSE file system.
constexpr decltype(statfs::f_type) kFuseMagic = 0x65735546;

std::string UniquePart() {
  static unsigned counter = 0;
  std::uint32_t value = 0;
  if (getrandom(&value, sizeof value, GRND_NONBLOCK) != sizeof value)
    value = static_cast<std::uint32_t>(getpid()) * 2654435761u ^
            static_cast<std::uint32_t>(time(nullptr));
  value ^= ++counter;
  char text[9];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

// The permission bits a new file gets: 0666 less the process's umask.
mode_t NewFileMode() {
  static const mode_t mode = [] {
    const mode_t mask = umask(022);
    umask(mask);
    return 0666 & ~mask;
  }();
  return mode;
}

// Sets a file's owner and group (-1 leaves one as it is). False when the runner may not; a file
// system without owners keeps the ones it gives, and that is no failure.
bool ChangeOwner(int fd, uid_t owner, gid_t group) {
  return fchown(fd, owner, group) == 0 || Unsupported(errno);
}

// Sets a file's permission bits. A file system without modes keeps the ones it gives, and that
// is no failure: FAT and SMB answer EPERM even to the file's owner and to root, where for anyone
// else EPERM is the refusal it says.
bool ChangeMode(int fd, mode_t mode) {
  if (fchmod(fd, mode) == 0 || Unsupported(errno)) return true;
  if (errno != EPERM) return false;
  struct stat info;
  return fstat(fd, &info) == 0 && (info.st_uid == geteuid() || geteuid() == 0);
}

// Whether a look at `path` finds the file `own` looked at through its descriptor. FUSE file
// systems such as SSHFS number a file anew when its name changes (unless mounted with use_ino):
// there the file is known by its size, its time of change to the nanosecond, owner and mode.
bool SameFile(const NameInFolder& file, const struct stat& own) {
  struct stat now;
  if (fstatat(file.folder.fd(), file.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
      now.st_dev != own.st_dev)
    return false;
  if (now.st_ino == own.st_ino) return true;
  struct statfs where;
  return fstatfs(file.folder.fd(), &where) == 0 && where.f_type == kFuseMagic &&
         now.st_size == own.st_size && now.st_mtim.tv_sec == own.st_mtim.tv_sec &&
         now.st_mtim.tv_nsec == own.st_mtim.tv_nsec && now.st_uid == own.st_uid &&
         now.st_mode == own.st_mode;
}

}  // namespace

namespace internal {

bool WhileBusy(const std::function<bool()>& call) {
  // Up to about a second: a mount under load may take that long to see the close.
  constexpr int kAttempts = 200;
  const timespec pause{0, 5'000'000};
  for (int attempt = 1;; ++attempt) {
    if (call()) return true;
    if (errno != EBUSY || attempt == kAttempts) return false;
    nanosleep(&pause, nullptr);
  }
}

int CheckLocksStillOurs() {
  const char* broken = platform::BrokenLock();
  if (broken == nullptr) return kOk;
  internal::NoteRefusal(std::string("the lock ") + broken +
                        " was broken by another run meanwhile; nothing was put in place.");
  return kAccessDenied;
}

int CreateWorkFile(const NameInFolder& target, NameInFolder* work, int* fd) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = target.name + std::string(kWorkSuffix) + "." + UniquePart();
    int opened = openat(target.folder.fd(), name.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (opened >= 0) {
      *work = {target.folder, name,
               target.path + std::string(kWorkSuffix) + "." + name.substr(name.size() - 8)};
      *fd = opened;
      return kOk;
    }
    if (errno != EEXIST) return internal::ErrorFromErrno(errno, true, target.path);
  }
  return kAccessDenied;
}

int CreateNamedWorkFile(const HeldFolder& folder, const std::string& shown_folder,
                        const std::string& name, NameInFolder* work, int* fd) {
  const std::string path = Child(shown_folder, name);
  struct stat info;
  if (fstatat(folder.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(info.st_mode)) {
      internal::NoteRefusal(path + " is a symbolic link; no work file is made through one.");
      return kAccessDenied;
    }
    if (S_ISDIR(info.st_mode)) return kAccessDenied;
    // Left by a run that was stopped: only the name goes.
    if (unlinkat(folder.fd(), name.c_str(), 0) != 0 && errno != ENOENT)
      return internal::ErrorFromErrno(errno, true);
  }
  const int opened =
      openat(folder.fd(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (opened < 0) return errno == EEXIST ? kAccessDenied : internal::ErrorFromErrno(errno, true);
  *work = {folder, name, path};
  *fd = opened;
  return kOk;
}

int CheckWorkFileStillOurs(const NameInFolder& work, const struct stat& own) {
  if (SameFile(work, own)) return kOk;
  internal::NoteRefusal(work.path +
                        " was replaced by another account meanwhile; nothing was put in "
                        "place.");
  return kAccessDenied;
}

int CheckPutInPlace(const NameInFolder& target, const struct stat& own) {
  if (SameFile(target, own)) return kOk;
  internal::NoteRefusal(target.path + ": the file put in place is not this run's.");
  return kAccessDenied;
}

void RemoveOwnWorkFile(const NameInFolder& work, const struct stat& own) {
  if (SameFile(work, own))
    WhileBusy([&] { return unlinkat(work.folder.fd(), work.name.c_str(), 0) == 0; });
}

void ClearAbandonedWorkFiles(const HeldFolder& folder, const std::string& target_name) {
  const std::string prefix = internal::UpperAscii(target_name + std::string(kWorkSuffix));
  std::vector<std::string> abandoned;
  internal::ListFolder(folder, [&](std::string_view name) {
    if (name.size() >= prefix.size() &&
        internal::UpperAscii(name.substr(0, prefix.size())) == prefix)
      abandoned.emplace_back(name);
    return true;
  });
  for (const std::string& name : abandoned) {
    struct stat info;
    // Only the name goes: a link is removed, never what it points to.
    if (fstatat(folder.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISDIR(info.st_mode))
      unlinkat(folder.fd(), name.c_str(), 0);
  }
}

bool Unsupported(int host_errno) {
  return host_errno == EINVAL || host_errno == ENOSYS || host_errno == EOPNOTSUPP;
}

int GiveFinalAttributes(int fd, const struct stat* replaced, mode_t cleared_bits) {
  if (replaced == nullptr)
    return ChangeMode(fd, NewFileMode() & ~cleared_bits) ? kOk : kAccessDenied;
  struct stat now;
  if (fstat(fd, &now) != 0) return kAccessDenied;
  if (now.st_uid != replaced->st_uid || now.st_gid != replaced->st_gid) {
    // Root keeps both; another runner keeps at least the group, where it is a member.
    if (!ChangeOwner(fd, replaced->st_uid, replaced->st_gid))
      ChangeOwner(fd, static_cast<uid_t>(-1), replaced->st_gid);
    if (fstat(fd, &now) != 0) return kAccessDenied;
  }
  mode_t mode = replaced->st_mode & 07777;
  if (now.st_uid != replaced->st_uid) mode &= ~static_cast<mode_t>(S_ISUID);
  if (now.st_gid != replaced->st_gid) mode &= ~static_cast<mode_t>(S_ISGID);
  mode &= ~cleared_bits;
  return ChangeMode(fd, mode) ? kOk : kAccessDenied;
}

int FlushFolder(const HeldFolder& folder) {
  int fd = openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return kDiskWriteError;
  int result = kOk;
  if (fsync(fd) != 0 && !Unsupported(errno) && errno != EROFS) result = kDiskWriteError;
  close(fd);
  return result;
}

bool FlushFile(int fd) {
  return fsync(fd) == 0 || Unsupported(errno) || errno == EROFS;
}

}  // namespace internal

}  // namespace platform::dos
