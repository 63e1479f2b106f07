// The writers through which every text reaches the screen. A backtick and a code letter set the
// text colour for what follows; WriteCodedAt also knows tilde background codes. Each takes its
// text by value as a view, of which the first 255 characters are written, and leaves the
// caller's text as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "console/text.h"

// One space in the current colours, then a line end.
void WriteBlankLine();
// The text at the cursor with its colour codes applied; no line end.
void WriteCoded(std::string_view text);
void WriteCodedLn(std::string_view text);
// Mode 0 knows backtick codes only, any other mode tilde codes too, mode 1 alone gives the caret
// the value 0. Column 0 starts at the cursor; the line is ended only when column and row are 0.
// Starts in light grey on black and stops once the cursor reaches column 80.
void WriteCodedAt(std::uint8_t mode, std::uint8_t column, std::uint8_t row, std::string_view text);
// WriteCodedAt of the pieces joined, without a text made for them: for a line written from a
// few pieces many times over.
void WriteCodedAtJoined(std::uint8_t mode, std::uint8_t column, std::uint8_t row,
                        std::initializer_list<std::string_view> pieces);
// The characters that WriteCodedAt(mode, ...) shows of a text that holds glyphs only, in order,
// its colour codes taken out: the text is `size` bytes at `text`, and the 15 bytes after it
// must be there to read (what they hold does not matter). Written at `out`, which has room for
// the text's characters and 15 more.
struct ShownCharacters {
  std::size_t count = 0;
  bool printable_ascii = true;  // every one of them is 32 to 126
};
ShownCharacters CodedAtCharacters(std::uint8_t mode, const char* text, std::size_t size, char* out);
// "**" in red, then light grey.
void WriteAlertStars();
