// The rows of the screen model as text for a reader beyond the program: plain UTF-8, or with the
// cells' colours as ANSI SGR sequences. The SGR writer allocates nothing, so that the last screen
// can also be written from a signal handler.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/pc/cp437.h"
#include "platform/pc/screen.h"

namespace platform {

// How the screen's colours are shown: sixteen text colours, eight and bold for the bright ones,
// or none (a terminal without colour, or NO_COLOR asked for). Without colour, as on a
// monochrome PC display, bright text is bold, a cell on a background other than black is in
// reverse video, and blinking stays.
enum class ColourMode { kSixteen, kEight, kNone };

// DOS numbers its colours blue 1, green 2, red 4; curses and ANSI red 1, green 2, blue 4.
constexpr int AnsiOfDos(int colour) {
  return ((colour & 1) << 2) | (colour & 2) | ((colour & 4) >> 2);
}

// One row as plain text: UTF-8, trailing blanks removed.
std::string PlainRowText(const Screen& screen, int row);
// The same, added to the end of `text`, for a writer of many rows.
void AppendPlainRowText(const Screen& screen, int row, std::string& text);
// The most bytes that a row's plain text takes: every glyph in its longest UTF-8.
inline constexpr std::size_t kPlainRowTextMost = kScreenColumns * sizeof(PrintedGlyph::bytes);
// The same, written at `out`, which has room for kPlainRowTextMost bytes (all of which it may
// use while it works); returns the text's length.
std::size_t WritePlainRowText(const Screen& screen, int row, char* out);
// Code page 437 characters as a row's plain text is made of them: UTF-8, trailing blanks
// removed. Characters that are all printable ASCII are their own text; any others are written
// at `room`, which has space for sizeof(PrintedGlyph::bytes) bytes a character (all of which it
// may use while it works).
std::string_view PlainText(const char* chars, std::size_t count, char* room);

// Where text goes.
class TextOut {
 public:
  virtual void Put(std::string_view text) = 0;

 protected:
  ~TextOut() = default;
};

// A fixed buffer; what does not fit is dropped.
class BufferOut final : public TextOut {
 public:
  BufferOut(char* buffer, std::size_t size) : buffer_(buffer), size_(size) {}
  void Put(std::string_view text) override;
  std::size_t length() const { return length_; }

 private:
  char* buffer_;
  std::size_t size_;
  std::size_t length_ = 0;
};

// The end of a string.
class StringOut final : public TextOut {
 public:
  explicit StringOut(std::string& text) : text_(text) {}
  void Put(std::string_view text) override { text_.append(text); }

 private:
  std::string& text_;
};

// Columns 1 to last_column of a row in their colours: before the first cell, and wherever a cell
// looks other than the one before it, the SGR sequence that sets its look from the terminal's
// plain state (text colours 30-37, the bright ones 90-97 in sixteen colours or bold in eight,
// backgrounds 40-47; without colour bold and reverse video; blinking 5); each glyph as `glyphs`
// prints it (UTF-8 without), a 0 byte as a blank; after the last cell a reset to the plain
// state. Nothing for a row of no columns, and no line end.
void WriteSgrRow(TextOut& out, const Screen& screen, int row, int last_column, ColourMode mode,
                 const PrintedGlyphs* glyphs = nullptr);

}  // namespace platform
