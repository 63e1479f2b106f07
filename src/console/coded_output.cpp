// The coded writers: a text's backtick colour codes (and, at a position, tilde background
// codes) turned into colour changes as it is written. A text is gone through once: the
// characters between its codes go to the screen as runs, a row's worth at a time.
#include "console/coded_output.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/held_lines.h"
#include "platform/pc/console.h"

namespace console = platform::console;

namespace {

constexpr std::size_t kTextCapacity = Text255::kCapacity;

// What a character is as a code letter.
constexpr int kNoLetter = -1;  // no code letter at all
constexpr int kCaret = -2;     // the caret: a code letter whose colour depends on the mode

// The text colour that each backtick code letter stands for, the same in every writer.
constexpr std::array<signed char, 256> kLetterValues = [] {
  std::array<signed char, 256> values{};
  values.fill(kNoLetter);
  for (int digit = 1; digit <= 9; ++digit) values['0' + digit] = static_cast<signed char>(digit);
  values['0'] = 10;
  values['!'] = 11;
  values['@'] = 12;
  values['#'] = 13;
  values['$'] = 14;
  values['%'] = 15;
  values['^'] = kCaret;
  return values;
}();

int LetterValue(char letter) {
  return kLetterValues[static_cast<unsigned char>(letter)];
}

// The text colour of a backtick code in WriteCoded and WriteCodedLn, or kNoLetter (the caret
// is no code letter there).
int BacktickColour(char letter) {
  const int value = LetterValue(letter);
  return value >= 0 ? value : kNoLetter;
}

// Writes the text, each backtick and colour letter turned into a colour change. A backtick
// without a colour letter after it is shown as it stands and the scan goes on with the next
// character, which may itself start a code: data never loses a character from view.
void WriteWithCodes(std::string_view text) {
  text = text.substr(0, kTextCapacity);
  std::size_t start = 0;
  for (;;) {
    std::size_t search = text.find('`', start);
    while (search != std::string_view::npos &&
           (search + 1 >= text.size() || BacktickColour(text[search + 1]) == kNoLetter)) {
      search = text.find('`', search + 1);
    }
    if (search == std::string_view::npos) {
      console::WriteText(text.substr(start));
      return;
    }
    console::WriteText(text.substr(start, search - start));
    console::SetTextColour(BacktickColour(text[search + 1]));
    start = search + 2;
  }
}

// How WriteCodedAt takes a character: a glyph shown along the row, a code character, or a byte
// that is no glyph and is written on its own (the bell, 8, 10, 13).
enum CharKind : std::uint8_t { kGlyph, kBacktick, kTilde, kControl };

// The kind of every character, where tilde codes are known (`tildes`) or not, when a tilde is
// a glyph like any other.
constexpr std::array<CharKind, 256> KindsOfCharacters(bool tildes) {
  std::array<CharKind, 256> kinds{};
  kinds.fill(kGlyph);
  for (int ch = 0; ch < 256; ++ch) {
    if (!platform::Screen::IsGlyph(static_cast<std::uint8_t>(ch))) kinds[ch] = kControl;
  }
  kinds['`'] = kBacktick;
  if (tildes) kinds['~'] = kTilde;
  return kinds;
}
constexpr std::array<CharKind, 256> kKindsWithoutTildes = KindsOfCharacters(false);
constexpr std::array<CharKind, 256> kKindsWithTildes = KindsOfCharacters(true);

// The cells that a text makes along the cursor's row, gathered and put on the screen whole, so
// that a line costs one copy into its row rather than a call for every character.
class RowCells {
 public:
  RowCells() { Restart(); }

  // Starts again where the cursor stands: at the start, and after a character written on its
  // own.
  void Restart() {
    const int column = console::CursorColumn();
    room_ = column < platform::kScreenColumns
                ? static_cast<std::size_t>(platform::kScreenColumns - column)
                : 0;
  }
  // How many more cells fit before the cursor would stand in column 80, where the writer stops.
  std::size_t Room() const { return room_ - count_; }
  void SetLook(int text_colour, int background) {
    look_.fg = static_cast<std::uint8_t>(text_colour);
    look_.bg = static_cast<std::uint8_t>(background);
  }
  // Adds the glyphs of `text` from `at` on, as long as they are glyphs of `kinds` and the row has
  // room, the first of them in any case; returns where it stopped. The first must be a glyph
  // and there must be room for it.
  std::size_t AddGlyphs(std::string_view text, std::size_t at,
                        const std::array<CharKind, 256>& kinds) {
    // Kept in locals: the cells are bytes, which the compiler must take to change anything
    // they are stored over.
    const std::size_t end = std::min(text.size(), at + Room());
    platform::Cell* const out = storage_.cells + count_;
    const platform::Cell look = look_;
    std::size_t i = at;
    do {
      platform::Cell cell = look;
      cell.ch = static_cast<std::uint8_t>(text[i]);
      out[i - at] = cell;
      ++i;
    } while (i < end && kinds[static_cast<unsigned char>(text[i])] == kGlyph);
    count_ += i - at;
    return i;
  }
  // Puts the cells gathered on the screen, the cursor after them, and makes the current look
  // the console's colours.
  void Flush() {
    console::PutCellsInRow(storage_.cells, count_);
    count_ = 0;
    Restart();
    console::SetBackground(look_.bg);
    console::SetTextColour(look_.fg);
  }

