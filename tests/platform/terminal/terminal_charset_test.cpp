// The screen's glyphs in the terminal's character set: UTF-8 as ever, an 8-bit set with its own
// characters, line drawing in the alternate character set, plain stand-ins, and never a byte
// that such a terminal takes for a control code.
#include "platform/terminal/terminal_charset.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/pc/cp437.h"

namespace {

using platform::CharsetOfCodeset;
using platform::TerminalCharset;

std::string Printed(const TerminalCharset& charset, std::uint8_t byte) {
  return std::string(charset.printed[byte].bytes, charset.printed[byte].length);
}

// How the screen shows a byte: "=X" for the set's own character X (as UTF-8 for reading),
// "acs q" for line drawing, and the printed bytes after a slash.
std::string Shown(const TerminalCharset& charset, std::uint8_t byte) {
  const TerminalCharset::Glyph& glyph = charset.screen[byte];
  std::string out;
  if (glyph.line_drawing) {
    out = "acs " + std::string(1, static_cast<char>(glyph.ch));
  } else if (glyph.ch < 0x80) {
    out = "=" + std::string(1, static_cast<char>(glyph.ch));
  } else {
    out = "=" + std::string(platform::Cp437ToUtf8(byte));
    EXPECT_EQ(glyph.ch, platform::Cp437ToUnicode(byte));
  }
  std::string printed;
  for (unsigned char c : Printed(charset, byte)) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", c);
    printed += hex;
  }
  return out + " /" + printed;
}

TEST(TerminalCharset, Utf8ShowsEveryGlyphAsItIs) {
  const TerminalCharset charset = CharsetOfCodeset("UTF-8");
  EXPECT_TRUE(charset.utf8);
  for (int byte = 0; byte < 256; ++byte) {
    const auto b = static_cast<std::uint8_t>(byte);
    EXPECT_EQ(charset.screen[b].ch, platform::Cp437ToUnicode(b)) << byte;
    EXPECT_FALSE(charset.screen[b].line_drawing) << byte;
    EXPECT_EQ(Printed(charset, b), platform::Cp437ToUtf8(b)) << byte;
  }
  EXPECT_EQ(charset.input[0xE9 - 0x80], U'\u00E9');
}

