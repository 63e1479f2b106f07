#include "platform/pc/screen_text.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

namespace {

void PutNumber(TextOut& out, int n) {
  char digits[4];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0 && count < sizeof digits);
  while (count > 0) out.Put(std::string_view(&digits[--count], 1));
}

// What a cell looks like in the colour mode: cells with the same key need no new SGR between them.
int StyleKey(const Cell& cell, ColourMode mode) {
  if (mode == ColourMode::kNone)
    return (cell.fg >= 8 ? 1 : 0) | (cell.bg != 0 ? 2 : 0) | (cell.blink ? 4 : 0);
  return cell.fg | cell.bg << 4 | (cell.blink ? 1 << 7 : 0);
}

// The SGR sequence that sets a cell's look from the terminal's plain state.
void PutStyle(TextOut& out, const Cell& cell, ColourMode mode) {
  out.Put("\x1b[0");
  if (mode == ColourMode::kNone) {
    if (cell.fg >= 8) out.Put(";1");
    if (cell.bg != 0) out.Put(";7");
  } else {
    out.Put(";");
    if (mode == ColourMode::kSixteen) {
      PutNumber(out, (cell.fg >= 8 ? 90 : 30) + AnsiOfDos(cell.fg));
    } else {
      PutNumber(out, 30 + AnsiOfDos(cell.fg));
      if (cell.fg >= 8) out.Put(";1");
    }
    out.Put(";");
    PutNumber(out, 40 + AnsiOfDos(cell.bg));
  }
  if (cell.blink) out.Put(";5");
  out.Put("m");
}

#if defined(__SSE2__)

// The characters of a row's cells, 16 at a time: each cell's first byte, its character, taken
// from four cells a load. Returns whether every character is printable ASCII (32 to 126).
bool RowCharacters(const Cell* cells, char* line) {
  static_assert(std::endian::native == std::endian::little);
  const __m128i low_bytes = _mm_set1_epi32(0xff);
  // A character less 32 is above 94, as an unsigned byte, when it is no printable ASCII; what
  // is left of it after 94 is taken away with saturation is then not 0.
  const __m128i first = _mm_set1_epi8(32);
  const __m128i span = _mm_set1_epi8(126 - 32);
  __m128i outside = _mm_setzero_si128();
  for (int at = 0; at < kScreenColumns; at += 16) {
    __m128i quarters[4];
    for (int i = 0; i < 4; ++i) {
      __m128i four;
      std::memcpy(&four, static_cast<const void*>(cells + at + 4 * i), sizeof four);
      quarters[i] = _mm_and_si128(four, low_bytes);
    }
    const __m128i chars = _mm_packus_epi16(_mm_packs_epi32(quarters[0], quarters[1]),
                                           _mm_packs_epi32(quarters[2], quarters[3]));
    std::memcpy(line + at, &chars, sizeof chars);
    outside = _mm_or_si128(outside, _mm_subs_epu8(_mm_sub_epi8(chars, first), span));
  }
  return _mm_movemask_epi8(_mm_cmpeq_epi8(outside, _mm_setzero_si128())) == 0xffff;
}

// How many of the row's characters come before the blanks at its end.
std::size_t BeforeTrailingBlanks(const char* line) {
  const __m128i blank = _mm_set1_epi8(' ');
  for (int at = kScreenColumns - 16; at >= 0; at -= 16) {
    __m128i chars;
    std::memcpy(&chars, line + at, sizeof chars);
    const auto others =
        static_cast<unsigned>(~_mm_movemask_epi8(_mm_cmpeq_epi8(chars, blank)) & 0xffff);
    if (others != 0) return static_cast<std::size_t>(at + 32 - std::countl_zero(others));
  }
  return 0;
}

#else

bool RowCharacters(const Cell* cells, char* line) {
  unsigned outside = 0;  // non-zero when a character is no printable ASCII
  for (int column = 0; column < kScreenColumns; ++column) {
    const std::uint8_t ch = cells[column].ch;
    line[column] = static_cast<char>(ch);
    outside |= static_cast<std::uint8_t>(ch - 32) >= 95 ? 1u : 0u;
  }
  return outside == 0;
}

