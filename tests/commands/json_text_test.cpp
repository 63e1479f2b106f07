// JSON strings: what must be escaped is escaped, and bytes that are not UTF-8 cannot make the
// answer a text that a JSON reader refuses.
#include "commands/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(JsonText, StringsAreEscapedAndAlwaysUtf8) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"MY BBS", "\"MY BBS\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\r\n\t", "\"\\r\\n\\t\""},
      {std::string("\x00\x01\x1b\x1f\x7f", 5), "\"\\u0000\\u0001\\u001b\\u001f\\u007f\""},
      {"caf\xc3\xa9 \xe2\x98\xba \xf0\x9f\x90\x89",
       "\"caf\xc3\xa9 \xe2\x98\xba \xf0\x9f\x90\x89\""},
      // Escapes at both ends of a long run of plain text, glyphs and a control byte in it.
      {"\"" + std::string(40, 'x') + "\xe2\x98\xba\x1b" + std::string(20, 'y') + "\\",
       "\"\\\"" + std::string(40, 'x') + "\xe2\x98\xba\\u001b" + std::string(20, 'y') + "\\\\\""},
      {"\xff", "\"\\ufffd\""},                                   // no UTF-8 lead byte
      {"\xc3", "\"\\ufffd\""},                                   // cut short
      {"\xc0\xaf", "\"\\ufffd\\ufffd\""},                        // overlong "/"
      {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},             // a UTF-16 surrogate
      {"\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},  // past U+10FFFF
  };
  for (const Case& c : cases) EXPECT_EQ(JsonString(c.in), c.out) << c.in;
}

// A byte is escaped alike wherever it stands in a long plain text, as on its own: at either end
// of eight bytes looked at together, and past them.
TEST(JsonText, EveryByteIsEscapedAlikeWhereverItStands) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string alone(1, static_cast<char>(byte));
    const std::string escaped = JsonString(alone).substr(1, JsonString(alone).size() - 2);
    for (std::size_t at : {0u, 1u, 7u, 8u, 15u, 16u, 23u}) {
      std::string text(24, 'a');
      text[at] = static_cast<char>(byte);
      const std::string expected =
          "\"" + std::string(at, 'a') + escaped + std::string(23 - at, 'a') + "\"";
      EXPECT_EQ(JsonString(text), expected) << "byte " << byte << " at " << at;
    }
  }
}

TEST(JsonText, CodePage437KeepsControlBytesAndShowsTheUpperHalfAsItsGlyphs) {
  EXPECT_EQ(Cp437TextToUtf8("\x01\x82\xb0\xff"), "\x01\xc3\xa9\xe2\x96\x91\xc2\xa0");
  JsonWriter json;
  json.BeginObject();
  json.Key("board").Cp437("`!FEN\x01\x82");
  json.Key("known").NumberIf(false, 3);
  json.Key("list").BeginArray().Number(1).Bool(true).EndArray();
  json.Key("empty").BeginArray().EndArray();
  json.EndObject();
  EXPECT_EQ(json.Finished(),
            "{\n"
            "  \"board\": \"`!FEN\\u0001\xc3\xa9\",\n"
            "  \"known\": null,\n"
            "  \"list\": [\n"
            "    1,\n"
            "    true\n"
            "  ],\n"
            "  \"empty\": []\n"
            "}\n");
}

}  // namespace