TEST(TerminalCharset, AnEightBitSetHasItsOwnCharactersLineDrawingAndPlainStandIns) {
  struct Case {
    const char* set;
    std::uint8_t byte;
    const char* shown;
  };
  const Case cases[] = {
      {"ISO-8859-1", 'A', "=A /41"},
      {"ISO-8859-1", 0x82, "=é /e9"},       // é
      {"ISO-8859-1", 0x9C, "=£ /a3"},       // £
      {"ISO-8859-1", 0xF8, "=° /b0"},       // °
      {"ISO-8859-1", 0xFF, "=\u00A0 /a0"},  // no-break space
      {"ISO-8859-1", 0xC4, "acs q /2d"},    // ─
      {"ISO-8859-1", 0xCD, "acs q /3d"},    // ═
      {"ISO-8859-1", 0xC9, "acs l /2b"},    // ╔
      {"ISO-8859-1", 0xBA, "acs x /7c"},    // ║
      {"ISO-8859-1", 0xCE, "acs n /2b"},    // ╬
      {"ISO-8859-1", 0xB1, "acs a /23"},    // ▒
      {"ISO-8859-1", 0xDB, "acs 0 /23"},    // █
      {"ISO-8859-1", 0x18, "acs - /5e"},    // ↑
      {"ISO-8859-1", 0xFB, "=v /76"},       // √, the option selector's mark
      {"ISO-8859-1", 0x01, "=o /6f"},       // ☺
      {"ISO-8859-1", 0xE0, "=a /61"},       // α
      {"ISO-8859-1", 0xAB, "=½ /bd"},       // ½, which ISO 8859-15 gave up for Œ
      {"ISO-8859-15", 0xAB, "=/ /2f"},
      // KOI8-R has ═ in its upper half, but ─ only at 0x80, a control code elsewhere
      {"KOI8-R", 0xCD, "=═ /a0"},
      {"KOI8-R", 0xC4, "acs q /2d"},
      {"KOI8-R", 0x82, "=e /65"},
      {"CP1251", 0x82, "=e /65"},
      {"NO-SUCH-SET", 0x82, "=e /65"},
      {"NO-SUCH-SET", 0xCD, "acs q /3d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.set) + " " + std::to_string(c.byte));
    const TerminalCharset charset = CharsetOfCodeset(c.set);
    EXPECT_FALSE(charset.utf8);
    EXPECT_EQ(Shown(charset, c.byte), c.shown);
  }
}

TEST(TerminalCharset, NoEightBitSetEverGetsAByteFrom128To159) {
  for (const char* set : {"ISO-8859-1", "ISO-8859-2", "ISO-8859-5", "ISO-8859-15", "KOI8-R",
                          "KOI8-U", "CP1251", "CP1252", "CP850", "CP437"}) {
    SCOPED_TRACE(set);
    const TerminalCharset charset = CharsetOfCodeset(set);
    for (int byte = 0; byte < 256; ++byte) {
      const auto b = static_cast<std::uint8_t>(byte);
      for (unsigned char c : Printed(charset, b)) {
        EXPECT_TRUE(c >= 0x20 && (c < 0x7F || c >= 0xA0)) << byte << " as " << int{c};
      }
      // What curses sends for the screen is that same byte, or ASCII.
      const TerminalCharset::Glyph& glyph = charset.screen[b];
      if (!glyph.line_drawing && glyph.ch >= 0x80) {
        EXPECT_EQ(charset.printed[b].length, 1) << byte;
      }
    }
  }
}

// A terminal whose alternate set sends a glyph as a byte from 128 to 159 gets that glyph's line
// drawing as plain characters; the rest stays in the alternate set.
TEST(TerminalCharset, LineDrawingTheAlternateSetWouldSendAsAControlIsPlain) {
  TerminalCharset charset = CharsetOfCodeset("ISO-8859-1");
  platform::AvoidControlsInAlternateSet(charset,
                                        "q\x84x|}\x9f`\xa0"
                                        "a");
  const std::pair<std::uint8_t, const char*> cases[] = {
      {0xC4, "=- /2d"},     // ─, sent as 0x84
      {0xCD, "== /3d"},     // ═, the same letter
      {0xBA, "acs x /7c"},  // ║, sent as '|'
      {0x04, "acs ` /2a"},  // ♦, sent as 0xA0: no control
      {0xB1, "acs a /23"},  // ▒, not in the table: as the terminal type has it
  };
  for (const auto& [byte, shown] : cases) {
    SCOPED_TRACE(byte);
    EXPECT_EQ(Shown(charset, byte), shown);
  }
  TerminalCharset untouched = CharsetOfCodeset("ISO-8859-1");
  platform::AvoidControlsInAlternateSet(untouched, nullptr);
  EXPECT_EQ(Shown(untouched, 0xC4), "acs q /2d");
}

TEST(TerminalCharset, TheBytesTypedInAnEightBitSetAreItsCharacters) {
  const TerminalCharset latin1 = CharsetOfCodeset("ISO-8859-1");
  EXPECT_EQ(latin1.input[0xE9 - 0x80], U'\u00E9');
  EXPECT_EQ(latin1.input[0x9A - 0x80], U'\u009A');
  const TerminalCharset koi8 = CharsetOfCodeset("KOI8-R");
  EXPECT_EQ(koi8.input[0xC1 - 0x80], U'\u0430');
  EXPECT_EQ(koi8.input[0xA0 - 0x80], U'\u2550');
  const TerminalCharset unknown = CharsetOfCodeset("NO-SUCH-SET");
  EXPECT_EQ(unknown.input[0xE9 - 0x80], U'\uFFFD');
}

TEST(TerminalCharset, EveryGlyphHasAPlainStandIn) {
  for (int byte = 0; byte < 256; ++byte) {
    const char plain = platform::PlainCharacter(static_cast<std::uint8_t>(byte));
    EXPECT_TRUE(plain >= 0x20 && plain < 0x7F) << byte;
  }
  EXPECT_EQ(platform::PlainCharacter('A'), 'A');
  EXPECT_EQ(platform::PlainCharacter(0x9A), 'U');  // Ü
  EXPECT_EQ(platform::PlainCharacter(0xCD), '=');  // ═
}

}  // namespace
