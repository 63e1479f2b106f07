// Lines of a long listing held back from the screen while the front end does not look at the
// rows, or looks only at their text: only those still on the screen when it next looks are
// drawn, so that a listing of millions of lines costs a copy of each line rather than its
// drawing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "platform/pc/screen.h"

// Takes a line that WriteCodedAt(mode, 0, 0, ...) would write, its text the pieces joined, to
// be drawn before the screen is next used, exactly as it would have been written now. True
// when the line was taken; false when it must be written now: the front end looks at every
// row, or the line may not stay within its row (it is long, or holds a byte that is no glyph).
// A front end that takes rows as text is told the line's row and its text as it is taken, and
// a line that may not be all that its row holds (it starts after column 1, or other text stands
// after it) is not taken.
bool HoldLine(std::uint8_t mode, std::initializer_list<std::string_view> pieces);

// The lines of a numbered listing, each the line that WriteCodedAtJoined(mode, 0, 0, {before,
// number, after, name}) writes, taken one at a time. Where the front end is never handed the
// screen while the program works, they are written a batch at a time, so that the steps of
// holding a line that are alike for all of them are taken once a batch, and in the text of each
// row only the name has its codes taken out; the screen, the rows told and the front end's calls
// are those that writing each line as it is taken makes, also when the screen is used before
// the batch is written. One listing at a time takes lines.
class NumberedListing {
 public:
  // `before` and `after` must stay as they are while the listing takes lines.
  NumberedListing(std::uint8_t mode, std::string_view before, std::string_view after);
  NumberedListing(const NumberedListing&) = delete;
  NumberedListing& operator=(const NumberedListing&) = delete;
  ~NumberedListing() { Finish(); }

  // Takes the line of the number, in decimal, and the name.
  void Add(std::int16_t number, std::string_view name);
  // Writes the lines taken and not yet written.
  void Finish();

  // Lines taken before they are written.
  static constexpr std::size_t kBatch = 256;

 private:
  // The longest name kept for a batch: any longer one makes a line too long to be held.
  static constexpr std::size_t kLongestName = platform::kScreenColumns - 2;
  struct Line {
    std::int16_t number;
    std::uint8_t name_size;
    // Every byte of the name is a glyph.
    bool plain;
    // Every byte of it is printable ASCII.
    bool printable_ascii;
    // Where the characters it shows start, where they are one run of it; else 255.
    std::uint8_t shown_from;
    // The name, and the 15 bytes after it that are read with it sixteen at a time.
    char name[kLongestName + 15];
  };

  // Writes the line now, after the lines taken before it.
  void AddAlone(std::int16_t number, std::string_view name);
  // The batch has its first line, and is queued; or is full, and is written.
  void BatchChanged();
  static void WriteQueued();
  void Write();
  // Holds the lines from `at` on, up to `count`, that need none of the steps of a line of their
  // own, as far as they go; returns where it stopped. Those before `uneven_from` are plain and
  // have a roomy name.
  std::size_t HoldRun(std::size_t at, std::size_t count, std::size_t uneven_from);
  void WriteLine(std::int16_t number, std::string_view name) const;
  // Tells the rows of the lines from `at` to `end`, held on the last row, as text.
  void TellRowTexts(std::size_t at, std::size_t end) const;

  std::uint8_t mode_;
  std::string_view before_;
  std::string_view after_;
  // The text that `before` and `after` show, their codes taken out, side by side; and the
  // length of the first. Empty when a line's text cannot be made of the pieces' texts (a piece
  // ends with a code character, or holds a byte that is no glyph): then no batch is held whole.
  char shown_[2 * kLongestName + 30];
  std::size_t shown_before_ = 0;
  std::size_t shown_after_ = 0;
  bool runs_ = false;
  // Whether the fixed pieces show printable ASCII alone.
  bool shown_ascii_ = false;
  // The longest name whose line stays within its row with a number of any length.
  std::ptrdiff_t roomy_name_ = 0;
  std::array<Line, kBatch> lines_;
  std::size_t count_ = 0;
  // The first line of the batch that is not plain or has no roomy name, or kBatch.
  std::size_t uneven_from_ = kBatch;
};
