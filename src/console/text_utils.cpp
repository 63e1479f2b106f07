// Small functions on texts: numbers, fitting to a width, colour codes, upper case.
#include "console/text_utils.h"

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace {

char UpperOf(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsStrippedCodeLetter(char c) {
  return (c >= '0' && c <= '9') || c == '!' || c == '#' || c == '$' || c == '%' || c == ')' ||
         c == '@';
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

struct Reading {
  std::int32_t value = 0;
  // 0 when the whole text was read as a number, otherwise the 1-based position of the first
  // character that was not taken.
  std::size_t failed_at = 0;
};

// Reads the whole text as a number: spaces, an optional sign, then decimal digits or "$" and
// hexadecimal digits. A digit that would take the value out of the 32-bit signed range is the
// first character not taken, as any other character that cannot belong to the number.
Reading ReadNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  const std::int64_t limit =
      negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
               : std::numeric_limits<std::int32_t>::max();
  std::int64_t magnitude = 0;
  std::size_t digits = 0;
  for (; i < text.size(); ++i) {
    int digit =
        base == 16 ? HexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
    if (digit < 0) break;
    std::int64_t next = magnitude * base + digit;
    if (next > limit) break;
    magnitude = next;
    ++digits;
  }
  if (digits == 0 || i < text.size()) return Reading{0, i + 1};
  return Reading{static_cast<std::int32_t>(negative ? -magnitude : magnitude), 0};
}

}  // namespace

Text255 NumberText(std::int32_t n) {
  return Text255(std::to_string(n));
}

Text255 FitText(Text255 text, std::uint8_t width, char fill) {
  std::string fitted(text.view().substr(0, width));
  fitted.resize(width, fill);
  return Text255(fitted);
}

Text255 StripCodes(Text255 text) {
  std::string kept;
  StripCodes(text.view(), kept);
  return Text255(kept);
}

void StripCodes(std::string_view text, std::string& kept) {
  text = text.substr(0, Text255::kCapacity);
  kept.clear();
  std::size_t start = 0;
  for (std::size_t code = text.find('`'); code != std::string_view::npos;
       code = text.find('`', code + 1)) {
    if (code + 1 < text.size() && IsStrippedCodeLetter(text[code + 1])) {
      kept.append(text.substr(start, code - start));
      start = code + 2;
      ++code;
    }
  }
  kept.append(text.substr(start));
}

Text255 UpperCaseOf(Text255 text) {
  UpCaseInPlace(text);
  return text;
}

void UpCaseInPlace(Text255& text) {
  for (std::size_t i = 0; i < text.size(); ++i) text.Set(i, UpperOf(text[i]));
}

std::int32_t LeadingNumber(Text255 text) {
  Reading first = ReadNumber(text.view());
  if (first.failed_at == 0) return first.value;
  std::string_view cut = text.view().substr(0, first.failed_at - 1);
  if (cut.empty()) return 0;
  return ReadNumber(cut).value;
}
