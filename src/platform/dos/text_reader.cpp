// A text file read line by line, a buffer at a time: a line ends at CR (an LF right after it goes
// with it) or at a lone LF, byte 26 ends the file, and a long line is cut or read in pieces.
#include <fcntl.h>
#include <sys/stat.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstddef>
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

// The CRs, LFs and bytes 26 among the 64 bytes from `p` on, a bit for each byte; or, asked for
// the marks, the CRs, LFs and the bytes that are the mark.
struct EndBits {
  std::uint64_t crs = 0;
  std::uint64_t lfs = 0;
  std::uint64_t eofs = 0;
  std::uint64_t marks = 0;
};
#if defined(__SSE2__)
template <bool kWithMarks>
EndBits EndBitsOf(const char* p, char mark) {
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i other = _mm_set1_epi8(kWithMarks ? mark : kEndOfFileByte);
  EndBits bits;
  for (int i = 0; i < 4; ++i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const auto mask = [&](__m128i of) {
      return std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, of)))}
             << (16 * i);
    };
    bits.crs |= mask(cr);
    bits.lfs |= mask(lf);
    (kWithMarks ? bits.marks : bits.eofs) |= mask(other);
  }
  return bits;
}
#else
template <bool kWithMarks>
EndBits EndBitsOf(const char* p, char mark) {
  const char other = kWithMarks ? mark : kEndOfFileByte;
  EndBits bits;
  for (int i = 0; i < 64; ++i) {
    bits.crs |= std::uint64_t{p[i] == '\r'} << i;
    bits.lfs |= std::uint64_t{p[i] == '\n'} << i;
    (kWithMarks ? bits.marks : bits.eofs) |= std::uint64_t{p[i] == other} << i;
  }
  return bits;
}
#endif
EndBits EndBitsAt(const char* p) {
  return EndBitsOf<false>(p, 0);
}
EndBits MarkedEndBitsAt(const char* p, char mark) {
  return EndBitsOf<true>(p, mark);
}

// The line ends of a buffer's bytes, found 64 bytes at a time and kept as bits: a CR, a lone
// LF (not one right after a CR) and a byte 26 each end a line. The many short lines of a block
// then cost a few steps on its bits each. The buffer's storage must reach to a whole 64 bytes
// past its last byte.
class LineEnds {
 public:
  static constexpr std::size_t kBlock = 64;

  LineEnds(const char* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
  // Looks at the line ends from `from` on, which must lie in the buffer.
  void Seek(std::size_t from) {
    const std::size_t block = from & ~(kBlock - 1);
    if (block != block_) Load(block);
    ends_ &= ~std::uint64_t{0} << (from - block);
  }
  // The next line end, if it lies before `to`; else `to`.
  std::size_t Next(std::size_t to) {
    while (ends_ == 0) {
      if (block_ + kBlock >= to) return to;
      Load(block_ + kBlock);
    }
    return std::min(block_ + static_cast<std::size_t>(__builtin_ctzll(ends_)), to);
  }
  // Goes past the line end that Next gave.
  void Pass() { ends_ &= ends_ - 1; }
  // Whether the line end `at` that Next gave is a CR with an LF right after it.
  bool TakesLf(std::size_t at) const { return ((cr_lf_ >> (at - block_)) & 1) != 0; }

 private:
  void Load(std::size_t block) {
    block_ = block;
    const char* const p = bytes_ + block;
    const EndBits bits = EndBitsAt(p);
    // A CR just before the block takes the LF of its first byte.
    const std::uint64_t cr_before = block > 0 && p[-1] == '\r' ? 1 : 0;
    ends_ = bits.crs | bits.eofs | (bits.lfs & ~((bits.crs << 1) | cr_before));
    cr_lf_ = bits.crs & (bits.lfs >> 1);
    const std::size_t left = size_ - block;
    if (left < kBlock) {
      // The bytes past the buffer's last are none of its.
      const std::uint64_t in_buffer = (std::uint64_t{1} << left) - 1;
      ends_ &= in_buffer;
      cr_lf_ &= in_buffer >> 1;
    } else if (left > kBlock && p[kBlock - 1] == '\r' && p[kBlock] == '\n') {
      cr_lf_ |= std::uint64_t{1} << (kBlock - 1);
    }
  }

  const char* bytes_;
  std::size_t size_;
  std::size_t block_ = static_cast<std::size_t>(-1);
  std::uint64_t ends_ = 0;   // the line ends of the block, those passed cleared
  std::uint64_t cr_lf_ = 0;  // the CRs of the block with an LF right after them
};

static_assert(kBufferSize % LineEnds::kBlock == 0);

constexpr std::size_t kBlock = LineEnds::kBlock;

// Whether any bit of `words`, read as one row of bits, is set from `from` up to `to`.
bool AnyBitIn(const std::uint64_t* words, std::size_t from, std::size_t to) {
  while (from < to) {
    const std::size_t bit = from % kBlock;
    const std::size_t span = std::min(kBlock - bit, to - from);
    std::uint64_t word = words[from / kBlock] >> bit;
    if (span < kBlock) word &= (std::uint64_t{1} << span) - 1;
    if (word != 0) return true;
    from += span;
  }
  return false;
}

// The last set bit of `words` (read as one row of bits) from `from` up to `to`, or `to` when
// there is none.
std::size_t LastBitIn(const std::uint64_t* words, std::size_t from, std::size_t to) {
  for (std::size_t stop = to; stop > from;) {
    const std::size_t block = (stop - 1) / kBlock;
    const std::size_t low = std::max(block * kBlock, from);
    std::uint64_t word = words[block] >> (low - block * kBlock);
    const std::size_t span = stop - low;
    if (span < kBlock) word &= (std::uint64_t{1} << span) - 1;
    if (word != 0) return low + kBlock - 1 - static_cast<std::size_t>(__builtin_clzll(word));
    stop = low;
  }
  return to;
}

bool IsOneOf(std::size_t length, std::span<const std::size_t> lengths) {
  for (const std::size_t one : lengths) {
    if (length == one) return true;
  }
  return false;
}

}  // namespace

