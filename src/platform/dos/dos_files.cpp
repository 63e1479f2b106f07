// DOS file operations on host files: presence, erase, rename, exclusive create, text files read
// by line and written with CR LF, and fixed-size records.
#include <dirent.h>
#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"
#include "platform/dos/held_locks.h"

namespace platform::dos {

namespace {

// Large buffers: the report files and the player database can run to many megabytes.
constexpr std::size_t kBufferSize = 1 << 16;
// Appending looks for a byte 26 among this many bytes at the end of the file.
constexpr off_t kEndOfFileWindow = 128;
constexpr int kEndOfFileByte = 26;

OpenObserver open_observer;

using internal::Resolved;

// The checks before a file is opened for reading: it must be a readable regular file.
int CheckReadable(const Resolved& target) {
  if (target.error != kOk) return target.error;
  if (!target.exists) return kFileNotFound;
  if (!S_ISREG(target.info.st_mode)) return kAccessDenied;
  if (!internal::HasReadBit(target.info.st_mode)) return kAccessDenied;
  return kOk;
}

// The checks before a file is written, emptied or erased: a regular file, not read-only, and in
// a folder that is not read-only (the folder whose entry changes).
int CheckWritable(const Resolved& target, const std::string& folder) {
  if (target.error != kOk) return target.error;
  if (target.exists) {
    if (!S_ISREG(target.info.st_mode)) return kAccessDenied;
    if (!internal::HasWriteBit(target.info.st_mode)) return kAccessDenied;
  }
  return internal::CheckFolderWritable(folder);
}

// The checks before a file is replaced or appended to: those above, and the runner must be
// allowed to write the file itself. A rename needs only the folder's right, but a file that is
// not the runner's to write is not the runner's to replace.
int CheckReplaceable(const Resolved& target) {
  if (int error = CheckWritable(target, target.file_parent); error != kOk) return error;
  if (target.exists && faccessat(AT_FDCWD, target.file.c_str(), W_OK, AT_EACCESS) != 0)
    return kAccessDenied;
  return kOk;
}

// Opens a regular file, never through a link and never waiting: a FIFO or a device put in its
// place is refused as soon as it is opened. Gives the descriptor, or -1 with the DOS error.
int OpenRegular(const std::string& path, int flags, bool writing, int* error) {
  int fd = open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    *error = errno == ELOOP ? kAccessDenied : internal::ErrorFromErrno(errno, writing);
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

// Opens a host file as a buffered stream; on failure returns the DOS error.
int OpenStream(const std::string& path, int flags, const char* mode, bool writing,
               std::FILE** file) {
  int error = kOk;
  int fd = OpenRegular(path, flags, writing, &error);
  if (fd < 0) return error;
  std::FILE* stream = fdopen(fd, mode);
  if (stream == nullptr) {
    int error = internal::ErrorFromErrno(errno, writing);
    close(fd);
    return error;
  }
  std::setvbuf(stream, nullptr, _IOFBF, kBufferSize);
  *file = stream;
  return kOk;
}

// Whether another entry in the folder differs from `name` only in letter case; nothing when the
// folder cannot be listed.
std::optional<bool> HasOtherSpelling(const std::string& folder, const std::string& name) {
  bool found = false;
  const std::string upper = internal::UpperAscii(name);
  const int listed = internal::ListFolder(folder, [&](std::string_view entry_name) {
    found = entry_name != name && internal::UpperAscii(entry_name) == upper;
    return !found;
  });
  if (listed != 0) return std::nullopt;
  return found;
}

int FlushFolder(const std::string& folder);

// kOk while every lock this process holds is still its own. A lock taken as stale and broken by
// another run means that run may be writing the same files now: nothing of ours goes in place.
int CheckLocksStillOurs() {
  const char* broken = platform::BrokenLock();
  if (broken == nullptr) return kOk;
  internal::NoteRefusal(std::string("the lock ") + broken +
                        " was broken by another run meanwhile; nothing was put in place.");
  return kAccessDenied;
}
int GiveFinalAttributes(int fd, const struct stat* replaced);
bool FlushFile(int fd);
int CreateWorkFile(const std::string& target, std::string* work, int* fd);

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

// Puts a file in the place of one on another file system (a followed link to a list kept
// elsewhere): copied into a work file beside the target, put on disk and renamed over it, as a
// file written anew is; the source goes once the copy is in place.
int CopyOver(const Resolved& source, const Resolved& target) {
  int error = kOk;
  const int in = OpenRegular(source.path, O_RDONLY, false, &error);
  if (in < 0) return error;
  std::string work;
  int out = -1;
  error = CreateWorkFile(target.file, &work, &out);
  if (error == kOk) {
    platform::NoteWorkFile(work);
    error = CopyBytes(in, out);
    if (error == kOk) error = GiveFinalAttributes(out, target.exists ? &target.info : nullptr);
    if (error == kOk && !FlushFile(out)) error = kDiskWriteError;
    if (close(out) != 0 && error == kOk) error = kDiskWriteError;
    if (error == kOk) error = CheckLocksStillOurs();
    if (error == kOk && rename(work.c_str(), target.file.c_str()) != 0)
      error = internal::ErrorFromErrno(errno, true);
    if (error != kOk) unlink(work.c_str());
    platform::ForgetWorkFile(work);
  }
  close(in);
  if (error != kOk) return error;
  // The copy is in place: a source that cannot go only leaves a spare copy behind.
  unlink(source.path.c_str());
  FlushFolder(source.parent);
  return FlushFolder(target.file_parent);
}

std::string LastComponent(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An exclusive create that found the name taken is tried this many times in all, while the name
// turns out to have been gone.
constexpr int kCreateAttempts = 3;

// True when the name is not there when it is opened. On a network file system an exclusive
// create can be refused from the client's memory of the folder, after the name went on the
// server; an open is asked of the server, and one that finds nothing makes the client forget.
bool GoneOnOpen(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    close(fd);
    return false;
  }
  return errno == ENOENT;
}

}  // namespace

namespace internal {

int ErrorFromErrno(int host_errno, bool writing) {
  switch (host_errno) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
    case EBUSY:
      return kAccessDenied;
    default:
      return writing ? kDiskWriteError : kAccessDenied;
  }
}

int CheckFolderWritable(const std::string& folder) {
  struct stat info;
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return kPathNotFound;
  return HasWriteBit(info.st_mode) ? kOk : kAccessDenied;
}

void NotifyOpen(std::string_view dos_name, const std::string& host_path) {
  if (open_observer) open_observer(dos_name, host_path);
}

}  // namespace internal

void SetOpenObserver(OpenObserver observer) {
  open_observer = std::move(observer);
}

bool CanOpenForReading(std::string_view dos_name) {
  Resolved target = internal::Resolve(dos_name);
  if (CheckReadable(target) != kOk) return false;
  int error = kOk;
  int fd = OpenRegular(target.file, O_RDONLY, false, &error);
  if (fd < 0) return false;
  close(fd);
  return true;
}

int ProbeReadable(std::string_view dos_name, bool* present) {
  *present = false;
  Resolved target = internal::Resolve(dos_name);
  if (target.error == kPathNotFound) return kOk;
  if (target.error != kOk) return target.error;
  if (CheckReadable(target) != kOk) return kOk;
  int error = kOk;
  int fd = OpenRegular(target.file, O_RDONLY, false, &error);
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
  if (int error = CheckWritable(target, target.parent); error != kOk) return error;
  if (unlink(target.path.c_str()) != 0) return internal::ErrorFromErrno(errno, false);
  return kOk;
}

int Rename(std::string_view from, std::string_view to) {
  // The file renamed is the one of the name, never one a link there names.
  Resolved source = internal::Resolve(from, internal::Last::kNameOnly);
  if (source.error != kOk) return source.error;
  if (!source.exists) return kFileNotFound;
  if (!S_ISREG(source.info.st_mode)) return kAccessDenied;
  if (int error = internal::CheckFolderWritable(source.parent); error != kOk) return error;
  // A link at the new name stays: the file it names is the one replaced.
  Resolved target = internal::Resolve(to);
  if (int error = CheckReplaceable(target); error != kOk) return error;
  // A file renamed over another takes its place as it stands: its owner, group and mode.
  if (target.exists) {
    int error = kOk;
    int fd = OpenRegular(source.path, O_RDONLY, false, &error);
    if (fd < 0) return error;
    error = GiveFinalAttributes(fd, &target.info);
    close(fd);
    if (error != kOk) return error;
  }
  if (int error = CheckLocksStillOurs(); error != kOk) return error;
  if (rename(source.path.c_str(), target.file.c_str()) != 0) {
    // A followed link may name a file on another file system, where no rename reaches.
    if (errno == EXDEV) return CopyOver(source, target);
    return internal::ErrorFromErrno(errno, false);
  }
  return FlushFolder(target.file_parent);
}

int CreateExclusive(std::string_view dos_name, std::string* host_path, int* kept_fd) {
  Resolved target = internal::Resolve(dos_name, internal::Last::kNameOnly);
  if (target.error != kOk) return target.error;
  if (int error = internal::CheckFolderWritable(target.parent); error != kOk)
    return target.exists ? kFileExists : error;
  // Whether the name is free is asked of the file system by the create itself, never taken from
  // the look above: a network file system answers that from what it saw a while ago.
  int fd = -1;
  for (int attempt = 0; attempt < kCreateAttempts && fd < 0; ++attempt) {
    fd = open(target.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) break;
    if (errno != EEXIST) return internal::ErrorFromErrno(errno, true);
    if (!GoneOnOpen(target.path)) return kFileExists;
    // The name only looked taken; made anew, it is spelled as a new name is.
    target.path = internal::Child(target.parent, internal::UpperAscii(LastComponent(target.path)));
  }
  if (fd < 0) return kFileExists;
  const int kept = kept_fd != nullptr ? dup(fd) : -1;
  auto give_up = [&](int error) {
    unlink(target.path.c_str());
    if (kept >= 0) close(kept);
    return error;
  };
  if (close(fd) != 0 || (kept_fd != nullptr && kept < 0)) return give_up(kDiskWriteError);
  // Another process may have made the same name in another spelling at the same moment: the
  // name is then taken, and ours goes again.
  if (HasOtherSpelling(target.parent, LastComponent(target.path)).value_or(false))
    return give_up(kFileExists);
  if (host_path != nullptr) *host_path = target.path;
  if (kept_fd != nullptr) *kept_fd = kept;
  return kOk;
}

int BreakStaleLock(std::string_view dos_name, bool* unbreakable) {
  *unbreakable = false;
  Resolved lock = internal::Resolve(dos_name, internal::Last::kNameOnly);
  if (lock.error != kOk) return lock.error;
  if (!lock.exists) return kFileNotFound;
  if (S_ISDIR(lock.info.st_mode)) {
    *unbreakable = true;
    return kAccessDenied;
  }
  if (int error = internal::CheckFolderWritable(lock.parent); error != kOk) return error;
  if (unlink(lock.path.c_str()) != 0) return internal::ErrorFromErrno(errno, false);
  return kOk;
}

// ---- TextReader ----

TextReader::~TextReader() {
  Close();
}

int TextReader::Open(std::string_view dos_name) {
  Close();
  error_ = kOk;
  Resolved target = internal::Resolve(dos_name);
  internal::NotifyOpen(dos_name, target.path);
  if (int error = CheckReadable(target); error != kOk) return error;
  if (!buffer_) buffer_ = std::make_unique<char[]>(kBufferSize);
  return OpenStream(target.file, O_RDONLY, "rb", false, &file_);
}

// Makes sure a byte is waiting in the reader's buffer: false at the end of the file and after a
// failed read, which stays failed.
bool TextReader::Fill() {
  if (next_ < end_) return true;
  if (file_ == nullptr || read_failed_) return false;
  // A read of the stream's whole buffer size goes straight into ours.
  const std::size_t got = std::fread(buffer_.get(), 1, kBufferSize, file_);
  if (got < kBufferSize && std::ferror(file_)) read_failed_ = true;
  next_ = 0;
  end_ = got;
  return got > 0;
}

int TextReader::Peek() {
  if (!Fill()) {
    if (read_failed_) error_ = kReadPastEnd;
    return EOF;
  }
  const int c = static_cast<unsigned char>(buffer_[next_]);
  return c == kEndOfFileByte ? EOF : c;
}

bool TextReader::AtEnd() {
  // A failed read is not the end of the file: the next ReadLine gives the error.
  return Peek() == EOF && error_ == kOk;
}

namespace {

// The bytes that end a line: CR, LF and byte 26.
bool EndsLine(char c) {
  return c == '\r' || c == '\n' || c == kEndOfFileByte;
}

// The first byte from `p` on that ends a line, or `end`. Eight bytes at a time are passed over
// when none of them is below 27, as text nearly always is.
const char* FindLineEnd(const char* p, const char* end) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  for (;;) {
    for (; end - p >= 8; p += 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      // Non-zero when a byte of the word is below 27.
      if (((word - kOnes * (kEndOfFileByte + 1)) & ~word & kHighBits) != 0) break;
    }
    const char* const stop = end - p >= 8 ? p + 8 : end;
    for (; p != stop; ++p) {
      if (EndsLine(*p)) return p;
    }
    if (p == end) return end;
  }
}

}  // namespace

