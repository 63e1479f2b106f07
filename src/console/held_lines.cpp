// The held lines: a ring of the last lines written, drawn when the screen is next used. Each
// line stays within its row and ends with a line end, so it takes one row and moves the cursor
// down one row. Of many lines held, only the last 24 can still be on the screen when it is
// drawn, above the blank row of the cursor; the line before them is kept too, for it set the
// colours of the blank row that the first of them was written on.
#include "console/held_lines.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/coded_output.h"
#include "platform/pc/console.h"
#include "platform/pc/cp437.h"
#include "platform/pc/screen.h"
#include "platform/pc/screen_text.h"

namespace console = platform::console;

namespace {

// The longest line held: one that starts in column 1 and, were every byte a glyph, would still
// end before column 80, where WriteCodedAt stops and leaves the line unended.
constexpr std::size_t kLongest = platform::kScreenColumns - 2;
// Lines kept: the last 24, which may still be on the screen above the cursor's row, and the one
// before them.
constexpr std::size_t kKept = platform::kScreenRows;

// A held line's text, and the 16 bytes after it that are read or written with it sixteen at a
// time.
constexpr std::size_t kTextRoom = kLongest + 16;

struct HeldLine {
  std::uint8_t mode = 0;
  std::uint8_t size = 0;
  char text[kTextRoom];
};

// The lines held, line n at n % kSlots: the last kKept of them, and one slot that no kept line
// is in, where the next line is put together before it is known to be one that can be held.
constexpr std::size_t kSlots = kKept + 1;
std::array<HeldLine, kSlots> slots;
// Lines held since the screen was last drawn.
std::size_t held = 0;
// The row that the first of them went on.
int first_row = 1;
// True while the held lines are drawn, which writes them through WriteCodedAt.
bool drawing = false;

// Whether every byte of the text is a glyph.
[[gnu::noinline]] bool AllGlyphs(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return platform::Screen::IsGlyph(static_cast<std::uint8_t>(c));
  });
}

void DrawHeldLines() {
  const std::size_t count = held;
  held = 0;
  drawing = true;
  std::size_t first = 0;
  if (count > kKept) {
    // The lines before those kept scroll off the screen: only their line ends are made, and at
    // most a screen's worth, after which every row has scrolled in anew as it would have.
    first = count - kKept;
    for (std::size_t i = 0; i < std::min<std::size_t>(first, platform::kScreenRows); ++i)
      console::EndLine();
  }
  for (std::size_t n = first; n < count; ++n) {
    const HeldLine& line = slots[n % kSlots];
    WriteCodedAt(line.mode, 0, 0, std::string_view(line.text, line.size));
  }
  drawing = false;
}

// Eight bytes from `from` as one number.
std::uint64_t Word(const char* from) {
  std::uint64_t word;
  std::memcpy(&word, from, sizeof word);
  return word;
}

// Non-zero when a byte of the word is below 14: the bytes that may be no glyph.
std::uint64_t LowBytes(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  return (word - kOnes * 14) & ~word & kHighBits;
}

// Copies the short piece to `to` in a few whole words, the first and last of them overlapping,
// without a call; returns non-zero when one of its bytes is below 14.
[[gnu::always_inline]] inline std::uint64_t CopyPiece(char* to, std::string_view piece) {
  const char* const from = piece.data();
  const std::size_t size = piece.size();
  std::uint64_t low = 0;
  if (size >= 8) {
    for (std::size_t at = 0; at + 8 < size; at += 8) {
      const std::uint64_t word = Word(from + at);
      std::memcpy(to + at, &word, sizeof word);
      low |= LowBytes(word);
    }
    const std::uint64_t last = Word(from + size - 8);
    std::memcpy(to + size - 8, &last, sizeof last);
    return low | LowBytes(last);
  }
  if (size >= 4) {
    std::uint32_t first;
    std::uint32_t last;
    std::memcpy(&first, from, sizeof first);
    std::memcpy(&last, from + size - 4, sizeof last);
    std::memcpy(to, &first, sizeof first);
    std::memcpy(to + size - 4, &last, sizeof last);
    // The two as one word, whose every byte is one of the piece's.
    return LowBytes(std::uint64_t{first} << 32 | last);
  }
  for (std::size_t at = 0; at < size; ++at) {
    to[at] = from[at];
    low |= static_cast<unsigned char>(from[at]) < 14 ? 1 : 0;
  }
  return low;
}

