// A text file read line by line, a buffer at a time: a line ends at CR (an LF right after it goes
// with it) or at a lone LF, byte 26 ends the file, and a long line is cut or read in pieces.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/dos_files_internal.h"
#include "platform/dos/dos_internal.h"
#include "platform/dos/line_bits_internal.h"
#include "platform/dos/read_ahead.h"

namespace platform::dos {

namespace {

using internal::CheckReadable;
using internal::kBufferSize;
using internal::kEndOfFileByte;
using internal::LineEnds;
using internal::OpenStream;
using internal::Resolved;

// The bytes that end a line: CR, LF and byte 26.
bool EndsLine(char c) {
  return c == '\r' || c == '\n' || c == kEndOfFileByte;
}

// The first byte from `p` on that ends a line, or `end`.
#if defined(__SSE2__)
// Sixteen bytes at a time, each held against the three bytes that end a line.
const char* FindLineEnd(const char* p, const char* end) {
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i eof = _mm_set1_epi8(kEndOfFileByte);
  for (; end - p >= 16; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i ends =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)),
                     _mm_cmpeq_epi8(bytes, eof));
    const int mask = _mm_movemask_epi8(ends);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
  for (; p != end; ++p) {
    if (EndsLine(*p)) return p;
  }
  return end;
}
#else
// Eight bytes at a time are passed over when none of them is below 27, as text nearly always
// is.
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
#endif

}  // namespace

TextReader::TextReader() = default;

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
  if (!storage_) {
    storage_ = std::make_unique<char[]>(TextReader::kLongestScannedLine + kBufferSize);
    buffer_ = storage_.get() + TextReader::kLongestScannedLine;
  }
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
  std::size_t got = 0;
  if (ahead_) {
    const internal::ReadAhead::Taken taken = ahead_->Take(storage_);
    buffer_ = storage_.get() + kLongestScannedLine;
    got = taken.size;
    if (taken.failed) read_failed_ = true;
  } else {
    // A read of the stream's whole buffer size goes straight into ours.
    got = std::fread(buffer_, 1, kBufferSize, file_);
    if (got < kBufferSize && std::ferror(file_)) read_failed_ = true;
    if (got == kBufferSize && ++own_full_reads_ == kOwnReadsBeforeAhead) StartReadingAhead();
  }
  next_ = 0;
  end_ = got;
  return got > 0;
}

void TextReader::StartReadingAhead() {
  // The thread reads the descriptor from where the stream stands, which holds no byte unread:
  // its reads of whole buffers go straight to the file. A file that cannot seek (a pipe) is
  // read by the reader alone.
  const int fd = fileno(file_);
  const off_t position = lseek(fd, 0, SEEK_CUR);
  if (position < 0 || position != ftello(file_)) return;
  ahead_ = internal::ReadAhead::Start(fd, kBufferSize, kLongestScannedLine);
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
    const char* const start = buffer_ + next_;
    const char* const end = buffer_ + end_;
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

std::size_t TextReader::ReadLines(std::span<TextLine> lines, std::size_t max_length,
                                  bool in_pieces) {
  if (file_ == nullptr || error_ != kOk || lines.empty()) return 0;
  std::size_t count = 0;
  LineEnds ends(buffer_, end_);
  while (count < lines.size()) {
    if (next_ == end_) {
      // A new buffer would take the place of the lines given so far: they go first.
      if (count > 0) break;
      if (!Fill()) {
        if (read_failed_) {
          error_ = kReadPastEnd;
          return 0;
        }
        // The end of the file ends a line begun in pieces.
        if (within_line_) lines[count++] = TextLine{};
        within_line_ = false;
        break;
      }
      ends = LineEnds(buffer_, end_);
    }
    const char* const bytes = buffer_;
    // The lines and pieces that lie in the buffer with their ends (and the byte after a CR,
    // which may be its LF), as far as they go.
    ends.Seek(next_);
    if (!in_pieces) {
      // Lines cut to their length, the common case: nothing to look at but their ends. One at
      // the buffer's last byte, and a byte 26, are left to the steps below.
      while (count < lines.size()) {
        const std::size_t stop = ends.Next(end_);
        if (stop + 1 >= end_ || bytes[stop] == kEndOfFileByte) break;
        lines[count++] =
            TextLine{std::string_view(bytes + next_, std::min(stop - next_, max_length)), true};
        // A CR takes an LF right after it with it.
        next_ = stop + 1 + (ends.TakesLf(stop) ? 1 : 0);
        ends.Pass();
      }
    }
    while (count < lines.size()) {
      // A piece needs its line's end looked for only as far as one character past the piece.
      const std::size_t look_to =
          in_pieces && end_ - next_ > max_length ? next_ + max_length + 1 : end_;
      const std::size_t stop = ends.Next(look_to);
      if (stop == end_) break;
      const std::size_t run = stop - next_;
      if (in_pieces && run > max_length) {
        // A full piece; the rest of its line follows.
        lines[count++] = TextLine{std::string_view(bytes + next_, max_length), false};
        next_ += max_length;
        within_line_ = true;
        ends.Seek(next_);
        continue;
      }
      const char line_end = bytes[stop];
      if (line_end == kEndOfFileByte) {
        // A byte 26 stays unread, so that every later read ends there too.
        if (run > 0)
          lines[count++] =
              TextLine{std::string_view(bytes + next_, std::min(run, max_length)), true};
        within_line_ = run == 0 && within_line_;
        next_ = stop;
        break;
      }
      if (line_end == '\r' && stop + 1 == end_) break;
      lines[count++] = TextLine{std::string_view(bytes + next_, std::min(run, max_length)), true};
      within_line_ = false;
      // A CR takes an LF right after it with it.
      next_ = stop + 1 + (ends.TakesLf(stop) ? 1 : 0);
      ends.Pass();
    }
    if (count == lines.size() || next_ == end_) continue;
    if (bytes[next_] == kEndOfFileByte) {
      if (count < lines.size() && within_line_) lines[count++] = TextLine{};
      within_line_ = false;
      break;
    }
    // The line goes on past the buffer: put together, before anything else of this call.
    if (count > 0) break;
    joined_.clear();
    const bool ended = ReadLineInto(joined_, max_length, !in_pieces);
    // A read that failed part-way leaves the line unfinished: it is not given.
    if (error_ != kOk) return 0;
    lines[count++] = TextLine{joined_, ended};
    within_line_ = !ended;
    ends = LineEnds(buffer_, end_);
  }
  return count;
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
  if (scan_) scan_->Restart();
  next_ = 0;
  end_ = 0;
  read_failed_ = false;
  within_line_ = false;
  // The thread stops before its descriptor closes.
  ahead_.reset();
  own_full_reads_ = 0;
  if (file_ == nullptr) return kOk;
  int result = std::fclose(file_) == 0 ? kOk : kAccessDenied;
  file_ = nullptr;
  return result;
}

}  // namespace platform::dos