bool TextReader::ReadLineInto(std::string& text, std::size_t limit, bool skip_rest) {
  for (;;) {
    if (!Fill()) {
      // The end of the file, or a failed read, ends the line.
      if (read_failed_) error_ = kReadPastEnd;
      return true;
    }
    const char* const start = buffer_.get() + next_;
    const char* const end = buffer_.get() + end_;
    const char* const stop = FindLineEnd(start, end);
    const auto run = static_cast<std::size_t>(stop - start);
    const std::size_t room = limit - text.size();
    if (run > room && !skip_rest) {
      // Full: the rest of the line stays unread.
      text.append(start, room);
      next_ += room;
      return false;
    }
    text.append(start, std::min(run, room));
    next_ += run;
    if (stop == end) continue;
    // A byte 26 stays unread, so that every later read ends there too; a CR takes an LF right
    // after it with it.
    if (*stop == kEndOfFileByte) return true;
    ++next_;
    if (*stop == '\r' && Fill() && buffer_[next_] == '\n') ++next_;
    return true;
  }
}

std::string TextReader::ReadLine(std::size_t max_length) {
  std::string line;
  ReadLine(line, max_length);
  return line;
}

void TextReader::ReadLine(std::string& line, std::size_t max_length) {
  line.clear();
  if (file_ == nullptr || error_ != kOk) return;
  ReadLineInto(line, max_length, true);
}