// Copies `size` bytes in whole words of sixteen bytes, at least one, without a call: `from` and
// `to` must have room for the words, which may reach past the bytes.
[[gnu::always_inline]] inline void CopyWords(char* to, const char* from, std::size_t size) {
  std::size_t copied = 0;
  do {
    std::memcpy(to + copied, from + copied, 16);
    copied += 16;
  } while (copied < size);
}

// The most bytes of a held line's plain text: every glyph in its longest UTF-8.
constexpr std::size_t kLongestText = kLongest * sizeof(platform::PrintedGlyph::bytes);

// The row that the line about to be held goes on, where the line is certainly all that the row
// will hold: it starts in column 1 of a row whose cells after it are blank, or of a row
// scrolled in blank after a held line ended on the last row; 0 where the row may hold more.
// With it the row's plain text: the characters the line shows, made at `shown` (room for the
// line and 15 bytes more), or where they are not their own text, the text made at `room`.
int RowAndTextOf(const HeldLine& line, std::size_t column, char* shown, char* room,
                 std::string_view& text) {
  if (column != 1) return 0;
  if (held == 0) first_row = console::CursorRow();
  const ShownCharacters characters = CodedAtCharacters(line.mode, line.text, line.size, shown);
  const std::size_t count = characters.count;
  int row = platform::kScreenRows;
  // The rows from the first line's down are as the screen was last drawn, until a held line
  // ends on the last row; each one after that goes on a blank row scrolled in.
  if (held <= static_cast<std::size_t>(platform::kScreenRows - first_row)) {
    row = first_row + static_cast<int>(held);
    const platform::Cell* const cells = console::ScreenWithoutHeldOutput().RowCells(row);
    for (std::size_t at = count; at < platform::kScreenColumns; ++at)
      if (cells[at].ch != ' ') return 0;
  }
  if (characters.printable_ascii) {
    // Nearly every line: the characters are their own text.
    std::size_t length = count;
    while (length > 0 && shown[length - 1] == ' ') --length;
    text = std::string_view(shown, length);
  } else {
    text = platform::PlainText(shown, count, room);
  }
  return row;
}

}  // namespace

bool HoldLine(std::uint8_t mode, std::initializer_list<std::string_view> pieces) {
  if (drawing || !console::RowsMayGoUnseen()) return false;
  // Lines queued to be written come before this one.
  console::WriteQueuedOutput();
  // Lines held before the screen was made anew (a test's fresh screen) are gone with it.
  if (!console::Holds(&DrawHeldLines)) held = 0;
  // After a held line the cursor stands in column 1; the first starts where the cursor stands.
  const std::size_t column = held > 0 ? 1 : static_cast<std::size_t>(console::CursorColumn());
  if (column > kLongest + 1) return false;
  const std::size_t longest = kLongest + 1 - column;
  // The pieces are measured as they are copied, each against the room that is left.
  HeldLine& line = slots[held % kSlots];
  std::size_t size = 0;
  std::uint64_t low = 0;
  for (std::string_view piece : pieces) {
    if (piece.size() > longest - size) return false;
    low |= CopyPiece(line.text + size, piece);
    size += piece.size();
  }
  line.mode = mode;
  line.size = static_cast<std::uint8_t>(size);
  // Nearly every byte of a text is 14 or above, which is a glyph; a line with a lower byte is
  // looked at byte by byte.
  if (low != 0 && !AllGlyphs(std::string_view(line.text, size))) return false;
  // A front end that takes rows as text is told the line's row now, in its turn, where the
  // text is certain; any other line is drawn now and its row read back.
  char shown[kLongest + 15];
  char room[kLongestText];
  std::string_view text;
  int row = 0;
  if (console::RowsTakenAsText()) {
    row = RowAndTextOf(line, column, shown, room, text);
    if (row == 0) return false;
  }
  if (held++ == 0) console::HoldOutput(&DrawHeldLines);
  // The line's cells and its line end, as its writing would have counted them.
  console::NoteWork(2);
  if (row != 0) console::TellRowText(row, text);
  return true;
}