// The bits of the buffer last scanned, and what carries over from one buffer to the next.
struct TextReader::Scan {
  static constexpr std::size_t kBlocks = kBufferSize / kBlock;

  // Blocks of no line start before the buffer's, as far back as a scanned line reaches.
  static constexpr std::size_t kBefore = TextReader::kLongestScannedLine / kBlock + 1;

  // The blocks of the buffer, and for each, its bytes that begin a line (from kBefore on).
  std::array<LineBits, kBlocks> blocks;
  std::array<std::uint64_t, kBefore + kBlocks> starts_and_before{};
  std::uint64_t* starts() { return starts_and_before.data() + kBefore; }
  const std::uint64_t* starts() const { return starts_and_before.data() + kBefore; }
  std::size_t count = 0;
  // The length before the buffer of the line that its first line end closes, 0 when that line
  // begins in it.
  std::size_t open_before = 0;

  // Carried from one buffer to the next: the last byte read was a CR; it closed a line end (a
  // line begins with the next byte, unless that is the LF of a CR LF), as the file's start does;
  // the line open at the end is marked; its length so far (more than the longest scanned line
  // counts as one more), 0 when none is open.
  std::uint64_t cr_before = 0;
  std::uint64_t closed_before = 1;
  std::uint64_t marked_open = 0;
  std::size_t open = 0;
  // The file has ended, at a byte 26 or at its last byte.
  bool ended = false;

  void Restart() {
    count = 0;
    open_before = 0;
    cr_before = 0;
    closed_before = 1;
    marked_open = 0;
    open = 0;
    ended = false;
  }
  // The line ends of block `b` whose line is `length` long and begins in the buffer.
  std::uint64_t EndsOfLength(std::size_t b, std::uint64_t ends, std::size_t length) const {
    const std::size_t whole = length / kBlock;
    const std::size_t part = length % kBlock;
    // The line starts `length` bytes before each byte of the block (two shifts, for a part of
    // 0 too).
    const std::uint64_t* const at =
        starts() + static_cast<std::ptrdiff_t>(b) - static_cast<std::ptrdiff_t>(whole);
    const std::uint64_t back = at[0] << part | (at[-1] >> 1) >> (kBlock - 1 - part);
    std::uint64_t sized = 0;
    for (std::uint64_t candidates = ends & back; candidates != 0; candidates &= candidates - 1) {
      const auto bit = static_cast<std::size_t>(__builtin_ctzll(candidates));
      const std::size_t end = b * kBlock + bit;
      // The line is that long when no other line begins after that start, up to its end.
      if (!AnyBitIn(starts(), end + 1 - length, end + 1)) sized |= std::uint64_t{1} << bit;
    }
    return sized;
  }
};