std::string TextReader::ReadLinePiece(std::size_t max_length, bool* line_ended) {
  std::string piece;
  *line_ended = ReadLinePiece(piece, max_length);
  return piece;
}

bool TextReader::ReadLinePiece(std::string& piece, std::size_t max_length) {
  piece.clear();
  if (file_ == nullptr || error_ != kOk) return true;
  return ReadLineInto(piece, max_length, false);
}

int TextReader::Close() {
  next_ = 0;
  end_ = 0;
  read_failed_ = false;
  if (file_ == nullptr) return kOk;
  int result = std::fclose(file_) == 0 ? kOk : kAccessDenied;
  file_ = nullptr;
  return result;
}

// ---- TextWriter ----

namespace {

// The writers with text not yet in place, given up when the program ends with a run-time error.
std::vector<TextWriter*>& OpenWriters() {
  static std::vector<TextWriter*> writers;
  return writers;
}

void Forget(TextWriter* writer) {
  std::vector<TextWriter*>& writers = OpenWriters();
  writers.erase(std::remove(writers.begin(), writers.end(), writer), writers.end());
}

// Work files are named after the file they stand in for, with this and a part of their own
// added: a name no DOS program can ask for, and one that no other run uses.
constexpr std::string_view kWorkSuffix = ".mirecfg-new";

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

// Creates the work file of a file written anew beside it: a name that was not there before,
// made in one step (never through a link someone left there), readable and writable by the
// runner alone until Close gives it its final mode.
int CreateWorkFile(const std::string& target, std::string* work, int* fd) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = target + std::string(kWorkSuffix) + "." + UniquePart();
    int opened = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (opened >= 0) {
      *work = std::move(name);
      *fd = opened;
      return kOk;
    }
    if (errno != EEXIST) return internal::ErrorFromErrno(errno, true);
  }
  return kAccessDenied;
}