namespace {

// The most characters of a number's decimal text ("-32768").
constexpr std::size_t kMostDigits = 6;

// The number's decimal text, made at `digits`.
std::string_view DecimalText(std::int16_t number, char* digits) {
  return {digits, static_cast<std::size_t>(std::to_chars(digits, digits + kMostDigits, number).ptr -
                                           digits)};
}

#if defined(__SSE2__)
// Whether the character is a code letter: 0 to 9, !, #, $, %, @ and ^.
bool IsCodeLetter(char c) {
  constexpr std::uint64_t kLetters =
      std::uint64_t{0x3ff} << ('0' - 32) | std::uint64_t{1} << ('!' - 32) |
      std::uint64_t{7} << ('#' - 32) | std::uint64_t{1} << ('@' - 32) |
      std::uint64_t{1} << ('^' - 32);
  const unsigned from_blank = static_cast<unsigned char>(c) - 32u;
  return from_blank < 64 && ((kLetters >> from_blank) & 1) != 0;
}
#endif

// The start of numbered lines, a piece, a number in decimal and a piece joined, for numbers that
// nearly always follow one another: each is made from the one before where it is one more, by
// changing its digits in place.
class NumberedStart {
 public:
  // The pieces, `before_size` bytes at `before` and `after_size` at `after`, each at most
  // kLongest, must stay as they are while the start is made.
  NumberedStart(const char* before, std::size_t before_size, const char* after,
                std::size_t after_size)
      : before_size_(before_size), after_(after), after_size_(after_size) {
    std::memcpy(text_, before, before_size);
  }
  // The start with the number, `size` bytes long, and at least 16 more that can be read.
  const char* Text(std::int16_t number, std::size_t& size) {
    if (number != last_ + 1 || !(number > 0 ? Increment() : number < 0 && Decrement())) {
      digits_size_ = DecimalText(number, text_ + before_size_).size();
      std::memcpy(text_ + before_size_ + digits_size_, after_, after_size_);
    }
    last_ = number;
    size = before_size_ + digits_size_ + after_size_;
    return text_;
  }

 private:
  // Adds one to the digits of a number above 0; false when the sum has one digit more.
  bool Increment() {
    char* const digits = text_ + before_size_;
    for (std::size_t at = digits_size_; at-- > 0;) {
      if (digits[at] != '9') {
        ++digits[at];
        return true;
      }
      digits[at] = '0';
    }
    return false;
  }
  // Takes one from the digits of a number below -1, after its minus sign; false when the
  // difference has one digit less.
  bool Decrement() {
    char* const digits = text_ + before_size_;
    if (digits_size_ < 2) return false;
    for (std::size_t at = digits_size_; --at > 0;) {
      if (digits[at] != '0') {
        --digits[at];
        return digits[1] != '0';
      }
      digits[at] = '9';
    }
    return false;
  }