std::span<const LineBits> TextReader::ScanLines(char mark, std::span<const std::size_t> lengths) {
  if (file_ == nullptr || error_ != kOk) return {};
  if (!scan_) scan_ = std::make_unique<Scan>();
  Scan& scan = *scan_;
  if (scan.ended) return {};
  // The last bytes read stay before the buffer, for a line that they begin.
  std::memmove(buffer_ - kLongestScannedLine, buffer_ + end_ - kLongestScannedLine,
               kLongestScannedLine);
  next_ = end_;
  scan.open_before = scan.open;
  if (!Fill()) {
    if (read_failed_) {
      error_ = kReadPastEnd;
      return {};
    }
    scan.ended = true;
    if (scan.open == 0) return {};
    // A last line without a line end ends at the end of the file.
    scan.count = 1;
    scan.starts()[0] = 0;
    scan.blocks[0] = LineBits{1, scan.marked_open, IsOneOf(scan.open, lengths) ? 1u : 0u};
    return {scan.blocks.data(), 1};
  }
  const char* const bytes = buffer_;
  // The first byte 26 ends the file: the bytes before it are the buffer's, and the block that
  // holds it is the last.
  const auto* const eof = static_cast<const char*>(std::memchr(bytes, kEndOfFileByte, end_));
  const std::size_t size = eof != nullptr ? static_cast<std::size_t>(eof - bytes) : end_;
  if (eof != nullptr) scan.ended = true;
  const std::size_t count = (size + (eof != nullptr ? 1 : 0) + kBlock - 1) / kBlock;
  std::uint64_t cr_in = scan.cr_before;
  std::uint64_t closed_in = scan.closed_before;
  std::uint64_t borrow = scan.marked_open;
  for (std::size_t b = 0; b < count; ++b) {
    EndBits bits = MarkedEndBitsAt(bytes + b * kBlock, mark);
    const bool last = b + 1 == count;
    const std::size_t left = size - b * kBlock;
    if (last && left < kBlock) {
      // The bytes past the buffer's last are none of its.
      const std::uint64_t in_buffer = (std::uint64_t{1} << left) - 1;
      bits.crs &= in_buffer;
      bits.lfs &= in_buffer;
      bits.marks &= in_buffer;
    }
    // An LF right after a CR goes with it: it ends no line, and the next line begins after it.
    const std::uint64_t lf_after_cr = bits.lfs & ((bits.crs << 1) | cr_in);
    const std::uint64_t closing = bits.crs | bits.lfs;
    const std::uint64_t starts = ((closing << 1) | closed_in) & ~lf_after_cr;
    std::uint64_t ends = bits.crs | (bits.lfs & ~lf_after_cr);
    cr_in = bits.crs >> 63;
    closed_in = closing >> 63;
    // A byte 26 ends the line before it, unless that line is empty.
    if (last && eof != nullptr) ends |= (std::uint64_t{1} << left) & ~starts;
    // Each marked line's start, taken from the line ends, borrows from its own end (the next
    // at or above it): the difference lacks exactly the marked lines' ends. A marked line still
    // open borrows from the first end of a later block.
    const std::uint64_t marked_starts = starts & (ends | bits.marks);
    const std::uint64_t less = ends - marked_starts;
    const std::uint64_t difference = less - borrow;
    borrow = ends < marked_starts || less < borrow ? 1 : 0;
    scan.starts()[b] = starts;
    LineBits& out = scan.blocks[b];
    out.ends = ends;
    out.marked = ends & ~difference;
    out.sized = 0;
  }
  // The sized lines, a length at a time: those begun in the buffer, then the one that the
  // buffer's first line end closes, begun before it.
  for (const std::size_t length : lengths) {
    for (std::size_t b = 0; b < count; ++b)
      scan.blocks[b].sized |= scan.EndsOfLength(b, scan.blocks[b].ends, length);
  }
  for (std::size_t b = 0; scan.open_before > 0 && b < count; ++b) {
    if (const std::uint64_t ends = scan.blocks[b].ends; ends != 0) {
      const auto first = static_cast<std::size_t>(__builtin_ctzll(ends));
      if (IsOneOf(scan.open_before + b * kBlock + first, lengths))
        scan.blocks[b].sized |= std::uint64_t{1} << first;
      break;
    }
  }
  scan.count = count;
  if (!scan.ended) {
    scan.cr_before = bytes[size - 1] == '\r' ? 1 : 0;
    scan.closed_before = bytes[size - 1] == '\r' || bytes[size - 1] == '\n' ? 1 : 0;
    scan.marked_open = borrow;
    // The line still open at the buffer's end begins after its last line end, if at all.
    const std::size_t last_start = LastBitIn(scan.starts(), 0, size);
    std::size_t last_end = size;
    for (std::size_t b = count; b > 0 && last_end == size; --b) {
      const std::uint64_t ends = scan.blocks[b - 1].ends;
      if (ends != 0)
        last_end = (b - 1) * kBlock + kBlock - 1 - static_cast<std::size_t>(__builtin_clzll(ends));
    }
    if (last_start != size && (last_end == size || last_start > last_end))
      scan.open = size - last_start;
    else if (last_start == size && last_end == size && scan.open > 0)
      scan.open += size;
    else
      scan.open = 0;
    scan.open = std::min(scan.open, kLongestScannedLine + 1);
  }
  next_ = end_;
  return {scan.blocks.data(), count};
}

std::string_view TextReader::ScannedLine(std::size_t block, int bit) const {
  if (!scan_ || block >= scan_->count) return {};
  const std::size_t end = block * kBlock + static_cast<std::size_t>(bit);
  // The line begins at the last line start up to its end, or before the buffer.
  const std::size_t from = end > kLongestScannedLine ? end - kLongestScannedLine : 0;
  const std::size_t start = LastBitIn(scan_->starts(), from, end + 1);
  if (start <= end) return {buffer_ + start, end - start};
  if (from > 0 || scan_->open_before + end > kLongestScannedLine) return {};
  return {buffer_ - scan_->open_before, scan_->open_before + end};
}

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
  // A read of the stream's whole buffer size goes straight into ours.
  const std::size_t got = std::fread(buffer_, 1, kBufferSize, file_);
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
  if (file_ == nullptr) return kOk;
  int result = std::fclose(file_) == 0 ? kOk : kAccessDenied;
  file_ = nullptr;
  return result;
}

}  // namespace platform::dos
