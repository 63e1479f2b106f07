/*
 * Translates between code page 437 bytes and Unicode through one table of 256 glyphs, each kept
 * both as a code point and as UTF-8. The first lookup that needs the table builds it: the lower
 * half from constants and ASCII, the upper half through iconv. After that it is only read, by the
 * byte-to-glyph functions directly and by the reverse lookup as a linear search.
 */
#include "platform/pc/cp437.h"

#include <iconv.h>

#include <algorithm>
#include <array>

namespace platform {

namespace {

// What the PC shows for the control codes 0-31 and 127, which a character set converter passes
// through as controls.
constexpr std::array<char32_t, 32> kControlGlyphs = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};
constexpr char32_t kHouse = U'\u2302';

// The defaults make an entry that is never encoded a valid one-byte '?'.
struct Glyph {
  char32_t code = U'?';
  char utf8[4] = {'?'};
  std::uint8_t length = 1;
};

// Fills both forms together so that they agree. There is no four-byte case, so the code must be
// below 0x10000. U+263A, for example, becomes E2 98 BA.
void Encode(Glyph& glyph, char32_t code) {
  glyph.code = code;
  if (code < 0x80) {
    glyph.utf8[0] = static_cast<char>(code);
    glyph.length = 1;
  } else if (code < 0x800) {
    glyph.utf8[0] = static_cast<char>(0xC0 | (code >> 6));
    glyph.utf8[1] = static_cast<char>(0x80 | (code & 0x3F));
    glyph.length = 2;
  } else {
    glyph.utf8[0] = static_cast<char>(0xE0 | (code >> 12));
    glyph.utf8[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    glyph.utf8[2] = static_cast<char>(0x80 | (code & 0x3F));
    glyph.length = 3;
  }
}

// Decodes one UTF-8 character of at most three bytes (all code page 437 glyphs lie in the basic
// plane); anything else gives '?'.
char32_t Decode(const unsigned char* s, std::size_t n) {
  if (n == 1 && s[0] < 0x80) return s[0];
  if (n == 2 && (s[0] >> 5) == 6) return ((s[0] & 0x1Fu) << 6) | (s[1] & 0x3Fu);
  if (n == 3 && (s[0] >> 4) == 14)
    return ((s[0] & 0x0Fu) << 12) | ((s[1] & 0x3Fu) << 6) | (s[2] & 0x3Fu);
  return U'?';
}

// The upper half as the C library's converter has it, one byte at a time.
void FillUpperHalf(std::array<Glyph, 256>& glyphs) {
  iconv_t cd = iconv_open("UTF-8", "CP437");
  if (cd == reinterpret_cast<iconv_t>(-1)) return;  // stays '?'
  for (int byte = 128; byte < 256; ++byte) {
    char in[1] = {static_cast<char>(byte)};
    char out[8];
    char* in_ptr = in;
    char* out_ptr = out;
    std::size_t in_left = 1, out_left = sizeof out;
    // Null buffers put the converter back in its initial state, so a byte that failed cannot
    // affect the next.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // A byte that cannot be converted keeps its '?', and the loop goes on with the rest.
    if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<std::size_t>(-1)) continue;
    std::size_t n = sizeof out - out_left;
    Encode(glyphs[byte], Decode(reinterpret_cast<unsigned char*>(out), n));
  }
  iconv_close(cd);
}

const std::array<Glyph, 256>& Glyphs() {
  // A static local is initialised once, even when several threads make the first call together.
  static const std::array<Glyph, 256> glyphs = [] {
    std::array<Glyph, 256> g;
    for (int byte = 0; byte < 32; ++byte) Encode(g[byte], kControlGlyphs[byte]);
    for (int byte = 32; byte < 127; ++byte) Encode(g[byte], static_cast<char32_t>(byte));
    Encode(g[127], kHouse);
    FillUpperHalf(g);
    return g;
  }();
  return glyphs;
}

}  // namespace

char32_t Cp437ToUnicode(std::uint8_t byte) {
  return Glyphs()[byte].code;
}

// The view points into the static table, so it needs no copy, and it is not null-terminated: its
// length must be used.
std::string_view Cp437ToUtf8(std::uint8_t byte) {
  const Glyph& glyph = Glyphs()[byte];
  return {glyph.utf8, glyph.length};
}

const PrintedGlyphs& Utf8Glyphs() {
  static const PrintedGlyphs printed = [] {
    PrintedGlyphs table;
    for (int byte = 0; byte < 256; ++byte) {
      const Glyph& glyph = Glyphs()[static_cast<std::size_t>(byte)];
      std::copy(glyph.utf8, glyph.utf8 + glyph.length, table[static_cast<std::size_t>(byte)].bytes);
      table[static_cast<std::size_t>(byte)].length = glyph.length;
    }
    return table;
  }();
  return printed;
}

std::optional<std::uint8_t> UnicodeToCp437(char32_t ch) {
  // This also takes 127 and the controls as they are, so U+2302, the glyph of 127, finds no byte
  // below.
  if (ch < 0x80) return static_cast<std::uint8_t>(ch);
  const std::array<Glyph, 256>& glyphs = Glyphs();
  for (int byte = 128; byte < 256; ++byte) {
    // An upper entry left as '?' cannot match here, because its code, 0x3F, is below 0x80 and was
    // answered above.
    if (glyphs[byte].code == ch) return static_cast<std::uint8_t>(byte);
  }
  return std::nullopt;
}

}  // namespace platform