 private:
  // The cells are written before they are read, and never all of them: they are left
  // uninitialised rather than made blank for every line.
  union Storage {
    Storage() {}
    platform::Cell cells[platform::kScreenColumns];
  };

  Storage storage_;
  platform::Cell look_{' ', 7, 0, false};
  std::size_t count_ = 0;
  std::size_t room_ = 0;
};

// The working colours after a code character (a backtick or a tilde) of WriteCodedAt and the
// letter after it; true when the letter is a code letter, which the code takes with it.
bool ApplyCode(std::uint8_t mode, CharKind code, char letter, int& text_colour, int& background) {
  int value = LetterValue(letter);
  const bool code_letter = value != kNoLetter;
  // The caret is a code letter in every mode, with a colour only in mode 1.
  if (value == kCaret) value = mode == 1 ? 0 : kNoLetter;
  if (value >= 0) {
    if (code == kBacktick) {
      if (value != background) text_colour = value;
    } else if (value % 8 != text_colour) {
      background = value % 8;
    }
  }
  return code_letter;
}

// A cell's four bytes as one number.
std::uint32_t CellBytes(const platform::Cell& cell) {
  return std::bit_cast<std::uint32_t>(cell);
}

#if defined(__SSE2__)
// Which of the 16 bytes from `p` on may be no glyph: a code character (the tilde only where
// `tildes`), or a byte below 14; a bit for each.
unsigned MaybeNoGlyphs(__m128i chars, bool tildes) {
  const __m128i codes = _mm_or_si128(_mm_cmpeq_epi8(chars, _mm_set1_epi8('`')),
                                     _mm_cmpeq_epi8(chars, _mm_set1_epi8(tildes ? '~' : '`')));
  const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(chars, _mm_set1_epi8(13)), chars);
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(codes, low)));
}

// The 16 cells of the 16 bytes of `chars` on the look, stored from `cells` on.
void StoreCells(__m128i chars, std::uint32_t look, platform::Cell* cells) {
  const __m128i looks = _mm_set1_epi32(static_cast<int>(look));
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = _mm_unpacklo_epi8(chars, zero);
  const __m128i high = _mm_unpackhi_epi8(chars, zero);
  __m128i* const out = reinterpret_cast<__m128i*>(cells);
  _mm_storeu_si128(out, _mm_or_si128(_mm_unpacklo_epi16(low, zero), looks));
  _mm_storeu_si128(out + 1, _mm_or_si128(_mm_unpackhi_epi16(low, zero), looks));
  _mm_storeu_si128(out + 2, _mm_or_si128(_mm_unpacklo_epi16(high, zero), looks));
  _mm_storeu_si128(out + 3, _mm_or_si128(_mm_unpackhi_epi16(high, zero), looks));
}
#endif