  const std::size_t before_size_;
  const char* const after_;
  const std::size_t after_size_;
  // No number's: the first is made whole.
  int last_ = std::numeric_limits<int>::min();
  std::size_t digits_size_ = 0;
  char text_[2 * kLongest + kMostDigits + 16] = {};
};

// What a name is, as it is copied.
struct NameCopy {
  // Every byte is a glyph.
  bool plain = true;
  // Every byte is printable ASCII.
  bool printable_ascii = true;
  // Where the characters that WriteCodedAt shows of it start, where they are one run of it; or
  // kCodedName.
  std::uint8_t shown_from = 0;
};
constexpr std::uint8_t kCodedName = 0xff;

// Copies the name to `to`, which has room for it and 15 bytes more, and tells whether it is plain;
// for rows taken as text (kLook) also what it shows. Nearly every name holds no code character,
// or just one that it starts with: its characters are then one run of it, found as it is copied
// sixteen bytes at a time, the last sixteen overlapping those before; a shorter name is looked
// at in its copy, past which the bytes can be read. Without kLook, where the characters start
// is left to CodedAtCharacters.
template <bool kLook>
NameCopy CopyName(std::uint8_t mode, std::string_view name, char* to) {
  NameCopy copy;
  if (!kLook) copy.shown_from = kCodedName;
#if defined(__SSE2__)
  const std::size_t size = name.size();
  const char* from = name.data();
  if (size < 16) {
    CopyPiece(to, name);
    from = to;
  }
  if (size == 0) return copy;
  const __m128i backtick = _mm_set1_epi8('`');
  const __m128i tilde = _mm_set1_epi8(mode != 0 ? '~' : '`');
  // The code characters but the first and the last, which is shown; and the bytes that are no
  // printable ASCII (which alone are above 32 once one is added to them, as signed bytes), or
  // without kLook those below 14: a bit for each.
  unsigned later_codes = 0;
  unsigned outside = 0;
  const auto look = [&](std::size_t at, unsigned codes_kept, unsigned bytes) {
    const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
    if (from != to) _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), chars);
    if constexpr (kLook) {
      later_codes |= static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
                         _mm_cmpeq_epi8(chars, backtick), _mm_cmpeq_epi8(chars, tilde)))) &
                     codes_kept;
      outside |= ~static_cast<unsigned>(_mm_movemask_epi8(
                     _mm_cmpgt_epi8(_mm_add_epi8(chars, _mm_set1_epi8(1)), _mm_set1_epi8(32)))) &
                 bytes;
    } else {
      outside |= static_cast<unsigned>(_mm_movemask_epi8(
                     _mm_cmpeq_epi8(_mm_min_epu8(chars, _mm_set1_epi8(13)), chars))) &
                 bytes;
    }
  };
  if (size < 16) {
    const unsigned bytes = (1u << size) - 1;
    look(0, bytes & ~1u & ~(1u << (size - 1)), bytes);
  } else {
    unsigned not_first = ~1u;
    for (std::size_t at = 0; at + 16 < size; at += 16) {
      look(at, not_first, 0xffff);
      not_first = ~0u;
    }
    look(size - 16, not_first & 0x7fff, 0xffff);
  }
  copy.printable_ascii = kLook && outside == 0;
  if (!kLook) {
    if (outside == 0) return copy;
  } else if (later_codes != 0) {
    copy.shown_from = kCodedName;
  } else if (size > 1 && (to[0] == '`' || (mode != 0 && to[0] == '~'))) {
    // A code character first, unless it is the last, is taken out, and so is a code letter
    // after it. What is taken out is printable ASCII.
    copy.shown_from = IsCodeLetter(to[1]) ? 2 : 1;
  }
  // Nearly every byte of a text is 14 or above, which is a glyph, and a name of printable
  // ASCII holds none below.
  if (copy.printable_ascii) return copy;
#else
  (void)mode;
  copy.printable_ascii = false;
  copy.shown_from = kCodedName;
  if (CopyPiece(to, name) == 0) return copy;
#endif
  copy.plain = AllGlyphs(name);
  return copy;
}

