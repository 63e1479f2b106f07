// Code page 437, the PC's character set, and Unicode: the glyph the PC shows for every byte, and
// the byte a character typed on the host stands for, and a glyph as the bytes that print it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// The glyph the PC shows for the byte; 0 shows as a blank, 255 as a no-break space.
char32_t Cp437ToUnicode(std::uint8_t byte);
// The same glyph in UTF-8 (one to three bytes).
std::string_view Cp437ToUtf8(std::uint8_t byte);
// The byte for a character: ASCII as it is, the upper half as code page 437 has it. Characters
// that code page 437 lacks, and the glyphs of the control codes, give nothing.
std::optional<std::uint8_t> UnicodeToCp437(char32_t ch);

// A byte's glyph as it is printed in some character set: one to four bytes of it.
struct PrintedGlyph {
  char bytes[4] = {' '};
  std::uint8_t length = 1;
};
// The printed glyph of every byte.
using PrintedGlyphs = std::array<PrintedGlyph, 256>;
// Every byte's glyph in UTF-8, as Cp437ToUtf8 gives it, for a writer of many cells.
const PrintedGlyphs& Utf8Glyphs();

}  // namespace platform
