// A text file's lines scanned a buffer at a time into bits: the line ends, the lines marked and
// those of the lengths asked for, with the text of those lines on request.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>

#include "platform/dos/dos.h"
#include "platform/dos/dos_files_internal.h"
#include "platform/dos/line_bits_internal.h"

namespace platform::dos {

namespace {

using internal::EndBits;
using internal::kBufferSize;
using internal::kEndOfFileByte;
using internal::LastBitIn;
using internal::MarkedEndBitsAt;

constexpr std::size_t kBlock = internal::kLineBlock;

bool IsOneOf(std::size_t length, std::span<const std::size_t> lengths) {
  for (const std::size_t one : lengths) {
    if (length == one) return true;
  }
  return false;
}

}  // namespace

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
  if (scan.open > kLongestScannedLine) scan.head_before = scan.open_head;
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
  // The bits of block `b` from its bytes' bits; `eof_bit` is the byte 26 that ends the file in
  // it, if any.
  const auto take_block = [&](std::size_t b, const EndBits& bits, std::uint64_t eof_bit) {
    // An LF right after a CR goes with it: it ends no line, and the next line begins after it.
    const std::uint64_t lf_after_cr = bits.lfs & ((bits.crs << 1) | cr_in);
    const std::uint64_t closing = bits.crs | bits.lfs;
    const std::uint64_t starts = ((closing << 1) | closed_in) & ~lf_after_cr;
    // A byte 26 ends the line before it, unless that line is empty.
    const std::uint64_t ends = bits.crs | (bits.lfs & ~lf_after_cr) | (eof_bit & ~starts);
    cr_in = bits.crs >> 63;
    closed_in = closing >> 63;
    // Each marked line's start, taken from the line ends, borrows from its own end (the next
    // at or above it): the difference lacks exactly the marked lines' ends. A marked line still
    // open borrows from the first end of a later block.
    const std::uint64_t marked_starts = starts & (ends | bits.marks);
    std::uint64_t less = 0;
    std::uint64_t difference = 0;
    const bool under = __builtin_sub_overflow(ends, marked_starts, &less);
    borrow = (__builtin_sub_overflow(less, borrow, &difference) || under) ? 1 : 0;
    scan.starts()[b] = starts;
    scan.blocks[b] = LineBits{ends, ends & ~difference, 0};
  };
  // The blocks wholly in the buffer before the one of a byte 26, then the last one, in part.
  const std::size_t whole = size / kBlock;
  for (std::size_t b = 0; b < whole; ++b)
    take_block(b, MarkedEndBitsAt(bytes + b * kBlock, mark), 0);
  if (count > whole) {
    EndBits bits = MarkedEndBitsAt(bytes + whole * kBlock, mark);
    // The bytes past the buffer's last are none of its.
    const std::size_t left = size - whole * kBlock;
    const std::uint64_t in_buffer = (std::uint64_t{1} << left) - 1;
    bits.crs &= in_buffer;
    bits.lfs &= in_buffer;
    bits.marks &= in_buffer;
    take_block(whole, bits, eof != nullptr ? std::uint64_t{1} << left : 0);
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
    // Where the open line's head lies, when it is to be kept now.
    const char* head_from = nullptr;
    if (last_start != size && (last_end == size || last_start > last_end)) {
      scan.open = size - last_start;
      head_from = bytes + last_start;
    } else if (last_start == size && last_end == size && scan.open > 0) {
      // Begun before the buffer: its head lies in the bytes kept before it, unless it is long
      // enough to have been kept already.
      if (scan.open <= kLongestScannedLine) head_from = bytes - scan.open;
      scan.open += size;
    } else {
      scan.open = 0;
    }
    if (scan.open > kLongestScannedLine && head_from != nullptr)
      std::memcpy(scan.open_head.data(), head_from, kLongestScannedLine);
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

std::string_view TextReader::ScannedLineHead(std::size_t block, int bit) const {
  if (!scan_ || block >= scan_->count) return {};
  const std::size_t end = block * kBlock + static_cast<std::size_t>(bit);
  // The line begins at the last line start up to its end, most often in its end's block or
  // the one before (the words before the first block's are empty), or before the buffer.
  const std::uint64_t* const starts = scan_->starts() + block;
  const std::uint64_t here = starts[0] & ((std::uint64_t{2} << bit) - 1);
  std::size_t start = 0;
  if (here != 0)
    start = block * kBlock + kBlock - 1 - static_cast<std::size_t>(__builtin_clzll(here));
  else if (starts[-1] != 0)
    start = block * kBlock - 1 - static_cast<std::size_t>(__builtin_clzll(starts[-1]));
  else
    start = LastBitIn(scan_->starts(), 0, end + 1);
  if (start <= end) return {buffer_ + start, std::min(end - start, kLongestScannedLine)};
  if (scan_->open_before > kLongestScannedLine)
    return {scan_->head_before.data(), kLongestScannedLine};
  return {buffer_ - scan_->open_before, std::min(scan_->open_before + end, kLongestScannedLine)};
}

}  // namespace platform::dos
