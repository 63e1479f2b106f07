// DOS file operations on host files: the presence tests, erase, and rename (with the copy that
// stands in for a rename onto a link to another file system).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_files_internal.h"
#include "platform/dos/dos_internal.h"
#include "platform/dos/held_locks_internal.h"

namespace platform::dos {

namespace {

using internal::CheckLocksStillOurs;
using internal::CheckReadable;
using internal::CheckReplaceable;
using internal::CheckWritable;
using internal::CreateWorkFile;
using internal::FlushFile;
using internal::FlushFolder;
using internal::GiveFinalAttributes;
using internal::kBufferSize;
using internal::OpenRegular;
using internal::Resolved;

// Copies the rest of one file into another.
int CopyBytes(int from, int to) {
  std::vector<char> buffer(kBufferSize);
  for (;;) {
    const ssize_t got = read(from, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return kReadPastEnd;
    if (got == 0) return kOk;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = write(to, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return kDiskWriteError;
      done += put;
    }
  }
}

// The name of a resolved file in its held folder.
internal::NameInFolder FileOf(const Resolved& target) {
  return {target.file_folder, target.file_name, target.file};
}

// Puts a file in the place of one on another file system (a followed link to a list kept
// elsewhere): copied into a work file beside the target, put on disk and renamed over it, as a
// file written anew is; the source goes once the copy is in place.
int CopyOver(const Resolved& source, const Resolved& target) {
  int error = kOk;
  const int in =
      OpenRegular(source.parent_folder, source.name, source.path, O_RDONLY, false, &error);
  if (in < 0) return error;
  internal::NameInFolder work;
  int out = -1;
  error = CreateWorkFile(FileOf(target), &work, &out);
  if (error == kOk) {
    platform::NoteWorkFile(work.path, work.folder.fd(), work.name);
    error = CopyBytes(in, out);
    if (error == kOk) error = GiveFinalAttributes(out, target.exists ? &target.info : nullptr);
    if (error == kOk && !FlushFile(out)) error = kDiskWriteError;
    // The copy is known by its device and inode before and after the rename, as a file written
    // anew is: a file another account renamed over the work name is never put in place.
    struct stat own {};
    if (error == kOk && fstat(out, &own) != 0) error = kDiskWriteError;
    if (close(out) != 0 && error == kOk) error = kDiskWriteError;
    if (error == kOk) error = CheckLocksStillOurs();
    if (error == kOk) error = internal::CheckWorkFileStillOurs(work, own);
    if (error == kOk && !internal::WhileBusy([&] {
          return renameat(work.folder.fd(), work.name.c_str(), target.file_folder.fd(),
                          target.file_name.c_str()) == 0;
        }))
      error = internal::ErrorFromErrno(errno, true, target.file);
    if (error == kOk) error = internal::CheckPutInPlace(FileOf(target), own);
    if (error != kOk && own.st_ino != 0) internal::RemoveOwnWorkFile(work, own);
    if (error != kOk && own.st_ino == 0) unlinkat(work.folder.fd(), work.name.c_str(), 0);
    platform::ForgetWorkFile(work.path);
    if (error == kOk) internal::NoteMadeByThisRun(target.file_folder, target.file_name, own);
  }
  close(in);
  if (error != kOk) return error;
  // The copy is in place: a source that cannot go only leaves a spare copy behind.
  unlinkat(source.parent_folder.fd(), source.name.c_str(), 0);
  FlushFolder(source.parent_folder);
  return FlushFolder(target.file_folder);
}

}  // namespace

bool CanOpenForReading(std::string_view dos_name) {
  Resolved target = internal::Resolve(dos_name);
  if (CheckReadable(target) != kOk) return false;
  int error = kOk;
  int fd = OpenRegular(target.file_folder, target.file_name, target.file, O_RDONLY, false, &error);
  if (fd < 0) return false;
  close(fd);
  return true;
}

int ProbeReadable(std::string_view dos_name, bool* present) {
  *present = false;
  Resolved target = internal::Resolve(dos_name);
  if (target.error == kPathNotFound) return kOk;
  if (target.error != kOk) return target.error;
  // A file there that may not be read on this run's directions is refused, never taken for
  // missing.
  if (int error = internal::CheckMayRead(target); error != kOk) return error;
  if (CheckReadable(target) != kOk) return kOk;
  int error = kOk;
  int fd = OpenRegular(target.file_folder, target.file_name, target.file, O_RDONLY, false, &error);
  if (fd < 0) {
    // Gone since the look: missing. Anything else leaves a file there that could not be opened.
    return error == kFileNotFound || error == kPathNotFound ? kOk : error;
  }
  close(fd);
  *present = true;
  return kOk;
}

int Erase(std::string_view dos_name) {
  Resolved target = internal::Resolve(dos_name);
  if (target.error != kOk) return target.error;
  if (!target.exists) return kFileNotFound;
  // The name goes; a link's file stays.
  if (int error = CheckWritable(target, target.parent_folder, target.parent); error != kOk)
    return error;
  if (int error = internal::CheckReach(target, internal::Reach::kRemoveName); error != kOk)
    return error;
  if (unlinkat(target.parent_folder.fd(), target.name.c_str(), 0) != 0)
    return internal::ErrorFromErrno(errno, false, target.path);
  platform::NoteFileChanged();
  return kOk;
}

int Rename(std::string_view from, std::string_view to) {
  // The file renamed is the one of the name, never one a link there names.
  Resolved source = internal::Resolve(from, internal::Last::kNameOnly);
  if (source.error != kOk) return source.error;
  if (!source.exists) return kFileNotFound;
  if (!S_ISREG(source.info.st_mode)) return kAccessDenied;
  if (int error = internal::CheckFolderWritable(source.parent_folder, source.parent); error != kOk)
    return error;
  if (int error = internal::CheckReach(source, internal::Reach::kRemoveName); error != kOk)
    return error;
  // A link at the new name stays: the file it names is the one replaced.
  Resolved target = internal::Resolve(to);
  if (int error = CheckReplaceable(target); error != kOk) return error;
  // A file renamed over another takes its place as it stands: its owner, group and mode.
  if (target.exists) {
    int error = kOk;
    int fd = OpenRegular(source.parent_folder, source.name, source.path, O_RDONLY, false, &error);
    if (fd < 0) return error;
    error = GiveFinalAttributes(fd, &target.info);
    close(fd);
    if (error != kOk) return error;
  }
  if (int error = CheckLocksStillOurs(); error != kOk) return error;
  if (renameat(source.parent_folder.fd(), source.name.c_str(), target.file_folder.fd(),
               target.file_name.c_str()) != 0) {
    // A followed link may name a file on another file system, where no rename reaches.
    if (errno == EXDEV) return CopyOver(source, target);
    return internal::ErrorFromErrno(errno, false, target.file);
  }
  platform::NoteFileChanged();
  return FlushFolder(target.file_folder);
}

}  // namespace platform::dos