// The work files of `target` that a run stopped by a kill or a power cut left behind. Called
// while this process holds the target's lock: any other run that wrote one has given it up.
void ClearAbandonedWorkFiles(const std::string& folder, const std::string& target_name) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  const std::string prefix = internal::UpperAscii(target_name + std::string(kWorkSuffix));
  std::vector<std::string> abandoned;
  while (const dirent* entry = readdir(dir)) {
    std::string_view name(entry->d_name);
    if (name.size() >= prefix.size() &&
        internal::UpperAscii(name.substr(0, prefix.size())) == prefix)
      abandoned.emplace_back(name);
  }
  for (const std::string& name : abandoned) {
    struct stat info;
    // Only the name goes: a link is removed, never what it points to.
    if (fstatat(dirfd(dir), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISDIR(info.st_mode))
      unlinkat(dirfd(dir), name.c_str(), 0);
  }
  closedir(dir);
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

// True for the answers of a file system that does not have a call at all (FAT, SMB without Unix
// extensions, many FUSE file systems), as against one that refused it to this runner.
bool Unsupported(int host_errno) {
  return host_errno == EINVAL || host_errno == ENOSYS || host_errno == EOPNOTSUPP;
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

// Gives a new file its final owner, group and mode before it is put in place: those of the file
// it replaces (`replaced`), as far as the runner may set them, or a new file's mode when it
// replaces none. A set-uid or set-gid bit whose owner or group could not be kept is dropped.
int GiveFinalAttributes(int fd, const struct stat* replaced) {
  if (replaced == nullptr) return ChangeMode(fd, NewFileMode()) ? kOk : kAccessDenied;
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
  return ChangeMode(fd, mode) ? kOk : kAccessDenied;
}

// Puts a folder's entries on disk. Some file systems cannot flush a folder; they say so with
// EINVAL, ENOSYS, EOPNOTSUPP or EROFS, and there is nothing more to do.
int FlushFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return kDiskWriteError;
  int result = kOk;
  if (fsync(fd) != 0 && !Unsupported(errno) && errno != EROFS) result = kDiskWriteError;
  close(fd);
  return result;
}

// Puts a file's data on disk, as FlushFolder does for folders: a file system that cannot flush
// says so in the same way.
bool FlushFile(int fd) {
  return fsync(fd) == 0 || Unsupported(errno) || errno == EROFS;
}

// True when the host path is there in no spelling; false also when it cannot be told.
bool AbsentInEverySpelling(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) == 0 || errno != ENOENT) return false;
  return HasOtherSpelling(internal::ParentOf(path), LastComponent(path)) == false;
}

