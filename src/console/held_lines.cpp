// The held lines: a ring of the last lines written, drawn when the screen is next used. Each
// line stays within its row and ends with a line end, so it takes one row and moves the cursor
// down one row. Of many lines held, only the last 24 can still be on the screen when it is
// drawn, above the blank row of the cursor; the line before them is kept too, for it set the
// colours of the blank row that the first of them was written on.
#include "console/held_lines.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "console/coded_output.h"
#include "platform/pc/console.h"
#include "platform/pc/screen.h"

namespace console = platform::console;

namespace {

// The longest line held: one that starts in column 1 and, were every byte a glyph, would still
// end before column 80, where WriteCodedAt stops and leaves the line unended.
constexpr std::size_t kLongest = platform::kScreenColumns - 2;
// Lines kept: the last 24, which may still be on the screen above the cursor's row, and the one
// before them.
constexpr std::size_t kKept = platform::kScreenRows;

struct HeldLine {
  std::uint8_t mode = 0;
  std::uint8_t size = 0;
  char text[kLongest];
};

// The lines held, line n at n % kSlots: the last kKept of them, and one slot that no kept line
// is in, where the next line is put together before it is known to be one that can be held.
constexpr std::size_t kSlots = kKept + 1;
std::array<HeldLine, kSlots> slots;
// Lines held since the screen was last drawn.
std::size_t held = 0;
// True while the held lines are drawn, which writes them through WriteCodedAt.
bool drawing = false;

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
std::uint64_t CopyPiece(char* to, std::string_view piece) {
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
  for (std::size_t at = 0; at < size; ++at) {
    to[at] = from[at];
    low |= static_cast<unsigned char>(from[at]) < 14 ? 1 : 0;
  }
  return low;
}

}  // namespace

bool HoldLine(std::uint8_t mode, std::initializer_list<std::string_view> pieces) {
  if (drawing || !console::RowsMayGoUnseen()) return false;
  // Lines held before the screen was made anew (a test's fresh screen) are gone with it.
  if (!console::Holds(&DrawHeldLines)) held = 0;
  std::size_t size = 0;
  for (std::string_view piece : pieces) size += piece.size();
  // After a held line the cursor stands in column 1; the first starts where the cursor stands.
  const std::size_t column = held > 0 ? 1 : static_cast<std::size_t>(console::CursorColumn());
  if (size + column > kLongest + 1) return false;
  HeldLine& line = slots[held % kSlots];
  line.mode = mode;
  line.size = static_cast<std::uint8_t>(size);
  char* at = line.text;
  std::uint64_t low = 0;
  for (std::string_view piece : pieces) {
    low |= CopyPiece(at, piece);
    at += piece.size();
  }
  // Nearly every byte of a text is 14 or above, which is a glyph; a line with a lower byte is
  // looked at byte by byte.
  if (low != 0 && !std::all_of(line.text, line.text + size, [](char c) {
        return platform::Screen::IsGlyph(static_cast<std::uint8_t>(c));
      }))
    return false;
  if (held++ == 0) console::HoldOutput(&DrawHeldLines);
  // The line's cells and its line end, as its writing would have counted them.
  console::NoteWork(2);
  return true;
}
