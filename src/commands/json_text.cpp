// JSON text: objects, arrays and values written in order, texts from UTF-8 or code page 437.
#include "commands/json_text.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/pc/cp437.h"

namespace {

// The length of the well-formed UTF-8 sequence at the start of text, or 0.
std::size_t SequenceLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = lead < 0x80   ? 1
                       : lead < 0xc2 ? 0
                       : lead < 0xe0 ? 2
                       : lead < 0xf0 ? 3
                       : lead < 0xf5 ? 4
                                     : 0;
  if (length == 0 || length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80) return 0;
  const auto second = static_cast<unsigned char>(length > 1 ? text[1] : 0);
  // Overlong forms, UTF-16 surrogates and code points past U+10FFFF.
  if ((lead == 0xe0 && second < 0xa0) || (lead == 0xed && second >= 0xa0) ||
      (lead == 0xf0 && second < 0x90) || (lead == 0xf4 && second >= 0x90))
    return 0;
  return length;
}

// True for the bytes that a JSON string cannot hold as they stand, or that may start a
// sequence that is no UTF-8: control bytes, the quote, the backslash and the upper half.
constexpr std::array<bool, 256> kNeedsCare = [] {
  std::array<bool, 256> care{};
  for (int byte = 0; byte < 256; ++byte)
    care[static_cast<std::size_t>(byte)] =
        byte < 0x20 || byte >= 0x7f || byte == '"' || byte == '\\';
  return care;
}();

// Whether any of eight bytes needs care: is below 32, has its high bit set, or is 127, the quote
// or the backslash. Each test is the exact "some byte is zero" (or "below n") test of the bytes
// taken as one number.
bool AnyNeedsCare(std::uint64_t bytes) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  const auto below = [&](std::uint64_t v, std::uint64_t n) { return (v - kOnes * n) & ~v; };
  const auto zero = [&](std::uint64_t v) { return below(v, 1); };
  return ((below(bytes, 0x20) | bytes | zero(bytes ^ (kOnes * 0x7f)) |
           zero(bytes ^ (kOnes * std::uint64_t{'"'})) |
           zero(bytes ^ (kOnes * std::uint64_t{'\\'}))) &
          kHighBits) != 0;
}

// Where the run of bytes that stand as they are, from `at` on, ends.
std::size_t PlainRunEnd(std::string_view text, std::size_t at) {
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t bytes;
    std::memcpy(&bytes, text.data() + at, 8);
    if (AnyNeedsCare(bytes)) break;
  }
  while (at < text.size() && !kNeedsCare[static_cast<unsigned char>(text[at])]) ++at;
  return at;
}

// One byte or UTF-8 sequence at the start of utf8 that needs care, as the string holds it;
// returns how many bytes it took.
std::size_t AppendCareful(std::string& out, std::string_view utf8) {
  const std::size_t length = SequenceLength(utf8);
  if (length == 0) {
    out += "\\ufffd";  // a byte that is no UTF-8 (a host name, say) is shown as such
    return 1;
  }
  if (length > 1) {
    out.append(utf8.substr(0, length));
    return length;
  }
  const char c = utf8[0];
  switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    default: {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
      out += escaped;
    }
  }
  return 1;
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view utf8) {
  out += '"';
  std::size_t i = 0;
  while (i < utf8.size()) {
    // The bytes that stand as they are, nearly all of a text, go in as one run.
    const std::size_t run = PlainRunEnd(utf8, i);
    out.append(utf8.data() + i, run - i);
    i = run;
    if (i < utf8.size()) i += AppendCareful(out, utf8.substr(i));
  }
  out += '"';
}

std::string JsonString(std::string_view utf8) {
  std::string out;
  AppendJsonString(out, utf8);
  return out;
}

std::string Cp437TextToUtf8(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80)
      out += c;
    else
      out += platform::Cp437ToUtf8(byte);
  }
  return out;
}

void JsonWriter::BeforeValue() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_values_.empty()) return;
  if (has_values_.back()) out_ += ",";
  has_values_.back() = true;
  out_ += "\n" + std::string(2 * has_values_.size(), ' ');
}

JsonWriter& JsonWriter::BeginObject() {
  BeforeValue();
  out_ += "{";
  has_values_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::BeginArray() {
  BeforeValue();
  out_ += "[";
  has_values_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::Close(char bracket) {
  const bool had_values = has_values_.back();
  has_values_.pop_back();
  if (had_values) out_ += "\n" + std::string(2 * has_values_.size(), ' ');
  out_ += bracket;
  return *this;
}

JsonWriter& JsonWriter::EndObject() {
  return Close('}');
}

JsonWriter& JsonWriter::EndArray() {
  return Close(']');
}

JsonWriter& JsonWriter::Key(std::string_view name) {
  BeforeValue();
  out_ += JsonString(name) + ": ";
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::Cp437(std::string_view text) {
  return Utf8(Cp437TextToUtf8(text));
}

JsonWriter& JsonWriter::Utf8(std::string_view text) {
  BeforeValue();
  out_ += JsonString(text);
  return *this;
}

JsonWriter& JsonWriter::Number(std::int64_t value) {
  BeforeValue();
  out_ += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
  BeforeValue();
  out_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::Null() {
  BeforeValue();
  out_ += "null";
  return *this;
}