// The rename that fails on an existing name (errno set when false).
bool RenameExclusive(const std::string& from, const std::string& to) {
  return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

// A second name for a file, failing on an existing name (errno set when false).
bool LinkExclusive(const std::string& from, const std::string& to) {
  return link(from.c_str(), to.c_str()) == 0;
}

// Moves the work file to a name that must stay free: never over a file that appeared meanwhile.
// The caller holds the name's lock and has found it free in every spelling.
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (RenameExclusive(from, to)) return kOk;
  if (errno == EEXIST) return kAccessDenied;
  if (!Unsupported(errno)) return internal::ErrorFromErrno(errno, true);
  // A file system without the no-replace rename: a hard link fails on an existing name too.
  if (LinkExclusive(from, to)) {
    unlink(from.c_str());
    return kOk;
  }
  if (errno == EEXIST) return kAccessDenied;
  if (errno != EPERM && !Unsupported(errno)) return internal::ErrorFromErrno(errno, true);
  // Nor hard links (FAT, SMB): the name is looked at once more and the work file renamed to it.
  // Readers that honour the lock still see no file or the whole new one; only a writer that
  // ignores the lock and makes the name in the moment between could have its file replaced.
  struct stat info;
  if (lstat(to.c_str(), &info) == 0 || errno != ENOENT) return kAccessDenied;
  if (rename(from.c_str(), to.c_str()) != 0) return internal::ErrorFromErrno(errno, true);
  return kOk;
}

}  // namespace

