// A file of fixed-size records, read in order one record or a block of records at a time; a
// short piece at the end is an error, never the end.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <span>

#include "platform/dos/dos.h"
#include "platform/dos/dos_files_internal.h"
#include "platform/dos/dos_internal.h"

namespace platform::dos {

namespace {

using internal::CheckReadable;
using internal::OpenStream;
using internal::Resolved;

}  // namespace

RecordReader::~RecordReader() {
  Close();
}

int RecordReader::Open(std::string_view dos_name, std::size_t record_size) {
  Close();
  Resolved target = internal::Resolve(dos_name);
  internal::NotifyOpen(dos_name, target.path);
  if (int error = CheckReadable(target); error != kOk) return error;
  if (int error = OpenStream(target.file_folder, target.file_name, target.file, O_RDONLY, "rb",
                             false, &file_);
      error != kOk)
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
