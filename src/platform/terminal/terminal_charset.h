// The character set a terminal shows and sends: UTF-8, or the 8-bit set (ISO 8859-*, KOI8-*,
// CP*) that the locale names. In an 8-bit set each code page 437 glyph goes out as that set's
// own character where it has one, line drawing through the terminal's alternate character set,
// and anything else as the nearest plain character; a byte from 128 to 159, which such a
// terminal takes as a control code, is never sent.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/pc/cp437.h"
#include "platform/terminal/upper_half.h"

namespace platform {

struct TerminalCharset {
  bool utf8 = true;
  // What the screen shows for a code page 437 byte: a character that curses converts into the
  // set, or the letter of a line-drawing glyph in the alternate character set (terminfo's acsc),
  // which curses replaces with a plain one where the terminal has none.
  struct Glyph {
    char32_t ch = U' ';
    bool line_drawing = false;
  };
  std::array<Glyph, 256> screen;
  // Each byte as it is printed after the program, without curses: the bytes in the set.
  PrintedGlyphs printed;
  // What the bytes 128-255 typed stand for.
  UpperHalf input;
};

// The set a locale's codeset (nl_langinfo(CODESET)) names: "UTF-8", or an 8-bit set by the name
// iconv knows it by. A set iconv does not know shows plain characters only.
TerminalCharset CharsetOfCodeset(std::string_view codeset);
// The letter of the alternate character set's glyph for a line-drawing character (single and
// double lines alike, shades, arrows ...), or 0 for none.
char LineDrawingLetter(char32_t ch);
// The plain (ASCII) character nearest to a code page 437 glyph.
char PlainCharacter(std::uint8_t byte);
// Line drawing that the terminal's alternate character set (its acsc, pairs of a glyph's letter
// and the byte the terminal takes for it) would send as a byte from 128 to 159, as ansi's pound
// sign, shown as its plain character instead: an 8-bit terminal takes that byte for a control.
void AvoidControlsInAlternateSet(TerminalCharset& charset, const char* acsc);

}  // namespace platform