// The texts of the rows of a listing's batch, as its lines are held, one after another, each
// followed by a line end. Each row's characters are made where its text goes, in whole words
// that may reach 15 bytes past them, and are then its text, or are made into it there.
constexpr std::size_t kRowTextRoom = kLongestText + 1;
static_assert(kRowTextRoom >= kLongest + 16);
std::array<char, NumberedListing::kBatch * kRowTextRoom> row_texts;

// The listing whose lines are queued to be written before the screen is next used.
NumberedListing* queued_listing = nullptr;

}  // namespace

NumberedListing::NumberedListing(std::uint8_t mode, std::string_view before, std::string_view after)
    : mode_(mode), before_(before), after_(after) {
  // A piece that ends with a code character takes the next piece's first character as its
  // letter, and a piece's own codes are taken out alike in the line and on their own.
  const auto ends_with_code = [mode](std::string_view piece) {
    return !piece.empty() && (piece.back() == '`' || (mode != 0 && piece.back() == '~'));
  };
  if (before.size() > kLongestName || after.size() > kLongestName || ends_with_code(before) ||
      ends_with_code(after) || !AllGlyphs(before) || !AllGlyphs(after))
    return;
  char piece[kLongestName + 15];
  std::memcpy(piece, before.data(), before.size());
  const ShownCharacters first = CodedAtCharacters(mode, piece, before.size(), shown_);
  std::memcpy(piece, after.data(), after.size());
  const ShownCharacters second = CodedAtCharacters(mode, piece, after.size(), shown_ + first.count);
  // A name up to this long leaves its line within its row whatever the number.
  roomy_name_ = static_cast<std::ptrdiff_t>(kLongest - kMostDigits) -
                static_cast<std::ptrdiff_t>(before.size() + after.size());
  shown_before_ = first.count;
  shown_after_ = second.count;
  shown_ascii_ = first.printable_ascii && second.printable_ascii;
  runs_ = true;
}

void NumberedListing::Add(std::int16_t number, std::string_view name) {
  if (!console::WorkGoesUnseen() || !runs_ || name.size() > kLongestName)
    return AddAlone(number, name);
  Line& line = lines_[count_];
  line.number = number;
  line.name_size = static_cast<std::uint8_t>(name.size());
  // The rows' texts alone need what a name shows.
  const NameCopy copy = console::RowsTakenAsText() ? CopyName<true>(mode_, name, line.name)
                                                   : CopyName<false>(mode_, name, line.name);
  line.plain = copy.plain;
  line.printable_ascii = copy.printable_ascii;
  line.shown_from = copy.shown_from;
  if ((!copy.plain || static_cast<std::ptrdiff_t>(name.size()) > roomy_name_) &&
      count_ < uneven_from_)
    uneven_from_ = count_;
  // The first line queues the batch, and the last writes it.
  if (++count_ == 1 || count_ == kBatch) BatchChanged();
}

void NumberedListing::AddAlone(std::int16_t number, std::string_view name) {
  // Written now, after the lines before it.
  Finish();
  WriteLine(number, name);
}

void NumberedListing::BatchChanged() {
  if (count_ == kBatch) {
    Write();
  } else {
    queued_listing = this;
    console::QueueOutput(&WriteQueued);
  }
}

void NumberedListing::Finish() {
  if (count_ > 0) Write();
}

void NumberedListing::WriteQueued() {
  NumberedListing* const listing = queued_listing;
  queued_listing = nullptr;
  listing->Write();
}

void NumberedListing::Write() {
  if (queued_listing == this) {
    queued_listing = nullptr;
    console::UnqueueOutput();
  }
  const std::size_t count = count_;
  count_ = 0;
  const std::size_t uneven_from = uneven_from_;
  uneven_from_ = kBatch;
  for (std::size_t at = 0; at < count;) {
    at = HoldRun(at, count, uneven_from);
    if (at == count) break;
    const Line& line = lines_[at++];
    WriteLine(line.number, std::string_view(line.name, line.name_size));
  }
}

