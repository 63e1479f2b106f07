// The line ends of a text file's bytes found 64 bytes at a time and kept as bits, which
// TextReader's line reads and its scan of a file's lines share.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/dos/dos.h"
#include "platform/dos/dos_files_internal.h"

namespace platform::dos::internal {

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
inline EndBits EndBitsAt(const char* p) {
  return EndBitsOf<false>(p, 0);
}
inline EndBits MarkedEndBitsAt(const char* p, char mark) {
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

inline constexpr std::size_t kLineBlock = LineEnds::kBlock;

// Whether any bit of `words`, read as one row of bits, is set from `from` up to `to`.
inline bool AnyBitIn(const std::uint64_t* words, std::size_t from, std::size_t to) {
  while (from < to) {
    const std::size_t bit = from % kLineBlock;
    const std::size_t span = std::min(kLineBlock - bit, to - from);
    std::uint64_t word = words[from / kLineBlock] >> bit;
    if (span < kLineBlock) word &= (std::uint64_t{1} << span) - 1;
    if (word != 0) return true;
    from += span;
  }
  return false;
}

// The last set bit of `words` (read as one row of bits) from `from` up to `to`, or `to` when
// there is none.
inline std::size_t LastBitIn(const std::uint64_t* words, std::size_t from, std::size_t to) {
  for (std::size_t stop = to; stop > from;) {
    const std::size_t block = (stop - 1) / kLineBlock;
    const std::size_t low = std::max(block * kLineBlock, from);
    std::uint64_t word = words[block] >> (low - block * kLineBlock);
    const std::size_t span = stop - low;
    if (span < kLineBlock) word &= (std::uint64_t{1} << span) - 1;
    if (word != 0) return low + kLineBlock - 1 - static_cast<std::size_t>(__builtin_clzll(word));
    stop = low;
  }
  return to;
}

}  // namespace platform::dos::internal

namespace platform::dos {

// The bits of the buffer last scanned, and what carries over from one buffer to the next.
struct TextReader::Scan {
  static constexpr std::size_t kBlock = internal::kLineBlock;
  static constexpr std::size_t kBlocks = internal::kBufferSize / kBlock;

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
  // The first kLongestScannedLine bytes of a line longer than that: of the line open at the
  // buffer's end, and of the one open before it, which its first line end closes. A shorter
  // line begun before the buffer lies in the bytes kept before it.
  std::array<char, TextReader::kLongestScannedLine> open_head;
  std::array<char, TextReader::kLongestScannedLine> head_before;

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
      if (!internal::AnyBitIn(starts(), end + 1 - length, end + 1))
        sized |= std::uint64_t{1} << bit;
    }
    return sized;
  }
};

}  // namespace platform::dos
