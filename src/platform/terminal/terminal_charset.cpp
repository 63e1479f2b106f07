/*
 * Builds the tables that turn code page 437 bytes into what a terminal can show, and its typed
 * upper-half bytes into characters. UTF-8 needs only the fixed code page tables; for an 8-bit set
 * each glyph is tried through iconv first, then as line drawing, then as a plain character. The
 * screen table may use line drawing, while the printed table falls straight back to plain. The
 * adjustment for the alternate set works on a finished table, so it must come after the building.
 */
#include "platform/terminal/terminal_charset.h"

#include <iconv.h>

#include <cstring>
#include <string>

#include "platform/pc/cp437.h"

namespace platform {

namespace {

// The plain character nearest to each glyph, for the controls' glyphs (0-31), the house (127)
// and the upper half; 32-126 are themselves.
constexpr char kPlainLow[] = " oo****o#o#o+***><|!PS-|^v><L-^v";
// Indexed by the byte less 128, sixteen glyphs to a line: 0xC4 is entry 68, the fifth line's '-'.
constexpr char kPlainHigh[] =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--//!<>"
    "###|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#####"
    "aBGpSsutFOOd8fen"
    "=+><||/~o..vn2# ";
// Each size counts the closing zero, so the tables hold 32 and 128 characters.
static_assert(sizeof kPlainLow == 33 && sizeof kPlainHigh == 129);

struct LineDrawing {
  char32_t from, to;  // a range of characters
  char letter;
};
// Box drawing by its shape, double and mixed lines as single ones.
constexpr LineDrawing kLineDrawing[] = {
    {U'\u2500', U'\u2500', 'q'}, {U'\u2550', U'\u2550', 'q'}, {U'\u2502', U'\u2502', 'x'},
    {U'\u2551', U'\u2551', 'x'}, {U'\u250C', U'\u250C', 'l'}, {U'\u2552', U'\u2554', 'l'},
    {U'\u2510', U'\u2510', 'k'}, {U'\u2555', U'\u2557', 'k'}, {U'\u2514', U'\u2514', 'm'},
    {U'\u2558', U'\u255A', 'm'}, {U'\u2518', U'\u2518', 'j'}, {U'\u255B', U'\u255D', 'j'},
    {U'\u251C', U'\u251C', 't'}, {U'\u255E', U'\u2560', 't'}, {U'\u2524', U'\u2524', 'u'},
    {U'\u2561', U'\u2563', 'u'}, {U'\u252C', U'\u252C', 'w'}, {U'\u2564', U'\u2566', 'w'},
    {U'\u2534', U'\u2534', 'v'}, {U'\u2567', U'\u2569', 'v'}, {U'\u253C', U'\u253C', 'n'},
    {U'\u256A', U'\u256C', 'n'}, {U'\u2591', U'\u2593', 'a'}, {U'\u2588', U'\u2588', '0'},
    {U'\u25A0', U'\u25A0', '0'}, {U'\u2666', U'\u2666', '`'}, {U'\u00B0', U'\u00B0', 'f'},
    {U'\u00B1', U'\u00B1', 'g'}, {U'\u2022', U'\u2022', '~'}, {U'\u2219', U'\u2219', '~'},
    {U'\u00B7', U'\u00B7', '~'}, {U'\u2264', U'\u2264', 'y'}, {U'\u2265', U'\u2265', 'z'},
    {U'\u03C0', U'\u03C0', '{'}, {U'\u00A3', U'\u00A3', '}'}, {U'\u2191', U'\u2191', '-'},
    {U'\u25B2', U'\u25B2', '-'}, {U'\u2193', U'\u2193', '.'}, {U'\u25BC', U'\u25BC', '.'},
    {U'\u2190', U'\u2190', ','}, {U'\u25C4', U'\u25C4', ','}, {U'\u2192', U'\u2192', '+'},
    {U'\u25BA', U'\u25BA', '+'},
};

// One character in the set, or nothing (length 0) where the set lacks it or would send it as a
// byte a terminal takes for a control code.
PrintedGlyph InSet(iconv_t to_set, char32_t ch) {
  PrintedGlyph printed;
  printed.length = 0;
  if (to_set == reinterpret_cast<iconv_t>(-1)) return printed;
  // Lowest byte first, to match the UTF-32LE the descriptor was opened with, whatever the
  // machine's own byte order.
  char in[4] = {static_cast<char>(ch & 0xFF), static_cast<char>((ch >> 8) & 0xFF),
                static_cast<char>((ch >> 16) & 0xFF), static_cast<char>(ch >> 24)};
  char out[8];
  char* in_ptr = in;
  char* out_ptr = out;
  std::size_t in_left = sizeof in, out_left = sizeof out;
  // The descriptor is shared by all the glyphs, so it is put back to its initial state; a failed
  // conversion before this one leaves nothing behind.
  iconv(to_set, nullptr, nullptr, nullptr, nullptr);
  if (iconv(to_set, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<std::size_t>(-1) ||
      sizeof out - out_left != 1)
    return printed;
  const auto byte = static_cast<unsigned char>(out[0]);
  // In CP850 an e with acute is 0x82 and is refused here, so it ends as a plain 'e'; in ISO 8859-1
  // it is 0xE9 and passes.
  if (byte < 0x20 || (byte >= 0x7F && byte < 0xA0)) return printed;
  printed.bytes[0] = out[0];
  printed.length = 1;
  return printed;
}

// The character a byte of the set stands for, or U+FFFD for none.
char32_t FromSet(iconv_t from_set, unsigned char byte) {
  if (from_set == reinterpret_cast<iconv_t>(-1)) return U'\uFFFD';
  char in[1] = {static_cast<char>(byte)};
  unsigned char out[8];
  char* in_ptr = in;
  char* out_ptr = reinterpret_cast<char*>(out);
  std::size_t in_left = 1, out_left = sizeof out;
  iconv(from_set, nullptr, nullptr, nullptr, nullptr);
  if (iconv(from_set, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<std::size_t>(-1) ||
      sizeof out - out_left != 4)
    return U'\uFFFD';
  return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
}

}  // namespace

// The result 0 also serves as false, which lets the caller test and keep the letter in one
// condition.
char LineDrawingLetter(char32_t ch) {
  for (const LineDrawing& range : kLineDrawing) {
    if (ch >= range.from && ch <= range.to) return range.letter;
  }
  return 0;
}

char PlainCharacter(std::uint8_t byte) {
  if (byte < 32) return kPlainLow[byte];
  if (byte < 127) return static_cast<char>(byte);
  if (byte == 127) return '^';
  return kPlainHigh[byte - 128];
}

TerminalCharset CharsetOfCodeset(std::string_view codeset) {
  TerminalCharset charset;
  if (codeset == "UTF-8") {
    for (int byte = 0; byte < 256; ++byte) {
      const auto b = static_cast<std::uint8_t>(byte);
      charset.screen[b] = {Cp437ToUnicode(b), false};
      const std::string_view utf8 = Cp437ToUtf8(b);
      std::memcpy(charset.printed[b].bytes, utf8.data(), utf8.size());
      charset.printed[b].length = static_cast<std::uint8_t>(utf8.size());
    }
    charset.input = Latin1UpperHalf();
    return charset;
  }
  charset.utf8 = false;
  const std::string name(codeset);
  // For a name iconv does not know, both calls give -1, which InSet and FromSet check for: glyphs
  // then fall back and typed upper-half bytes become U+FFFD.
  iconv_t to_set = iconv_open(name.c_str(), "UTF-32LE");
  iconv_t from_set = iconv_open("UTF-32LE", name.c_str());
  for (int byte = 0; byte < 256; ++byte) {
    const auto b = static_cast<std::uint8_t>(byte);
    const char32_t glyph = Cp437ToUnicode(b);
    const char plain = PlainCharacter(b);
    // ASCII does not go through iconv, so it stays itself even when the set could not be opened.
    PrintedGlyph in_set = (b >= 32 && b < 127) ? PrintedGlyph{{plain}, 1} : InSet(to_set, glyph);
    if (in_set.length > 0) {
      charset.screen[b] = {glyph, false};
      charset.printed[b] = in_set;
      continue;
    }
    // Printing goes without curses and cannot switch to the alternate set, so a horizontal line
    // (0xC4) is printed as '-' while the screen table gets the letter 'q'.
    charset.printed[b] = {{plain}, 1};
    if (const char letter = LineDrawingLetter(glyph))
      charset.screen[b] = {static_cast<char32_t>(letter), true};
    else
      charset.screen[b] = {static_cast<char32_t>(plain), false};
  }
  for (int byte = 128; byte < 256; ++byte)
    charset.input[byte - 128] = FromSet(from_set, static_cast<unsigned char>(byte));
  // Only a descriptor that was opened may be closed, and one can have failed without the other.
  if (to_set != reinterpret_cast<iconv_t>(-1)) iconv_close(to_set);
  if (from_set != reinterpret_cast<iconv_t>(-1)) iconv_close(from_set);
  return charset;
}

void AvoidControlsInAlternateSet(TerminalCharset& charset, const char* acsc) {
  // Steps through whole pairs: a null string changes nothing and an odd letter at the end is
  // ignored.
  for (std::size_t i = 0; acsc != nullptr && acsc[i] != '\0' && acsc[i + 1] != '\0'; i += 2) {
    const auto sent = static_cast<unsigned char>(acsc[i + 1]);
    if (sent < 0x80 || sent >= 0xA0) continue;
    for (int byte = 0; byte < 256; ++byte) {
      TerminalCharset::Glyph& glyph = charset.screen[byte];
      // Several glyphs can share a letter, so the search goes on after a match: if 'q' is hit,
      // 0xC4 becomes '-' and 0xCD '='. Glyphs that the set has itself are not marked as line
      // drawing and stay.
      if (glyph.line_drawing && glyph.ch == static_cast<unsigned char>(acsc[i]))
        glyph = {static_cast<char32_t>(PlainCharacter(static_cast<std::uint8_t>(byte))), false};
    }
  }
}

}  // namespace platform
