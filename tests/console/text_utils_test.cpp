/*
 * Checks the text helpers against tables of inputs and exact results. The tests share only
 * constants and need no console, so their order does not matter. The rows lean towards the edges:
 * empty text, width 0, the 255-character length, incomplete codes and the ends of the 32-bit
 * range.
 */
#include "console/text_utils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

TEST(TextUtilsTest, NumberText) {
  struct Case {
    std::int32_t n;
    std::string text;
  };
  // The magnitude of kMin is one more than kMax, so it cannot be negated within 32 bits and gets
  // its own row.
  const Case cases[] = {
      {0, "0"},
      {7, "7"},
      {-7, "-7"},
      {1000000, "1000000"},
      {kMax, "2147483647"},
      {kMin, "-2147483648"},
  };
  for (const Case& c : cases) EXPECT_EQ(NumberText(c.n).str(), c.text) << c.n;
}

TEST(TextUtilsTest, FitText) {
  struct Case {
    std::string text;
    std::uint8_t width;
    char fill;
    std::string fitted;
  };
  // The result has exactly the given width, cut or filled on the right. Colour codes count as
  // plain characters here, so a code and two letters cut to 3 lose the last letter.
  const Case cases[] = {
      {"abc", 5, ' ', "abc  "},
      {"abcdef", 3, ' ', "abc"},
      {"abc", 3, ' ', "abc"},
      {"", 4, ' ', "    "},
      {"abc", 0, ' ', ""},
      {"", 0, ' ', ""},
      {"ab", 4, '.', "ab.."},
      {"`4ab", 3, ' ', "`4a"},
      {std::string(255, 'x'), 255, ' ', std::string(255, 'x')},
      {"x", 255, '-', "x" + std::string(254, '-')},
  };
  for (const Case& c : cases) {
    // The width is cast because a std::uint8_t would print as a character.
    EXPECT_EQ(FitText(c.text, c.width, c.fill).str(), c.fitted) << c.text << " " << int(c.width);
  }
}

TEST(TextUtilsTest, StripCodes) {
  struct Case {
    std::string text;
    std::string stripped;
  };
  // A backtick that stays uses up only itself. In the row with two backticks before 1x, the first
  // is kept and the second still opens a code with the 1, leaving a backtick and x.
  const Case cases[] = {
      {"`%Ready", "Ready"},
      {"`1a`2b`3c`4d`5e`6f`7g`8h`9i`0j", "abcdefghij"},
      {"`!a`@b`#c`$d`%e", "abcde"},
      {"a`)b", "ab"},
      // A backtick before a character that is no code letter stays, with that character.
      {"`^x", "`^x"},
      {"`rx", "`rx"},
      {"`~4", "`~4"},
      {"a`", "a`"},
      {"`", "`"},
      {"``1x", "`x"},
      {"```", "```"},
      {"`1`2`3", ""},
      {"~4 stays", "~4 stays"},
      {"", ""},
      {"  `0LORD `%news", "  LORD news"},
  };
  for (const Case& c : cases) EXPECT_EQ(StripCodes(c.text).str(), c.stripped) << c.text;
}

TEST(TextUtilsTest, UpperCase) {
  struct Case {
    std::string text;
    std::string upper;
  };
  // Only a to z change; bytes from 0x80 up pass through as they are.
  const Case cases[] = {
      {"abc xyz", "ABC XYZ"},
      {"MirePlay.dat", "MIREPLAY.DAT"},
      {"c:\\doors\\lord\\", "C:\\DOORS\\LORD\\"},
      {"09!`~{}@[]^_`|", "09!`~{}@[]^_`|"},
      {"\x81\x82\xa0\xa4\xe1\xff", "\x81\x82\xa0\xa4\xe1\xff"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UpperCaseOf(c.text).str(), c.upper) << c.text;
    Text255 in_place(c.text);
    UpCaseInPlace(in_place);
    EXPECT_EQ(in_place.str(), c.upper) << c.text;
  }
}

TEST(TextUtilsTest, LeadingNumber) {
  struct Case {
    std::string text;
    std::int32_t value;
  };
  // Leading spaces, one sign and a dollar sign for hexadecimal may precede the digits; without a
  // digit the result is 0. For 2147483648, the reading reaches 214748364, and adding the final 8
  // would pass kMax, so that value is returned. With a minus sign the same digits fit, giving
  // kMin.
  const Case cases[] = {
      {"3", 3},
      {"12abc", 12},
      {"5 visits", 5},
      {" 4", 4},
      {"   17", 17},
      {"12 ", 12},
      {"007", 7},
      {"abc", 0},
      {"", 0},
      {" ", 0},
      {"-", 0},
      {"+", 0},
      {"- 5", 0},
      {"+-3", 0},
      {"$1F", 31},
      {"$1f", 31},
      {"$", 0},
      {"$G", 0},
      {"$1G", 1},
      {"1$", 1},
      {"0x10", 0},
      {"+2", 2},
      {"-12", -12},
      {"  -12x", -12},
      {"-$1F", -31},
      {"2147483647", kMax},
      {"-2147483648", kMin},
      {"$7FFFFFFF", kMax},
      {"-$80000000", kMin},
      // Out of range: the digit that would leave the range is where the reading stops.
      {"2147483648", 214748364},
      {"-2147483649", -214748364},
      {"99999999999", 999999999},
      {"$80000000", 0x8000000},
      {"$FFFFFFFF", 0xFFFFFFF},
      {"300", 300},
      {std::string(255, '1'), 1111111111},
  };
  for (const Case& c : cases) EXPECT_EQ(LeadingNumber(c.text), c.value) << "\"" << c.text << "\"";
}

}  // namespace
