// A text file written anew or appended to, whole or not at all: a file written anew goes to a
// work file that is put on disk and renamed over the name at Close; an append writes at the end
// of the file itself, and any failure, or a stop from outside, puts the file back as it was.
#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_files_internal.h"
#include "platform/dos/dos_internal.h"
#include "platform/dos/failure_note.h"
#include "platform/dos/held_locks_internal.h"

namespace platform::dos {

namespace {

using internal::CheckLocksStillOurs;
using internal::CheckReplaceable;
using internal::ClearAbandonedWorkFiles;
using internal::CreateWorkFile;
using internal::FlushFile;
using internal::FlushFolder;
using internal::GiveFinalAttributes;
using internal::HasOtherSpelling;
using internal::kBufferSize;
using internal::kEndOfFileByte;
using internal::OpenStream;
using internal::Resolved;
using internal::Unsupported;

// Appending looks for a byte 26 among this many bytes at the end of the file.
constexpr off_t kEndOfFileWindow = 128;

// The writers with text not yet in place, given up when the program ends with a run-time error.
std::vector<TextWriter*>& OpenWriters() {
  static std::vector<TextWriter*> writers;
  return writers;
}

void Forget(TextWriter* writer) {
  std::vector<TextWriter*>& writers = OpenWriters();
  writers.erase(std::remove(writers.begin(), writers.end(), writer), writers.end());
}

using internal::HeldFolder;
using internal::NameInFolder;

// True when the name is there in no spelling in the held folder; false also when it cannot be
// told.
bool AbsentInEverySpelling(const HeldFolder& folder, const std::string& name) {
  struct stat info;
  if (fstatat(folder.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
    return false;
  return HasOtherSpelling(folder, name) == false;
}

// The rename that fails on an existing name (errno set when false).
bool RenameExclusive(const HeldFolder& folder, const std::string& from, const std::string& to) {
  return internal::WhileBusy([&] {
    return renameat2(folder.fd(), from.c_str(), folder.fd(), to.c_str(), RENAME_NOREPLACE) == 0;
  });
}

// A second name for a file, failing on an existing name (errno set when false).
bool LinkExclusive(const HeldFolder& folder, const std::string& from, const std::string& to) {
  return linkat(folder.fd(), from.c_str(), folder.fd(), to.c_str(), 0) == 0;
}

// Moves the work file to a name that must stay free: never over a file that appeared meanwhile.
// The caller holds the name's lock and has found it free in every spelling.
int RenameNoReplace(const HeldFolder& folder, const std::string& from, const NameInFolder& to) {
  if (RenameExclusive(folder, from, to.name)) return kOk;
  if (errno == EEXIST) return kAccessDenied;
  if (!Unsupported(errno)) return internal::ErrorFromErrno(errno, true, to.path);
  // A file system without the no-replace rename: a hard link fails on an existing name too.
  if (LinkExclusive(folder, from, to.name)) {
    internal::WhileBusy([&] { return unlinkat(folder.fd(), from.c_str(), 0) == 0; });
    return kOk;
  }
  if (errno == EEXIST) return kAccessDenied;
  if (errno != EPERM && !Unsupported(errno)) return internal::ErrorFromErrno(errno, true, to.path);
  // Nor hard links (FAT, SMB): the name is looked at once more and the work file renamed to it.
  // Readers that honour the lock still see no file or the whole new one; only a writer that
  // ignores the lock and makes the name in the moment between could have its file replaced.
  struct stat info;
  if (fstatat(folder.fd(), to.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
    return kAccessDenied;
  if (!internal::WhileBusy(
          [&] { return renameat(folder.fd(), from.c_str(), folder.fd(), to.name.c_str()) == 0; }))
    return internal::ErrorFromErrno(errno, true, to.path);
  return kOk;
}

}  // namespace

namespace internal {

// Where a writer's file and work file are: their folder, held, and their names in it.
struct WriterPlace {
  HeldFolder folder;
  std::string target_name;
  std::string work_name;
  NameInFolder Target(const std::string& path) const { return {folder, target_name, path}; }
  NameInFolder Work(const std::string& path) const { return {folder, work_name, path}; }
};

}  // namespace internal

TextWriter::~TextWriter() {
  GiveUp();
}

void AbandonOpenWriters() {
  while (!OpenWriters().empty()) OpenWriters().back()->GiveUp();
}

int TextWriter::Create(std::string_view dos_name) {
  return Open(dos_name, Mode::kReplace);
}

int TextWriter::CreateConfiguration(std::string_view dos_name) {
  return Open(dos_name, Mode::kReplace, {}, S_IWGRP | S_IWOTH);
}

int TextWriter::CreateThrough(std::string_view dos_name, std::string_view work_name) {
  return Open(dos_name, Mode::kReplace, work_name);
}

int TextWriter::CreateNew(std::string_view dos_name) {
  return Open(dos_name, Mode::kCreateNew);
}

int TextWriter::Append(std::string_view dos_name) {
  return Open(dos_name, Mode::kAppend);
}

int TextWriter::Open(std::string_view dos_name, Mode mode, std::string_view work_name,
                     mode_t cleared_bits) {
  GiveUp();
  error_ = kOk;
  written_ = 0;
  mode_ = mode;
  work_name_ = work_name;
  cleared_bits_ = cleared_bits;
  Resolved target = internal::Resolve(dos_name);
  internal::NotifyOpen(dos_name, target.path);
  const internal::Reach reach =
      mode == Mode::kAppend ? internal::Reach::kWrite : internal::Reach::kReplace;
  if (int error = CheckReplaceable(target, reach); error != kOk) return error;
  // A link followed is kept: the file written is the one it names, its work file beside it.
  target_ = target.file;
  folder_ = target.file_parent;
  place_ = std::make_shared<internal::WriterPlace>();
  place_->folder = target.file_folder;
  place_->target_name = target.file_name;
  if (mode == Mode::kAppend) return target.exists ? StartAppend() : kFileNotFound;
  if (mode == Mode::kCreateNew &&
      (target.exists || !AbsentInEverySpelling(place_->folder, place_->target_name)))
    return kAccessDenied;
  if (platform::HoldsLockOf(target.path))
    ClearAbandonedWorkFiles(place_->folder, place_->target_name);
  replaces_ = target.exists;
  replaced_ = target.info;
  return StartWorkFile();
}

int TextWriter::StartAppend() {
  if (int error =
          OpenStream(place_->folder, place_->target_name, target_, O_RDWR, "r+b", true, &file_);
      error != kOk)
    return error;
  const int fd = fileno(file_);
  // New text starts at the first end-of-file byte near the end, and on a line of its own.
  // Until the old end is known nothing can be put back, and nothing has been written.
  struct stat info;
  const off_t window = fstat(fd, &info) != 0 ? -1 : std::min(info.st_size, kEndOfFileWindow);
  // A file of more than one name in a folder that others may write may be a hard link someone
  // made there to a file elsewhere: an append would write that file.
  if (window >= 0 && info.st_nlink > 1 && internal::OthersMayWrite(place_->folder)) {
    internal::NoteRefusal(target_ + " has " + std::to_string(info.st_nlink) +
                          " names (hard links) in a folder that others may write; it is not "
                          "appended to.");
    std::fclose(file_);
    file_ = nullptr;
    return kAccessDenied;
  }
  char tail[kEndOfFileWindow];
  if (window < 0 || (window > 0 && pread(fd, tail, static_cast<std::size_t>(window),
                                         info.st_size - window) != window)) {
    std::fclose(file_);
    file_ = nullptr;
    return window < 0 ? kAccessDenied : kReadPastEnd;
  }
  old_size_ = info.st_size;
  off_t kept = window;
  for (off_t i = 0; i < window; ++i) {
    if (tail[i] == kEndOfFileByte) {
      kept = i;
      break;
    }
  }
  start_ = old_size_ - window + kept;
  old_tail_.assign(tail + kept, static_cast<std::size_t>(window - kept));
  OpenWriters().push_back(this);
  // A stop from outside puts the file back too, once text of the append may reach it.
  held_append_ = platform::NoteAppend(fd, old_size_, start_, old_tail_);
  if (fseeko(file_, start_, SEEK_SET) != 0) return Fail(kAccessDenied);
  if (kept > 0 && tail[kept - 1] != '\r' && tail[kept - 1] != '\n') return Write("\r\n");
  if (kept == 0 && start_ > 0) {
    char last = 0;
    if (pread(fd, &last, 1, start_ - 1) != 1) return Fail(kReadPastEnd);
    if (last != '\r' && last != '\n') return Write("\r\n");
  }
  return kOk;
}

int TextWriter::StartWorkFile() {
  int fd = -1;
  NameInFolder work;
  const int created = work_name_.empty() ? CreateWorkFile(place_->Target(target_), &work, &fd)
                                         : internal::CreateNamedWorkFile(place_->folder, folder_,
                                                                         work_name_, &work, &fd);
  if (created != kOk) return created;
  work_ = work.path;
  place_->work_name = work.name;
  platform::NoteWorkFile(work_, place_->folder.fd(), place_->work_name);
  file_ = fdopen(fd, "wb");
  if (file_ == nullptr) {
    const int error = internal::ErrorFromErrno(errno, true, target_);
    close(fd);
    unlinkat(place_->folder.fd(), place_->work_name.c_str(), 0);
    platform::ForgetWorkFile(work_);
    return error;
  }
  std::setvbuf(file_, nullptr, _IOFBF, kBufferSize);
  OpenWriters().push_back(this);
  return kOk;
}

int TextWriter::Write(std::string_view text) {
  if (file_ == nullptr) return error_ != kOk ? error_ : kDiskWriteError;
  // Unlocked: the program has one thread, and a long list is written a line at a time.
  if (fwrite_unlocked(text.data(), 1, text.size(), file_) != text.size())
    return Fail(kDiskWriteError);
  written_ += text.size();
  return kOk;
}

int TextWriter::WriteLine(std::string_view text) {
  if (int error = Write(text); error != kOk) return error;
  return Write("\r\n");
}

// Gives up the text and keeps the error for every later call.
int TextWriter::Fail(int error) {
  // The call that failed to write set errno; giving up calls more.
  if (error == kDiskWriteError && errno != 0) NoteFailure(target_, errno, error);
  GiveUp();
  error_ = error;
  return error;
}

// Removes the work file, or puts an appended file back as it was, and closes.
void TextWriter::GiveUp() {
  if (file_ == nullptr) return;
  Forget(this);
  // What is still buffered must never reach the file.
  __fpurge(file_);
  const int fd = fileno(file_);
  if (mode_ == Mode::kAppend) {
    bool restored = ftruncate(fd, old_size_) == 0;
    if (!old_tail_.empty())
      restored = restored && pwrite(fd, old_tail_.data(), old_tail_.size(), start_) ==
                                 static_cast<ssize_t>(old_tail_.size());
    if (restored) FlushFile(fd);
    ForgetHeld();
  } else {
    unlinkat(place_->folder.fd(), place_->work_name.c_str(), 0);
    platform::ForgetWorkFile(work_);
  }
  std::fclose(file_);
  file_ = nullptr;
}

int TextWriter::Close() {
  if (file_ == nullptr) {
    int result = error_;
    error_ = kOk;
    return result;
  }
  if (mode_ != Mode::kAppend) return CloseWorkFile();
  const int fd = fileno(file_);
  if (int error = CheckLocksStillOurs(); error != kOk) {
    // Another run may have appended since. A text still all in the buffer has not touched the
    // file, which is left as that run made it.
    if (written_ < kBufferSize) {
      Forget(this);
      ForgetHeld();
      __fpurge(file_);
      std::fclose(file_);
      file_ = nullptr;
    }
    return Fail(error);
  }
  if (std::fflush(file_) != 0) return Fail(kDiskWriteError);
  // A text shorter than the bytes it replaced after the end-of-file byte leaves them to cut.
  const off_t end = ftello(file_);
  if (end < 0) return Fail(kDiskWriteError);
  if (end < old_size_ && ftruncate(fd, end) != 0) return Fail(kDiskWriteError);
  if (!FlushFile(fd)) return Fail(kDiskWriteError);
  // Closed through a second descriptor, so that a failing close can still be undone.
  const int spare = dup(fd);
  if (spare < 0) return Fail(kDiskWriteError);
  const bool closed = std::fclose(file_) == 0;
  file_ = fdopen(spare, "r+b");
  if (file_ == nullptr) {
    close(spare);
    Forget(this);
    ForgetHeld();
    return kDiskWriteError;
  }
  if (!closed) return Fail(kDiskWriteError);
  if (written_ > 0) platform::NoteFileChanged();
  Forget(this);
  ForgetHeld();
  std::fclose(file_);  // the data is on disk; this only frees the descriptor
  file_ = nullptr;
  return kOk;
}

// The work file is given its final attributes, put on disk and closed before its name is
// renamed: SMB and FUSE refuse to rename a file that is still open. The names are then checked
// by device and inode, before the rename and after it, so that a file another account renamed
// over the work file is never put in place as this run's, nor removed.
int TextWriter::CloseWorkFile() {
  const int fd = fileno(file_);
  if (std::fflush(file_) != 0) return Fail(kDiskWriteError);
  // The new file gets the old one's owner, group and mode (a new one's mode) before its data
  // goes to disk, so that the rename puts it in place whole, as it is to stay.
  if (int error = GiveFinalAttributes(fd, replaces_ ? &replaced_ : nullptr, cleared_bits_);
      error != kOk)
    return Fail(error);
  if (!FlushFile(fd)) return Fail(kDiskWriteError);
  struct stat own;
  if (fstat(fd, &own) != 0) return Fail(kDiskWriteError);
  Forget(this);
  int error = std::fclose(file_) == 0 ? kOk : kDiskWriteError;
  file_ = nullptr;
  if (error == kOk) error = CheckLocksStillOurs();
  if (error == kOk) error = internal::CheckWorkFileStillOurs(place_->Work(work_), own);
  if (error == kOk) error = PutInPlace();
  if (error == kOk) error = internal::CheckPutInPlace(place_->Target(target_), own);
  if (error != kOk) internal::RemoveOwnWorkFile(place_->Work(work_), own);
  platform::ForgetWorkFile(work_);
  if (error != kOk) return error;
  internal::NoteMadeByThisRun(place_->folder, place_->target_name, own);
  platform::NoteFileChanged();
  return FlushFolder(place_->folder);
}

// The append is done or given up: a stop from outside leaves the file as it is now.
void TextWriter::ForgetHeld() {
  platform::ForgetAppend(held_append_);
  held_append_ = -1;
}

// Renames the work file over the name, or to the name that must still be free.
int TextWriter::PutInPlace() {
  const int fd = place_->folder.fd();
  if (mode_ == Mode::kCreateNew) {
    if (!AbsentInEverySpelling(place_->folder, place_->target_name)) return kAccessDenied;
    return RenameNoReplace(place_->folder, place_->work_name, place_->Target(target_));
  }
  if (!internal::WhileBusy([&] {
        return renameat(fd, place_->work_name.c_str(), fd, place_->target_name.c_str()) == 0;
      }))
    return internal::ErrorFromErrno(errno, true, target_);
  return kOk;
}

}  // namespace platform::dos