std::size_t BeforeTrailingBlanks(const char* line) {
  std::size_t used = kScreenColumns;
  while (used > 0 && line[used - 1] == ' ') --used;
  return used;
}

#endif

// Whether every one of the characters is printable ASCII (32 to 126), eight at a time.
bool PrintableAscii(const char* chars, std::size_t count) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  std::uint64_t outside = 0;
  std::size_t at = 0;
  for (; at + 8 <= count; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, chars + at, sizeof word);
    // A high bit for a byte below 32, or of 127 and above (127 itself: 127 + 1 sets its bit).
    outside |= ((word - kOnes * 32) | word | (word + kOnes)) & kHighBits;
  }
  for (; at < count; ++at) {
    const auto ch = static_cast<std::uint8_t>(chars[at]);
    outside |= ch < 32 || ch > 126 ? 1 : 0;
  }
  return outside == 0;
}

// The characters in UTF-8 at `out`, trailing blanks removed; returns the length.
std::size_t Utf8Text(const char* chars, std::size_t count, char* out) {
  const PrintedGlyphs& glyphs = Utf8Glyphs();
  std::size_t length = 0;
  std::size_t kept = 0;  // the length up to the last glyph that is no blank
  for (std::size_t i = 0; i < count; ++i) {
    const PrintedGlyph& glyph = glyphs[static_cast<std::uint8_t>(chars[i])];
    std::memcpy(out + length, glyph.bytes, sizeof glyph.bytes);
    length += glyph.length;
    if (glyph.length != 1 || glyph.bytes[0] != ' ') kept = length;
  }
  return kept;
}

}  // namespace

std::size_t WritePlainRowText(const Screen& screen, int row, char* out) {
  const Cell* const cells = screen.RowCells(row);
  // Nearly every row is plain ASCII, each cell one byte of UTF-8: its characters are taken in
  // one sweep, straight where the text goes, and only a row with other glyphs is gone over
  // again.
  static_assert(sizeof(Cell) == 4 && offsetof(Cell, ch) == 0);
  if (RowCharacters(cells, out)) return BeforeTrailingBlanks(out);
  char chars[kScreenColumns];
  std::memcpy(chars, out, sizeof chars);
  return Utf8Text(chars, sizeof chars, out);
}

std::string_view PlainText(const char* chars, std::size_t count, char* room) {
  if (PrintableAscii(chars, count)) {
    while (count > 0 && chars[count - 1] == ' ') --count;
    return {chars, count};
  }
  return {room, Utf8Text(chars, count, room)};
}

void AppendPlainRowText(const Screen& screen, int row, std::string& text) {
  char line[kPlainRowTextMost];
  text.append(line, WritePlainRowText(screen, row, line));
}

std::string PlainRowText(const Screen& screen, int row) {
  std::string text;
  AppendPlainRowText(screen, row, text);
  return text;
}

void BufferOut::Put(std::string_view text) {
  for (char c : text) {
    if (length_ < size_) buffer_[length_++] = c;
  }
}

void WriteSgrRow(TextOut& out, const Screen& screen, int row, int last_column, ColourMode mode,
                 const PrintedGlyphs* glyphs) {
  bool coloured = false;
  int current = 0;
  for (int column = 1; column <= last_column; ++column) {
    const Cell& cell = screen.CellAt(column, row);
    if (!coloured || StyleKey(cell, mode) != current) {
      PutStyle(out, cell, mode);
      coloured = true;
      current = StyleKey(cell, mode);
    }
    if (cell.ch == 0) {
      out.Put(" ");
    } else if (glyphs != nullptr) {
      const PrintedGlyph& glyph = (*glyphs)[cell.ch];
      out.Put(std::string_view(glyph.bytes, glyph.length));
    } else {
      out.Put(Cp437ToUtf8(cell.ch));
    }
  }
  if (coloured) out.Put("\x1b[0m");
}

}  // namespace platform
