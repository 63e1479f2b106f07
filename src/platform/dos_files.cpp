// DOS file operations on host files: presence, erase, rename, exclusive create, text files read
// by line and written with CR LF, and fixed-size records.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/dos.h"
#include "platform/dos_internal.h"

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

// The checks before a file is written, emptied or erased: not a directory, not read-only, and
// in a folder that is not read-only.
int CheckWritable(const Resolved& target) {
  if (target.error != kOk) return target.error;
  if (target.exists) {
    if (S_ISDIR(target.info.st_mode)) return kAccessDenied;
    if (!internal::HasWriteBit(target.info.st_mode)) return kAccessDenied;
  }
  return internal::CheckFolderWritable(target.parent);
}

// Opens a host file as a buffered stream; on failure returns the DOS error.
int OpenStream(const std::string& path, int flags, const char* mode, bool writing,
               std::FILE** file) {
  int fd = open(path.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) return internal::ErrorFromErrno(errno, writing);
  struct stat info;
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    close(fd);
    return kAccessDenied;
  }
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

// Another entry in the folder that differs from `name` only in letter case.
bool HasOtherSpelling(const std::string& folder, const std::string& name) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  const std::string upper = internal::UpperAscii(name);
  while (const dirent* entry = readdir(dir)) {
    std::string_view entry_name(entry->d_name);
    if (entry_name != name && internal::UpperAscii(entry_name) == upper) {
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

std::string LastComponent(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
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
  int fd = open(target.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  close(fd);
  return true;
}

int Erase(std::string_view dos_name) {
  Resolved target = internal::Resolve(dos_name);
  if (target.error != kOk) return target.error;
  if (!target.exists) return kFileNotFound;
  if (int error = CheckWritable(target); error != kOk) return error;
  if (unlink(target.path.c_str()) != 0) return internal::ErrorFromErrno(errno, false);
  return kOk;
}

int Rename(std::string_view from, std::string_view to) {
  Resolved source = internal::Resolve(from);
  if (source.error != kOk) return source.error;
  if (!source.exists) return kFileNotFound;
  if (S_ISDIR(source.info.st_mode)) return kAccessDenied;
  if (int error = internal::CheckFolderWritable(source.parent); error != kOk) return error;
  Resolved target = internal::Resolve(to);
  if (int error = CheckWritable(target); error != kOk) return error;
  if (rename(source.path.c_str(), target.path.c_str()) != 0)
    return internal::ErrorFromErrno(errno, false);
  return kOk;
}

int CreateExclusive(std::string_view dos_name, std::string* host_path) {
  Resolved target = internal::Resolve(dos_name);
  if (target.error != kOk) return target.error;
  if (target.exists) return kFileExists;
  if (int error = internal::CheckFolderWritable(target.parent); error != kOk) return error;
  int fd = open(target.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EEXIST ? kFileExists : internal::ErrorFromErrno(errno, true);
  if (close(fd) != 0) {
    unlink(target.path.c_str());
    return kDiskWriteError;
  }
  // Another process may have made the same name in another spelling at the same moment: the
  // name is then taken, and ours goes again.
  if (HasOtherSpelling(target.parent, LastComponent(target.path))) {
    unlink(target.path.c_str());
    return kFileExists;
  }
  if (host_path != nullptr) *host_path = target.path;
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
  return OpenStream(target.path, O_RDONLY, "rb", false, &file_);
}

int TextReader::Peek() {
  if (file_ == nullptr) return EOF;
  int c = getc_unlocked(file_);
  if (c == EOF) {
    if (std::ferror(file_)) error_ = kReadPastEnd;
    return EOF;
  }
  std::ungetc(c, file_);
  return c == kEndOfFileByte ? EOF : c;
}

bool TextReader::AtEnd() {
  return Peek() == EOF;
}

std::string TextReader::ReadLine(std::size_t max_length) {
  std::string line;
  if (file_ == nullptr) return line;
  for (;;) {
    int c = getc_unlocked(file_);
    if (c == EOF) {
      if (std::ferror(file_)) error_ = kReadPastEnd;
      break;
    }
    if (c == kEndOfFileByte) {
      // Stays unread, so that every later read ends here too.
      std::ungetc(c, file_);
      break;
    }
    if (c == '\n') break;
    if (c == '\r') {
      int next = getc_unlocked(file_);
      if (next != '\n' && next != EOF) std::ungetc(next, file_);
      break;
    }
    if (line.size() < max_length) line.push_back(static_cast<char>(c));
  }
  return line;
}

std::string TextReader::ReadWholeLine() {
  return ReadLine(std::string::npos);
}

int TextReader::Close() {
  if (file_ == nullptr) return kOk;
  int result = std::fclose(file_) == 0 ? kOk : kAccessDenied;
  file_ = nullptr;
  return result;
}

// ---- TextWriter ----

TextWriter::~TextWriter() {
  Close();
}

int TextWriter::Create(std::string_view dos_name) {
  Close();
  error_ = kOk;
  Resolved target = internal::Resolve(dos_name);
  internal::NotifyOpen(dos_name, target.path);
  if (int error = CheckWritable(target); error != kOk) return error;
  return OpenStream(target.path, O_WRONLY | O_CREAT | O_TRUNC, "wb", true, &file_);
}

int TextWriter::Append(std::string_view dos_name) {
  Close();
  error_ = kOk;
  Resolved target = internal::Resolve(dos_name);
  internal::NotifyOpen(dos_name, target.path);
  if (target.error != kOk) return target.error;
  if (!target.exists) return kFileNotFound;
  if (int error = CheckWritable(target); error != kOk) return error;
  if (int error = OpenStream(target.path, O_RDWR, "r+b", true, &file_); error != kOk) return error;
  const int fd = fileno(file_);
  // Cut at the first end-of-file byte near the end, then make sure new lines start on a line
  // of their own.
  struct stat info;
  if (fstat(fd, &info) != 0) {
    Close();
    return kAccessDenied;
  }
  off_t size = info.st_size;
  const off_t window = std::min(size, kEndOfFileWindow);
  char tail[kEndOfFileWindow];
  if (window > 0 && pread(fd, tail, static_cast<std::size_t>(window), size - window) != window) {
    Close();
    return kReadPastEnd;
  }
  off_t kept = window;
  for (off_t i = 0; i < window; ++i) {
    if (tail[i] == kEndOfFileByte) {
      kept = i;
      break;
    }
  }
  if (kept < window) {
    size = size - window + kept;
    if (ftruncate(fd, size) != 0) {
      Close();
      return kDiskWriteError;
    }
  }
  if (std::fseek(file_, 0, SEEK_END) != 0) {
    Close();
    return kAccessDenied;
  }
  if (size > 0) {
    char last = kept > 0 ? tail[kept - 1] : 0;
    if (kept == 0 && pread(fd, &last, 1, size - 1) != 1) {
      Close();
      return kReadPastEnd;
    }
    if (last != '\r' && last != '\n') return Write("\r\n");
  }
  return kOk;
}

int TextWriter::Write(std::string_view text) {
  if (file_ == nullptr) return kDiskWriteError;
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) error_ = kDiskWriteError;
  return error_;
}

int TextWriter::WriteLine(std::string_view text) {
  if (int error = Write(text); error != kOk) return error;
  return Write("\r\n");
}

int TextWriter::Close() {
  if (file_ == nullptr) return kOk;
  int result = error_;
  if (std::fflush(file_) != 0) result = kDiskWriteError;
  if (fsync(fileno(file_)) != 0 && errno != EINVAL && errno != EROFS) result = kDiskWriteError;
  if (std::fclose(file_) != 0) result = kDiskWriteError;
  file_ = nullptr;
  error_ = kOk;
  return result;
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
  if (int error = OpenStream(target.path, O_RDONLY, "rb", false, &file_); error != kOk)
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