TextWriter::~TextWriter() {
  GiveUp();
}

void AbandonOpenWriters() {
  while (!OpenWriters().empty()) OpenWriters().back()->GiveUp();
}

int TextWriter::Create(std::string_view dos_name) {
  return Open(dos_name, Mode::kReplace);
}

int TextWriter::CreateNew(std::string_view dos_name) {
  return Open(dos_name, Mode::kCreateNew);
}

int TextWriter::Append(std::string_view dos_name) {
  return Open(dos_name, Mode::kAppend);
}

int TextWriter::Open(std::string_view dos_name, Mode mode) {
  GiveUp();
  error_ = kOk;
  written_ = 0;
  mode_ = mode;
  Resolved target = internal::Resolve(dos_name);
  internal::NotifyOpen(dos_name, target.path);
  if (int error = CheckReplaceable(target); error != kOk) return error;
  // A link followed is kept: the file written is the one it names, its work file beside it.
  target_ = target.file;
  folder_ = target.file_parent;
  if (mode == Mode::kAppend) {
    if (!target.exists) return kFileNotFound;
    if (int error = OpenStream(target_, O_RDWR, "r+b", true, &file_); error != kOk) return error;
    const int fd = fileno(file_);
    // New text starts at the first end-of-file byte near the end, and on a line of its own.
    // Until the old end is known nothing can be put back, and nothing has been written.
    struct stat info;
    const off_t window = fstat(fd, &info) != 0 ? -1 : std::min(info.st_size, kEndOfFileWindow);
    // A file of more than one name in a folder that others may write may be a hard link someone
    // made there to a file elsewhere: an append would write that file.
    if (window >= 0 && info.st_nlink > 1 && internal::OthersMayWrite(folder_)) {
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
  if (mode == Mode::kCreateNew && (target.exists || !AbsentInEverySpelling(target_)))
    return kAccessDenied;
  if (platform::HoldsLockOf(target.path)) ClearAbandonedWorkFiles(folder_, LastComponent(target_));
  replaces_ = target.exists;
  replaced_ = target.info;
  int fd = -1;
  if (int error = CreateWorkFile(target_, &work_, &fd); error != kOk) return error;
  platform::NoteWorkFile(work_);
  file_ = fdopen(fd, "wb");
  if (file_ == nullptr) {
    const int error = internal::ErrorFromErrno(errno, true);
    close(fd);
    unlink(work_.c_str());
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
    unlink(work_.c_str());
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
  const int fd = fileno(file_);
  if (mode_ == Mode::kAppend) {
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
  }
  if (std::fflush(file_) != 0) return Fail(kDiskWriteError);
  if (mode_ == Mode::kAppend) {
    // A text shorter than the bytes it replaced after the end-of-file byte leaves them to cut.
    const off_t end = ftello(file_);
    if (end < 0) return Fail(kDiskWriteError);
    if (end < old_size_ && ftruncate(fd, end) != 0) return Fail(kDiskWriteError);
  }
  // The new file gets the old one's owner, group and mode (a new one's mode) before its data
  // goes to disk, so that the rename puts it in place whole, as it is to stay.
  if (mode_ != Mode::kAppend) {
    if (int error = GiveFinalAttributes(fd, replaces_ ? &replaced_ : nullptr); error != kOk)
      return Fail(error);
  }
  if (!FlushFile(fd)) return Fail(kDiskWriteError);
  // Closed through a second descriptor, so that a failing close can still be undone.
  const int spare = dup(fd);
  if (spare < 0) return Fail(kDiskWriteError);
  const bool closed = std::fclose(file_) == 0;
  file_ = fdopen(spare, mode_ == Mode::kAppend ? "r+b" : "wb");
  if (file_ == nullptr) {
    close(spare);
    if (mode_ != Mode::kAppend) {
      unlink(work_.c_str());
      platform::ForgetWorkFile(work_);
    }
    Forget(this);
    ForgetHeld();
    return kDiskWriteError;
  }
  if (!closed) return Fail(kDiskWriteError);
  if (mode_ != Mode::kAppend) {
    if (int error = CheckLocksStillOurs(); error != kOk) return Fail(error);
    if (int error = PutInPlace(); error != kOk) return Fail(error);
    platform::ForgetWorkFile(work_);
  }
  Forget(this);
  ForgetHeld();
  std::fclose(file_);  // the data is on disk and in place; this only frees the descriptor
  file_ = nullptr;
  if (mode_ != Mode::kAppend) return FlushFolder(folder_);
  return kOk;
}

// The append is done or given up: a stop from outside leaves the file as it is now.
void TextWriter::ForgetHeld() {
  platform::ForgetAppend(held_append_);
  held_append_ = -1;
}

// Renames the work file over the name, or to the name that must still be free.
int TextWriter::PutInPlace() {
  if (mode_ == Mode::kCreateNew) {
    if (!AbsentInEverySpelling(target_)) return kAccessDenied;
    return RenameNoReplace(work_, target_);
  }
  if (rename(work_.c_str(), target_.c_str()) != 0) return internal::ErrorFromErrno(errno, true);
  return kOk;
}

// ---- RecordReader ----

RecordReader::~RecordReader() {
  Close();
}

int RecordReader::Open(std::string_view dos_name, std::size_t record_size) {
  Close();
  Resolved target = internal::Resolve(dos_name);
  internal::NotifyOpen(dos_name, target.path);
  if (int error = CheckReadable(target); error != kOk) return error;
  if (int error = OpenStream(target.file, O_RDONLY, "rb", false, &file_); error != kOk)
    return error;
  struct stat info;
  if (fstat(fileno(file_), &info) != 0) {
    Close();
    return kAccessDenied;
  }
  record_size_ = record_size;
  size_ = static_cast<std::uint64_t>(info.st_size);
  position_ = 0;
  return kOk;
}

bool RecordReader::AtEnd() {
  return file_ == nullptr || position_ >= size_;
}

int RecordReader::Read(std::span<std::uint8_t> record) {
  if (file_ == nullptr) return kReadPastEnd;
  const std::size_t wanted = std::min(record.size(), record_size_);
  std::size_t got = std::fread(record.data(), 1, wanted, file_);
  // Bytes of the record beyond what the caller's buffer holds are skipped.
  for (std::size_t extra = wanted; extra < record_size_ && got == extra; ++extra) {
    if (getc_unlocked(file_) == EOF) break;
    ++got;
  }
  position_ += got;
  if (got < record_size_) {
    std::fill(record.begin() + static_cast<std::ptrdiff_t>(std::min(got, wanted)), record.end(),
              std::uint8_t{0});
    return kReadPastEnd;
  }
  return kOk;
}

int RecordReader::ReadRecords(std::span<std::uint8_t> block, std::size_t& records) {
  records = 0;
  if (AtEnd()) return kOk;
  const std::size_t room = record_size_ == 0 ? 0 : block.size() / record_size_;
  if (room == 0) return kReadPastEnd;
  // Up to the end as the file was at its opening; a piece past a last whole record is asked
  // for too, so that it shows as the short read it is.
  const std::uint64_t left = (size_ - position_ + record_size_ - 1) / record_size_;
  const std::size_t wanted =
      static_cast<std::size_t>(std::min<std::uint64_t>(room, left)) * record_size_;
  // A short count is the file ending early or a failed read: both are an error, never the end.
  const std::size_t got = std::fread(block.data(), 1, wanted, file_);
  position_ += got;
  records = got / record_size_;
  return got == wanted ? kOk : kReadPastEnd;
}

int RecordReader::Close() {
  if (file_ == nullptr) return kOk;
  int result = std::fclose(file_) == 0 ? kOk : kAccessDenied;
  file_ = nullptr;
  position_ = 0;
  size_ = 0;
  return result;
}

}  // namespace platform::dos