void NumberedListing::WriteLine(std::int16_t number, std::string_view name) const {
  char digits[kMostDigits];
  WriteCodedAtJoined(mode_, 0, 0, {before_, DecimalText(number, digits), after_, name});
}

void NumberedListing::TellRowTexts(std::size_t at, std::size_t end) const {
  const std::uint8_t mode = mode_;
  const bool shown_ascii = shown_ascii_;
  NumberedStart start(shown_, shown_before_, shown_ + shown_before_, shown_after_);
  char* out = row_texts.data();
  char room[kLongestText];
  for (std::size_t n = at; n < end; ++n) {
    const Line& line = lines_[n];
    // Each piece is copied in whole words, of which the bytes past its end are put over by the
    // next.
    std::size_t size;
    const char* const start_text = start.Text(line.number, size);
    CopyWords(out, start_text, size);
    char* const shown = out + size;
    bool printable_ascii = line.printable_ascii;
    if (line.shown_from != kCodedName) {
      const std::size_t count = line.name_size - line.shown_from;
      CopyWords(shown, line.name + line.shown_from, count);
      size += count;
    } else {
      const ShownCharacters name = CodedAtCharacters(mode, line.name, line.name_size, shown);
      size += name.count;
      printable_ascii = name.printable_ascii;
    }
    if (printable_ascii && shown_ascii) {
      while (size > 0 && out[size - 1] == ' ') --size;
    } else {
      const std::string_view text = platform::PlainText(out, size, room);
      std::memmove(out, text.data(), text.size());
      size = text.size();
    }
    out[size] = '\n';
    out += size + 1;
  }
  console::TellRowTexts(
      platform::kScreenRows,
      std::string_view(row_texts.data(), static_cast<std::size_t>(out - row_texts.data())));
}

std::size_t NumberedListing::HoldRun(std::size_t at, std::size_t count, std::size_t uneven_from) {
  // The steps that tell whether a line is held and where it goes are alike for the lines of
  // the run: each starts in column 1 after a held line, and where rows are taken as text, on
  // the blank last row scrolled in after a held line ended there.
  if (drawing || !console::RowsMayGoUnseen() || !console::Holds(&DrawHeldLines) || held == 0)
    return at;
  const bool as_text = console::RowsTakenAsText();
  if (as_text && held <= static_cast<std::size_t>(platform::kScreenRows - first_row)) return at;
  // The lines that stay within their row, as far as they go: nearly every name is short
  // enough for a number of any length, and those before `uneven_from` are.
  const std::size_t fixed = before_.size() + after_.size();
  std::size_t end = std::max(at, std::min(uneven_from, count));
  for (; end < count && lines_[end].plain; ++end) {
    const std::size_t size = fixed + lines_[end].name_size;
    if (size + kMostDigits > kLongest) {
      char digits[kMostDigits];
      if (size + DecimalText(lines_[end].number, digits).size() > kLongest) break;
    }
  }
  if (end == at) return at;
  if (as_text) TellRowTexts(at, end);
  // Of the lines held, only the last kKept are ever drawn: only they go into the ring, each
  // piece in whole words, as the rows' texts are made.
  NumberedStart start(before_.data(), before_.size(), after_.data(), after_.size());
  for (std::size_t n = std::max(at, end > kKept ? end - kKept : 0); n < end; ++n) {
    const Line& line = lines_[n];
    HeldLine& slot = slots[(held + (n - at)) % kSlots];
    std::size_t size;
    const char* const start_text = start.Text(line.number, size);
    CopyWords(slot.text, start_text, size);
    CopyWords(slot.text + size, line.name, line.name_size);
    size += line.name_size;
    slot.mode = mode_;
    slot.size = static_cast<std::uint8_t>(size);
  }
  held += end - at;
  // The lines' cells and line ends, as their writing would have counted them.
  console::NoteWork(static_cast<int>(2 * (end - at)));
  return end;
}
