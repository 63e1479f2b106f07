// Code page 437: the glyph of every byte in Unicode and UTF-8, and the byte of a typed character.
#include "platform/pc/cp437.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using platform::Cp437ToUnicode;
using platform::Cp437ToUtf8;
using platform::UnicodeToCp437;

// The byte is an int so that a trace prints it as a number, not as a character; the calls cast it
// down.
struct GlyphCase {
  int byte;
  char32_t code;
  std::string utf8;
};

TEST(Cp437, GlyphsOfControlCodesAsciiAndTheUpperHalf) {
  // Bytes 0 and 32 both show as a space. The glyph of 255 is written as an escape because a
  // no-break space looks like a plain one in the source.
  const GlyphCase cases[] = {
      {0, U' ', " "},   {1, U'☺', "☺"},   {2, U'☻', "☻"},   {7, U'•', "•"},
      {8, U'◘', "◘"},   {10, U'◙', "◙"},  {13, U'♪', "♪"},  {20, U'¶', "¶"},
      {21, U'§', "§"},  {26, U'→', "→"},  {27, U'←', "←"},  {31, U'▼', "▼"},
      {32, U' ', " "},  {65, U'A', "A"},  {126, U'~', "~"}, {127, U'⌂', "⌂"},
      {128, U'Ç', "Ç"}, {156, U'£', "£"}, {176, U'░', "░"}, {177, U'▒', "▒"},
      {178, U'▓', "▓"}, {186, U'║', "║"}, {205, U'═', "═"}, {219, U'█', "█"},
      {225, U'ß', "ß"}, {251, U'√', "√"}, {254, U'■', "■"}, {255, U'\u00A0', "\u00A0"},
  };
  for (const GlyphCase& c : cases) {
    SCOPED_TRACE(c.byte);
    EXPECT_EQ(Cp437ToUnicode(static_cast<std::uint8_t>(c.byte)), c.code);
    EXPECT_EQ(Cp437ToUtf8(static_cast<std::uint8_t>(c.byte)), c.utf8);
  }
}

// A slip in the written-out part of the table shows as two bytes with one glyph.
TEST(Cp437, EveryByteButZeroHasAGlyphOfItsOwn) {
  // Maps each glyph to the first byte that gave it: emplace leaves an existing entry alone, so a
  // failure can name both bytes. Byte 0 is left out because it shares the space with 32.
  std::map<char32_t, int> seen;
  for (int byte = 1; byte < 256; ++byte) {
    auto [it, fresh] = seen.emplace(Cp437ToUnicode(static_cast<std::uint8_t>(byte)), byte);
    EXPECT_TRUE(fresh) << "bytes " << it->second << " and " << byte << " share a glyph";
  }
}

TEST(Cp437, TypedCharactersBackToBytes) {
  // Going back is no plain inverse: byte 1 shows as ☺, yet a typed ☺ has no byte, while a carriage
  // return stays 13.
  const std::pair<char32_t, std::optional<std::uint8_t>> cases[] = {
      {U'a', 97},           {U'\r', 13},          {U'\x1b', 27},        {U'é', 130},
      {U'£', 156},          {U'ß', 225},          {U'√', 251},          {U'░', 176},
      {U'\u00A0', 255},     {U'€', std::nullopt}, {U'☺', std::nullopt}, {U'→', std::nullopt},
      {U'😀', std::nullopt},
  };
  for (const auto& [ch, byte] : cases) {
    SCOPED_TRACE(static_cast<std::uint32_t>(ch));
    EXPECT_EQ(UnicodeToCp437(ch), byte);
  }
  // In the upper half every byte must survive the round trip; an empty result equals no number, so
  // a missing glyph fails too.
  for (int byte = 128; byte < 256; ++byte) {
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(byte))), byte);
  }
}

}  // namespace
