// What a file and its folder must be before a file is opened, written or erased (the checks that
// stand in for DOS's read-only attribute), the opens of regular files that never follow a link
// or wait, and the observer that hears of every open.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/dos_files_internal.h"
#include "platform/dos/dos_internal.h"
#include "platform/dos/failure_note.h"

namespace platform::dos {

namespace {

OpenObserver open_observer;

using internal::Resolved;

// A check's refusal, noted with the errno that stands for it.
int Refuse(const std::string& path, int host_errno, int error) {
  NoteFailure(path, host_errno, error);
  return error;
}

// What the checks say of a name that is there but no regular file: a directory, or something
// else in its place (a FIFO, a device), which has no errno of its own.
int NotRegular(const Resolved& target) {
  if (S_ISDIR(target.info.st_mode)) return Refuse(target.file, EISDIR, kAccessDenied);
  ClearFailure();
  return kAccessDenied;
}

}  // namespace

void SetOpenObserver(OpenObserver observer) {
  open_observer = std::move(observer);
}

namespace internal {

void NotifyOpen(std::string_view dos_name, const std::string& host_path) {
  if (open_observer) open_observer(dos_name, host_path);
}

int CheckFolderWritable(const HeldFolder& folder, const std::string& shown) {
  struct stat info;
  if (fstat(folder.fd(), &info) != 0) return Refuse(shown, errno, kPathNotFound);
  if (!S_ISDIR(info.st_mode)) return Refuse(shown, ENOTDIR, kPathNotFound);
  return HasWriteBit(info.st_mode) ? kOk : Refuse(shown, EACCES, kAccessDenied);
}

int CheckOneName(const Resolved& target, const char* done) {
  if (!target.exists || target.info.st_nlink <= 1 || !OthersMayWrite(target.file_folder))
    return kOk;
  NoteRefusal(target.file + " has " + std::to_string(target.info.st_nlink) +
              " names (hard links) in a folder that others may write; it is not " + done + ".");
  return kAccessDenied;
}

int CheckMayRead(const Resolved& target) {
  if (target.error != kOk) return target.error;
  if (!target.exists || !S_ISREG(target.info.st_mode)) return kOk;
  if (int error = CheckOneName(target, "read"); error != kOk) return error;
  return CheckReach(target, Reach::kRead);
}

int CheckReadable(const Resolved& target) {
  if (target.error != kOk) return target.error;
  if (!target.exists) return Refuse(target.file, ENOENT, kFileNotFound);
  if (!S_ISREG(target.info.st_mode)) return NotRegular(target);
  if (!internal::HasReadBit(target.info.st_mode)) return Refuse(target.file, EACCES, kAccessDenied);
  return CheckMayRead(target);
}

int CheckWritable(const Resolved& target, const HeldFolder& folder, const std::string& shown) {
  if (target.error != kOk) return target.error;
  if (target.exists) {
    if (!S_ISREG(target.info.st_mode)) return NotRegular(target);
    if (!internal::HasWriteBit(target.info.st_mode))
      return Refuse(target.file, EACCES, kAccessDenied);
  }
  return internal::CheckFolderWritable(folder, shown);
}

int CheckReplaceable(const Resolved& target, Reach reach) {
  if (int error = CheckWritable(target, target.file_folder, target.file_parent); error != kOk)
    return error;
  if (target.exists && faccessat(target.file_folder.fd(), target.file_name.c_str(), W_OK,
                                 AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
    return Refuse(target.file, errno, kAccessDenied);
  if (reach == Reach::kReplace) {
    if (int error = CheckOneName(target, "replaced"); error != kOk) return error;
  }
  return CheckReach(target, reach);
}

int OpenRegular(const HeldFolder& folder, const std::string& name, const std::string& shown,
                int flags, bool writing, int* error) {
  int fd = openat(folder.fd(), name.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    *error = errno == ELOOP ? kAccessDenied : internal::ErrorFromErrno(errno, writing, shown);
    return -1;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    *error = kAccessDenied;
    return -1;
  }
  *error = kOk;
  return fd;
}

int OpenStream(const HeldFolder& folder, const std::string& name, const std::string& shown,
               int flags, const char* mode, bool writing, std::FILE** file) {
  int error = kOk;
  int fd = OpenRegular(folder, name, shown, flags, writing, &error);
  if (fd < 0) return error;
  std::FILE* stream = fdopen(fd, mode);
  if (stream == nullptr) {
    int error = internal::ErrorFromErrno(errno, writing, shown);
    close(fd);
    return error;
  }
  std::setvbuf(stream, nullptr, _IOFBF, kBufferSize);
  *file = stream;
  return kOk;
}

}  // namespace internal

}  // namespace platform::dos
