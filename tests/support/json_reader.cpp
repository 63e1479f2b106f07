/*
 * Parses JSON by recursive descent into a tree of Json values. ReadValue chooses by the first
 * character and calls itself for array items and object members, so nesting in the text becomes
 * depth on the call stack. The methods share one position, which only moves forward. An error at
 * any depth leaves by exception, so the caller gets a whole tree or none.
 */
#include "support/json_reader.h"

#include <cstdint>
#include <stdexcept>

namespace testing_support {

namespace {

// Holds only a view, so the text must outlive the reader.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  Json ReadDocument() {
    Json value = ReadValue();
    SkipBlanks();
    // Only blanks may follow the value: "1 2" fails here at position 2.
    if (pos_ != text_.size()) Fail("text after the value");
    return value;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error("JSON: " + what + " at " + std::to_string(pos_));
  }
  void SkipBlanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\n' ||
                                   text_[pos_] == '\r' || text_[pos_] == '\t'))
      ++pos_;
  }
  bool Take(std::string_view word) {
    // Near the end substr gives a shorter piece, which cannot match, so nothing is read past the
    // text. The position moves only on a match, and blanks are not skipped here as they are in
    // Expect.
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }
  void Expect(char c) {
    SkipBlanks();
    if (pos_ >= text_.size() || text_[pos_] != c) Fail(std::string("expected ") + c);
    ++pos_;
  }
  static void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xc0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
      // Three bytes carry 4 + 6 + 6 bits: 0x20AC becomes E2 82 AC.
      out += static_cast<char>(0xe0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
      out += static_cast<char>(0xf0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (code & 0x3f));
    }
  }
  std::uint32_t ReadHex4() {
    if (pos_ + 4 > text_.size()) Fail("short \\u escape");
    const std::uint32_t code = std::stoul(std::string(text_.substr(pos_, 4)), nullptr, 16);
    pos_ += 4;
    return code;
  }
  std::string ReadString() {
    Expect('"');
    std::string out;
    for (;;) {
      if (pos_ >= text_.size()) Fail("unended string");
      const char c = text_[pos_++];
      if (c == '"') return out;
      // Without the cast, bytes of 0x80 and above would be negative where char is signed, and
      // UTF-8 text would be refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) Fail("control character in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) Fail("unended escape");
      const char e = text_[pos_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'u': {
          std::uint32_t code = ReadHex4();
          // Characters above 0xFFFF come as two escapes, each giving ten bits: D83D DE00 is
          // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
          if (code >= 0xd800 && code < 0xdc00 && Take("\\u"))
            code = 0x10000 + ((code - 0xd800) << 10) + (ReadHex4() - 0xdc00);
          AppendUtf8(out, code);
          break;
        }
        default:
          Fail("unknown escape");
      }
    }
  }
  Json ReadValue() {
    SkipBlanks();
    Json value;
    if (pos_ >= text_.size()) Fail("no value");
    const char c = text_[pos_];
    if (c == '{') {
      ++pos_;
      value.kind = Json::Kind::kObject;
      SkipBlanks();
      // The empty object is settled before the loop, so inside it a key must follow each comma,
      // and a trailing comma fails in ReadString. Arrays work alike: after a comma, "]" is no
      // value.
      if (Take("}")) return value;
      for (;;) {
        SkipBlanks();
        std::string key = ReadString();
        Expect(':');
        // The move is only a cast until the pair is built, after ReadValue has returned. Repeated
        // keys are all kept, and operator[] finds the first.
        value.members.emplace_back(std::move(key), ReadValue());
        SkipBlanks();
        if (Take("}")) return value;
        Expect(',');
      }
    }
    if (c == '[') {
      ++pos_;
      value.kind = Json::Kind::kArray;
      SkipBlanks();
      if (Take("]")) return value;
      for (;;) {
        value.items.push_back(ReadValue());
        SkipBlanks();
        if (Take("]")) return value;
        Expect(',');
      }
    }
    if (c == '"') {
      value.kind = Json::Kind::kString;
      value.text = ReadString();
      return value;
    }
    if (Take("null")) {
      value.kind = Json::Kind::kNull;
      return value;
    }
    if (Take("true") || Take("false")) {
      value.kind = Json::Kind::kBool;
      // Both words end in "e", so the letter before it decides: "u" in true, "s" in false.
      value.boolean = text_[pos_ - 1] == 'e' && text_[pos_ - 2] == 'u';
      return value;
    }
    const std::size_t start = pos_;
    while (pos_ < text_.size() &&
           std::string_view("+-0123456789.eE").find(text_[pos_]) != std::string_view::npos)
      ++pos_;
    // A character that can start no value leaves the scan where it began and ends here.
    if (start == pos_) Fail("no value");
    value.kind = Json::Kind::kNumber;
    value.number = std::stod(std::string(text_.substr(start, pos_ - start)));
    return value;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

Json ParseJson(const std::string& text) {
  return JsonReader(text).ReadDocument();
}

}  // namespace testing_support