// WriteCodedAt's text, from its setting of the colours on, as a line that stays within the row:
// its glyphs all fit before column 80 and it holds no byte that is no glyph. Then its cells are
// worked out in one pass, without a look at the row's room at each character, and put on the
// screen at once, and the answer is true. Otherwise nothing is changed, and false. The text is
// its pieces joined (cut to 255 characters), read where they lie; a code character that ends a
// piece but not the text leaves the line to the steps of WriteCodedAt (false).
bool WriteCodedInRow(std::uint8_t mode, std::initializer_list<std::string_view> pieces,
                     const std::array<CharKind, 256>& kinds) {
  union Cells {
    Cells() {}
    // Sixteen more than a text holds, for the sixteen cells stored at a time.
    platform::Cell cells[kTextCapacity + 16];
  } row;
  // The cell of a glyph is its byte on the look: the cell's bytes, the character's 0, side by
  // side in a number, so that each cell is one store.
  std::uint32_t look = CellBytes(platform::Cell{0, 7, 0, false});
  int text_colour = 7;
  int background = 0;
  std::size_t count = 0;
  std::size_t left = kTextCapacity;  // of the text's characters
  for (std::string_view piece : pieces) {
    piece = piece.substr(0, left);
    left -= piece.size();
    const std::size_t size = piece.size();
    const char* const bytes = piece.data();
    std::size_t i = 0;
    while (i < size) {
#if defined(__SSE2__)
      if (size - i >= 16) {
        // Sixteen bytes at a time: the glyphs before the first that may be none.
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        StoreCells(chars, look, row.cells + count);
        const auto run =
            static_cast<std::size_t>(__builtin_ctz(MaybeNoGlyphs(chars, mode != 0) | 0x10000u));
        count += run;
        i += run;
        if (run == 16) continue;
      }
#endif
      const char c = bytes[i];
      const CharKind kind = kinds[static_cast<unsigned char>(c)];
      if (kind == kGlyph || (kind != kControl && i + 1 == size && left == 0)) {
        // A glyph; and a code character that ends the text is shown.
        const std::uint32_t cell =
            look | CellBytes(platform::Cell{static_cast<std::uint8_t>(c), 0, 0, false});
        std::memcpy(static_cast<void*>(&row.cells[count++]), &cell, sizeof cell);
        ++i;
        continue;
      }
      if (kind == kControl || i + 1 == size) return false;
      // A code character and the letter after it.
      const bool code_letter = ApplyCode(mode, kind, bytes[i + 1], text_colour, background);
      look = CellBytes(platform::Cell{0, static_cast<std::uint8_t>(text_colour),
                                      static_cast<std::uint8_t>(background), false});
      // A code character without a code letter is dropped, and its letter taken as the next
      // character.
      i += code_letter ? 2 : 1;
    }
  }
  const int column = console::CursorColumn();
  if (column + static_cast<int>(count) >= platform::kScreenColumns) return false;
  console::PutCellsInRow(row.cells, count);
  console::SetBackground(background);
  console::SetTextColour(text_colour);
  return true;
}

}  // namespace

void WriteBlankLine() {
  console::WriteChar(' ');
  console::EndLine();
}

void WriteCoded(std::string_view text) {
  WriteWithCodes(text);
}

void WriteCodedLn(std::string_view text) {
  WriteWithCodes(text);
  console::EndLine();
}

void WriteCodedAt(std::uint8_t mode, std::uint8_t column, std::uint8_t row, std::string_view text) {
  text = text.substr(0, kTextCapacity);
  // A line at the cursor that nobody may see before it scrolls off is drawn only if it is seen.
  if (column == 0 && row == 0 && HoldLine(mode, {text})) return;
  int text_colour = 7;
  int background = 0;
  const std::array<CharKind, 256>& kinds = mode != 0 ? kKindsWithTildes : kKindsWithoutTildes;
  if (column != 0) console::MoveCursor(column, row);
  console::SetBackground(background);
  console::SetTextColour(text_colour);
  // Nearly every line stays within its row: it is written in one pass.
  if (WriteCodedInRow(mode, {text}, kinds)) {
    if (column == 0 && row == 0) console::EndLine();
    return;
  }

  // Each step below is one character shown or one code, as the cursor moves along the row, and
  // the writer stops once the cursor stands in column 80. The characters go into cells that
  // reach the screen whole.
  RowCells cells;
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    const char c = text[i];
    CharKind kind = kinds[static_cast<unsigned char>(c)];
    // A code character that ends the text is shown.
    if ((kind == kBacktick || kind == kTilde) && i + 1 == size) kind = kGlyph;
    if (kind == kGlyph && cells.Room() > 0) {
      // This glyph and those right after it, as far as the row has room.
      i = cells.AddGlyphs(text, i, kinds);
    } else if (kind == kBacktick || kind == kTilde) {
      // A code character and the letter after it.
      const bool code_letter = ApplyCode(mode, kind, text[i + 1], text_colour, background);
      cells.SetLook(text_colour, background);
      // A code character without a code letter is dropped, and its letter taken as the next
      // character.
      i += code_letter ? 2 : 1;
    } else {
      // A byte that is no glyph, or a glyph in column 80, which wraps: written on its own.
      cells.Flush();
      console::WriteChar(static_cast<std::uint8_t>(c));
      cells.Restart();
      ++i;
    }
    if (cells.Room() == 0) {
      cells.Flush();
      return;
    }
  }
  cells.Flush();
  if (column == 0 && row == 0) console::EndLine();
}

void WriteCodedAtJoined(std::uint8_t mode, std::uint8_t column, std::uint8_t row,
                        std::initializer_list<std::string_view> pieces) {
  if (column == 0 && row == 0 && HoldLine(mode, pieces)) return;
  const std::array<CharKind, 256>& kinds = mode != 0 ? kKindsWithTildes : kKindsWithoutTildes;
  if (column != 0) console::MoveCursor(column, row);
  console::SetBackground(0);
  console::SetTextColour(7);
  if (WriteCodedInRow(mode, pieces, kinds)) {
    if (column == 0 && row == 0) console::EndLine();
    return;
  }
  // Any other line is joined, and written as WriteCodedAt writes it.
  char joined[kTextCapacity];
  std::size_t size = 0;
  for (std::string_view piece : pieces) {
    piece = piece.substr(0, kTextCapacity - size);
    std::memcpy(joined + size, piece.data(), piece.size());
    size += piece.size();
  }
  WriteCodedAt(mode, column, row, std::string_view(joined, size));
}

