// The coded writers: a text's backtick colour codes (and, at a position, tilde background
// codes) turned into colour changes as it is written.
#include "console/coded_output.h"

#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/pc/console.h"

namespace console = platform::console;

namespace {

// The text colour a backtick code letter stands for, the same in every writer; nullopt for a
// character that is no colour letter. The caret is handled by WriteCodedAt itself.
std::optional<int> CodeColour(char letter) {
  switch (letter) {
    case '0':
      return 10;
    case '!':
      return 11;
    case '@':
      return 12;
    case '#':
      return 13;
    case '$':
      return 14;
    case '%':
      return 15;
    default:
      if (letter >= '1' && letter <= '9') return letter - '0';
      return std::nullopt;
  }
}

// Writes the text, each backtick and colour letter turned into a colour change. A backtick
// without a colour letter after it is shown as it stands and the scan goes on with the next
// character, which may itself start a code: data never loses a character from view.
void WriteWithCodes(std::string_view text) {
  std::size_t start = 0;
  for (;;) {
    std::size_t search = text.find('`', start);
    while (search != std::string_view::npos &&
           (search + 1 >= text.size() || !CodeColour(text[search + 1]))) {
      search = text.find('`', search + 1);
    }
    if (search == std::string_view::npos) {
      console::WriteText(text.substr(start));
      return;
    }
    console::WriteText(text.substr(start, search - start));
    console::SetTextColour(*CodeColour(text[search + 1]));
    start = search + 2;
  }
}

}  // namespace

void WriteBlankLine() {
  console::WriteChar(' ');
  console::EndLine();
}

void WriteCoded(Text255 text) {
  WriteWithCodes(text.view());
}

void WriteCodedLn(Text255 text) {
  WriteWithCodes(text.view());
  console::EndLine();
}

void WriteCodedAt(std::uint8_t mode, std::uint8_t column, std::uint8_t row, Text255 text) {
  int text_colour = 7;
  int background = 0;
  const bool tildes = mode != 0;
  if (column != 0) console::MoveCursor(column, row);
  console::SetBackground(background);
  console::SetTextColour(text_colour);

  const std::string_view s = text.view();
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const bool code_char = c == '`' || (tildes && c == '~');
    if (code_char && i + 1 < s.size()) {
      const char letter = s[i + 1];
      std::optional<int> value = CodeColour(letter);
      if (letter == '^' && mode == 1) value = 0;
      if (value) {
        if (c == '`') {
          if (*value != background) text_colour = *value;
        } else if (*value % 8 != text_colour) {
          background = *value % 8;
        }
      }
      // The caret is a code letter in every mode, with a colour only in mode 1.
      if (value || letter == '^') {
        console::SetBackground(background);
        console::SetTextColour(text_colour);
        ++i;
      }
      // Otherwise the code character is dropped and its letter taken as the next character.
    } else {
      console::WriteChar(static_cast<std::uint8_t>(c));
    }
    if (console::CursorColumn() >= 80) return;
  }
  if (column == 0 && row == 0) console::EndLine();
}

void WriteAlertStars() {
  console::SetTextColour(4);
  console::WriteText("**");
  console::SetTextColour(7);
}
