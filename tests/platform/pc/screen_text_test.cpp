// The screen model's rows as text: plain, and with their colours as SGR sequences.
#include "platform/pc/screen_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace {

using platform::ColourMode;
using platform::Screen;

void Write(Screen& screen, std::string_view text) {
  // Going through uint8_t keeps bytes from 0x80 up, such as \xcd, in the range 128 to 255 where
  // char is signed.
  for (char c : text) screen.WriteChar(static_cast<std::uint8_t>(c));
}

// StringOut puts what WriteSgrRow emits into text, so the tests can compare whole rows. Without a
// glyph table of the caller's, byte 0xC4 comes out as ─ in UTF-8.
std::string SgrRow(const Screen& screen, int row, int last_column, ColourMode mode,
                   const platform::PrintedGlyphs* glyphs = nullptr) {
  std::string text;
  platform::StringOut out(text);
  platform::WriteSgrRow(out, screen, row, last_column, mode, glyphs);
  return text;
}

TEST(ScreenText, DosColoursSwapBlueAndRedForAnsi) {
  const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int dos = 0; dos < 8; ++dos) EXPECT_EQ(platform::AnsiOfDos(dos), ansi[dos]) << dos;
  EXPECT_EQ(platform::AnsiOfDos(9), 4);  // the bright colours' low bits
}

TEST(ScreenText, APlainRowIsUtf8WithoutTrailingBlanks) {
  Screen screen;
  Write(screen, " a\x01\xcd  ");
  screen.SetBackground(4);
  Write(screen, "  ");  // blanks on red are blanks all the same
  EXPECT_EQ(platform::PlainRowText(screen, 1), " a☺═");
  EXPECT_EQ(platform::PlainRowText(screen, 2), "");
}

// No byte's glyph is printed with a line end, so that rows' plain texts may be handed over one
// after another, each followed by one: not in a row of cells, nor made of characters.
TEST(ScreenText, APlainTextNeverHoldsALineEnd) {
  for (int byte = 0; byte < 256; ++byte) {
    const platform::PrintedGlyph& glyph = platform::Utf8Glyphs()[static_cast<std::size_t>(byte)];
    EXPECT_EQ(std::string_view(glyph.bytes, glyph.length).find('\n'), std::string_view::npos)
        << byte;
  }
  // Each pass takes at most one screen row of byte values, and min cuts the last pass at 256.
  for (int first = 0; first < 256; first += platform::kScreenColumns) {
    std::string chars;
    for (int byte = first; byte < std::min(256, first + platform::kScreenColumns); ++byte)
      chars += static_cast<char>(byte);
    Screen screen;
    // The bytes go straight into the cells, so that 10 and 13 are in the row whatever WriteChar
    // would do with them. Columns count from 1, hence the + 1.
    for (std::size_t column = 0; column < chars.size(); ++column)
      screen.CellAt(static_cast<int>(column) + 1, 1).ch = static_cast<std::uint8_t>(chars[column]);
    char room[platform::kPlainRowTextMost];
    EXPECT_EQ(platform::PlainText(chars.data(), chars.size(), room).find('\n'),
              std::string_view::npos)
        << first;
    EXPECT_EQ(platform::PlainRowText(screen, 1).find('\n'), std::string::npos) << first;
  }
}

TEST(ScreenText, AnSgrRowSetsEachNewLookAndEndsWithAReset) {
  Screen screen;
  Write(screen, "ab");
  // Adding 16 to a colour makes it blink, the 5 in the expected sequences. Colour 14 is 8 + 6, and
  // 6 maps to ANSI 3, so it shows as 93 with sixteen colours and as 33;1 with eight.
  screen.SetTextColour(14 + 16);
  screen.SetBackground(1);
  Write(screen, "c");
  // A zero byte still fills a cell: it is expected as a blank in the look of the c before it, with
  // no new sequence.
  screen.WriteChar(0);
  screen.RestoreStartColours();
  Write(screen, "d");
  struct Case {
    int last_column;
    ColourMode mode;
    const char* text;
  };
  // The row is a, b, c, the zero byte and d. Stopping at column 3 still ends with the reset, while
  // column 0 gives no bytes at all, not even a reset.
  const Case cases[] = {
      {5, ColourMode::kSixteen, "\x1b[0;37;40mab\x1b[0;93;44;5mc \x1b[0;37;40md\x1b[0m"},
      {5, ColourMode::kEight, "\x1b[0;37;40mab\x1b[0;33;1;44;5mc \x1b[0;37;40md\x1b[0m"},
      {5, ColourMode::kNone, "\x1b[0mab\x1b[0;1;7;5mc \x1b[0md\x1b[0m"},
      {3, ColourMode::kSixteen, "\x1b[0;37;40mab\x1b[0;93;44;5mc\x1b[0m"},
      {0, ColourMode::kSixteen, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SgrRow(screen, 1, c.last_column, c.mode), c.text);
  }
}

TEST(ScreenText, GlyphsGoOutAsTheTableGivesThemAndABufferIsNotOverrun) {
  Screen screen;
  Write(screen, "\xc4x");
  platform::PrintedGlyphs glyphs;
  glyphs[0xC4] = {{'-'}, 1};
  glyphs['x'] = {{'\xc3', '\x97'}, 2};
  EXPECT_EQ(SgrRow(screen, 1, 2, ColourMode::kNone, &glyphs), "\x1b[0m-\xc3\x97\x1b[0m");
  EXPECT_EQ(SgrRow(screen, 1, 2, ColourMode::kNone), "\x1b[0m─x\x1b[0m");

  char buffer[8];
  // A mark just past the six bytes BufferOut is given; it must survive the write.
  buffer[6] = '!';
  platform::BufferOut out(buffer, 6);
  platform::WriteSgrRow(out, screen, 1, 2, ColourMode::kNone);
  EXPECT_EQ(out.length(), 6u);
  // The reset takes four bytes, which leaves room for two of the three bytes of ─: the cut falls
  // inside the character.
  EXPECT_EQ(std::string(buffer, 6), "\x1b[0m\xe2\x94");
  EXPECT_EQ(buffer[6], '!');
}

}  // namespace