ShownCharacters CodedAtCharacters(std::uint8_t mode, const char* text, std::size_t size,
                                  char* out) {
  // Every code character but one that ends the text is taken out, and so is a code letter
  // right after a code character: a code character is no code letter, so none is ever taken as
  // the letter of another, and what becomes of a character is known from it and the one before.
  size = std::min(size, kTextCapacity);
  std::size_t count = 0;
  unsigned outside_ascii = 0;  // non-zero once a character is no printable ASCII
#if defined(__SSE2__)
  // Sixteen characters at a time: a bit for each code character and code letter among them,
  // then the runs of those kept put out whole.
  const __m128i tilde = _mm_set1_epi8(mode != 0 ? '~' : '`');
  unsigned code_before = 0;  // 1 when the last character of the sixteen before was a code
  for (std::size_t at = 0; at < size; at += 16) {
    const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    const auto codes = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(chars, _mm_set1_epi8('`')), _mm_cmpeq_epi8(chars, tilde))));
    // The code letters: 0 to 9, ! # $ % (33 to 37 but the quote), @ and ^.
    const __m128i digit = _mm_sub_epi8(chars, _mm_set1_epi8('0'));
    const __m128i punctuation = _mm_sub_epi8(chars, _mm_set1_epi8('!'));
    const __m128i letter = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit),
                     _mm_andnot_si128(
                         _mm_cmpeq_epi8(chars, _mm_set1_epi8('"')),
                         _mm_cmpeq_epi8(_mm_min_epu8(punctuation, _mm_set1_epi8(4)), punctuation))),
        _mm_or_si128(_mm_cmpeq_epi8(chars, _mm_set1_epi8('@')),
                     _mm_cmpeq_epi8(chars, _mm_set1_epi8('^'))));
    const auto letters = static_cast<unsigned>(_mm_movemask_epi8(letter));
    // A character less 32 is above 94, as an unsigned byte, when it is no printable ASCII.
    const auto printable = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_subs_epu8(_mm_sub_epi8(chars, _mm_set1_epi8(32)), _mm_set1_epi8(94)),
                       _mm_setzero_si128())));
    const std::size_t here = std::min<std::size_t>(size - at, 16);
    const unsigned in_text = (1u << here) - 1;
    // The text's last character is shown, a code character too.
    const unsigned last = at + 16 >= size ? 1u << (here - 1) : 0;
    unsigned kept = in_text & ~((codes & ~last) | (letters & ((codes << 1) | code_before)));
    code_before = (codes >> 15) & 1;
    // The characters taken out are code characters and letters, all printable ASCII.
    outside_ascii |= in_text & ~printable;
    if (kept == in_text) {
      // All of them kept, the last sixteen of the text too, whose bytes past its end go beyond
      // the characters put out.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + count), chars);
      count += here;
      continue;
    }
    // The first and the last character of each run, taken one run after another. Each run is
    // copied as the sixteen bytes of the text from its start, of which those after the run are
    // put over by the next or left beyond the end: the text may be read 15 bytes past its end,
    // and is read where it lies, for a copy of the sixteen just stored would be read back
    // across two stores, which waits for both to reach the cache.
    unsigned starts = kept & ~(kept << 1);
    unsigned ends = kept & ~(kept >> 1);
    while (starts != 0) {
      const auto start = static_cast<unsigned>(__builtin_ctz(starts));
      const auto end = static_cast<unsigned>(__builtin_ctz(ends));
      std::memcpy(out + count, text + at + start, 16);
      count += end - start + 1;
      starts &= starts - 1;
      ends &= ends - 1;
    }
  }
#else
  bool after_code = false;
  const std::array<CharKind, 256>& kinds = mode != 0 ? kKindsWithTildes : kKindsWithoutTildes;
  for (std::size_t at = 0; at < size; ++at) {
    const char c = text[at];
    const CharKind kind = kinds[static_cast<unsigned char>(c)];
    const bool code = kind == kBacktick || kind == kTilde;
    const bool taken_out = (code && at + 1 < size) || (after_code && LetterValue(c) != kNoLetter);
    after_code = code;
    out[count] = c;
    count += taken_out ? 0 : 1;
    outside_ascii |= static_cast<unsigned char>(c) - 32u > 94u ? 1 : 0;
  }
#endif
  return {count, outside_ascii == 0};
}

void WriteAlertStars() {
  console::SetTextColour(4);
  console::WriteText("**");
  console::SetTextColour(7);
}
