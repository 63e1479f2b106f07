// A text file read line by line, a buffer at a time: a line ends at CR (an LF right after it goes
// with it) or at a lone LF, byte 26 ends the file, and a long line is cut or read in pieces.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/dos_files_internal.h"
#include "platform/dos/dos_internal.h"

namespace platform::dos {

namespace {

using internal::CheckReadable;
using internal::kBufferSize;
using internal::kEndOfFileByte;
using internal::OpenStream;
using internal::Resolved;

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

TextReader::~TextReader() {
  Close();
}

int TextReader::Open(std::string_view dos_name) {
  return OpenChecked(dos_name, false);
}

int TextReader::OpenTrusted(std::string_view dos_name) {
  return OpenChecked(dos_name, true);
}

int TextReader::OpenChecked(std::string_view dos_name, bool trusted) {
  Close();
  error_ = kOk;
  Resolved target = internal::Resolve(dos_name);
  internal::NotifyOpen(dos_name, target.path);
  if (int error = CheckReadable(target); error != kOk) return error;
  if (trusted) {
    if (int error = internal::TrustConfiguration(target); error != kOk) return error;
  }
  if (!buffer_) buffer_ = std::make_unique<char[]>(kBufferSize);
  if (int error = OpenStream(target.file_folder, target.file_name, target.file, O_RDONLY, "rb",
                             false, &file_);
      error != kOk)
    return error;
  // The file judged is the file read: one put in its place since is not.
  struct stat opened;
  if (trusted && (fstat(fileno(file_), &opened) != 0 || opened.st_dev != target.info.st_dev ||
                  opened.st_ino != target.info.st_ino)) {
    internal::NoteRefusal(target.file +
                          " was replaced by another account meanwhile; it is not "
                          "trusted to direct this run.");
    Close();
    return kAccessDenied;
  }
  return kOk;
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

}  // namespace platform::dos
