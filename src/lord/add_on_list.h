// LORD's add-on program list 3RDPARTY.DAT: a comment header, then two lines an entry; the rule
// by which its lines pair up, its reader line by line, and the check and the search, which take
// it as bits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/igm_config.h"
#include "console/text.h"
#include "platform/dos/dos.h"
#include "state/program_state.h"

// The module's program line after its directory.
inline constexpr std::string_view kIgmProgramName = "MIREFEN *";
// IsIgmProgramLine for a line of the length of either form.
bool IsIgmProgramLineOfLength(std::string_view line);
// True when the line is the module's program line: IgmPath or StartDir, then "MIREFEN *",
// compared exactly on the line's whole text. A line of another length, as nearly every line of
// a list is, is told at once.
inline bool IsIgmProgramLine(std::string_view line) {
  return (line.size() == IgmPath.size() + kIgmProgramName.size() ||
          line.size() == StartDir.size() + kIgmProgramName.size()) &&
         IsIgmProgramLineOfLength(line);
}
// The first character of a comment line.
inline constexpr char kCommentMark = ';';
// True when the line belongs to an entry pair. Comment lines (";" first) and empty lines stand
// outside the pairs: the search skips them and the uninstall copy keeps them as they stand.
inline bool IsEntryLine(std::string_view line) {
  return !line.empty() && line.front() != kCommentMark;
}

// The characters of a list line that its readers look at: more than the longest program line of
// the module (IgmPath and "MIREFEN *") and than a listing line holds. A longer line is judged on
// these alone, so that no line of any length makes the program's memory grow; the uninstall
// copy still copies it whole.
inline constexpr std::size_t kListLineLength = 1024;

// The part a line of the list plays as LORD reads the list.
enum class ListLineRole { kOutsideEntries, kProgramLine, kNameLine };

// The rule by which LORD pairs the list's lines, followed line by line from the top of the list:
// lines outside the entries (IsEntryLine false) are passed over wherever they stand, also between
// the two lines of one entry; every other line is, in turn, an entry's program line and then its
// name line. Every reader of the list pairs its lines by this rule: through ListReader, or
// through ListBitPairing where it takes the list as bits.
class ListPairing {
 public:
  // The part the next line of the list plays, given the lines before it.
  ListLineRole RoleOf(std::string_view line) {
    if (!IsEntryLine(line)) return ListLineRole::kOutsideEntries;
    expect_program_line_ = !expect_program_line_;
    return expect_program_line_ ? ListLineRole::kNameLine : ListLineRole::kProgramLine;
  }
  // True when the last program line seen has had no name line after it yet: at the end of the
  // list, its last entry lacks its name line, and a line added after it would be read as that
  // entry's name.
  bool AwaitsNameLine() const { return !expect_program_line_; }

 private:
  bool expect_program_line_ = true;
};

// ListPairing's rule followed 64 lines' places at a time, for a reader that holds the list's
// lines as bits (platform::dos::LineBits): the entry lines of a block are a bit each, in the
// order of the list, and a program line is one with an even count of entry lines before it.
class ListBitPairing {
 public:
  // Whether the entry line at bit `bit` of the next block's `entry_lines` is a program line.
  bool IsProgramLine(std::uint64_t entry_lines, int bit) const {
    return __builtin_parityll(taken_ ^ (entry_lines & ((std::uint64_t{1} << bit) - 1))) == 0;
  }
  // The name lines among the next block's `entry_lines`: those with an odd count of entry lines
  // before them.
  std::uint64_t NameLines(std::uint64_t entry_lines) const {
    // Each bit made the parity of the entry lines up to and including its place.
    std::uint64_t odd = entry_lines;
    for (int shift = 1; shift < 64; shift *= 2) odd ^= odd << shift;
    return entry_lines & (AwaitsNameLine() ? odd : ~odd);
  }
  // Takes the next block's entry lines in.
  void Take(std::uint64_t entry_lines) { taken_ ^= entry_lines; }
  // As ListPairing::AwaitsNameLine.
  bool AwaitsNameLine() const { return __builtin_parityll(taken_) != 0; }

 private:
  // The entry lines taken, folded into one word by XOR: the parity of its bits is theirs.
  std::uint64_t taken_ = 0;
};

// One line of the list as its reader gives it, with the part it plays and where it stands.
struct ListLine {
  // The line, or its first kListLineLength characters when it is longer.
  std::string_view text;
  ListLineRole role = ListLineRole::kOutsideEntries;
  // The line's number in the list, 1 for its first line.
  std::int64_t number = 0;
  // The program lines up to and including this one: a program line's and its name line's entry
  // number (1 for the list's first entry); for a line outside the entries, the entries begun
  // before it.
  std::int64_t entry = 0;
  // False only for a line read in pieces that goes on past `text`: ListReader::ReadRest gives
  // the rest.
  bool ended = true;
};

// A further piece of a line read in pieces; `ended` tells whether the line ends with it.
struct ListPiece {
  std::string_view text;
  bool ended = true;
};

// The reader of the list line by line: its lines from the top to the end, one at a time, each
// with its role by ListPairing and its position, so that every such reader pairs the lines
// alike. It streams: a list of any length is read in bounded memory, its lines taken a buffer
// at a time and handed to the visit as views, without a copy. A failing open, read or close
// ends the program with "Runtime error N at ROUTINE FILE.", the routine named by the reader's
// user.
class ListReader {
 public:
  // How a line longer than kListLineLength is given: cut to that length, its rest skipped; or as
  // its first piece, its rest left for ReadRest, for a reader that copies lines whole.
  enum class LongLines { kCut, kInPieces };

  // Opens the list `name`; `routine` names the user in a run-time error.
  ListReader(std::string_view name, std::string_view routine,
             LongLines long_lines = LongLines::kCut);
  ListReader(const ListReader&) = delete;
  ListReader& operator=(const ListReader&) = delete;

  // Gives every line of the list, in turn, to visit(const ListLine&), then closes the list. The
  // part of a line that the visit leaves unread is read and dropped before the next line. A
  // line's text is good during its visit only.
  template <typename Visit>
  void VisitLines(Visit&& visit) {
    while (NextLine()) {
      visit(static_cast<const ListLine&>(line_));
      while (!rest_ended_) ReadRest();
    }
    Close();
  }
  // Within the visit of a line that has not ended: its next piece of at most kListLineLength
  // characters; after the line's end, an empty piece. The text stays valid until the next read.
  ListPiece ReadRest();
  // True when the lines read so far leave the last entry without its name line: after the
  // visit, when the list's last entry lacks it.
  bool AwaitsNameLine() const { return pairing_.AwaitsNameLine(); }

 private:
  // Lines taken from the list at a time.
  static constexpr std::size_t kBatchLines = 256;

  // Reads the next line into line_; false at the end of the list.
  bool NextLine() {
    if (taken_ == held_ && !TakeLines()) return false;
    const platform::dos::TextLine& next = lines_[taken_++];
    rest_ended_ = next.ended;
    line_.text = next.text;
    line_.ended = next.ended;
    line_.role = pairing_.RoleOf(next.text);
    ++line_.number;
    if (line_.role == ListLineRole::kProgramLine) ++line_.entry;
    return true;
  }
  // Takes the next lines from the list; false at its end.
  bool TakeLines();
  void Close();

  std::string name_;
  std::string routine_;
  LongLines long_lines_;
  platform::dos::TextReader list_;
  ListPairing pairing_;
  // The lines taken and not yet visited: taken_ to held_.
  std::array<platform::dos::TextLine, kBatchLines> lines_;
  std::size_t taken_ = 0;
  std::size_t held_ = 0;
  ListLine line_;
  bool rest_ended_ = true;
};

// What the check of the list reads of it: for the install under the list's lock, and for the
// status.
struct ListCheck {
  // The module's program line stands where LORD reads a program line.
  bool holds_igm_entry = false;
  // The list's last entry lacks its name line: a line added after it would be read as its name.
  bool lacks_last_name = false;
  // The list's entries that have their name line.
  std::int64_t entries = 0;
  // The first of the module's program lines that stand where LORD reads one, and its entry's
  // name line; none when the list ends before it.
  std::string igm_program_line;
  std::optional<std::string> igm_name_line;
  // That name line is longer than ScannedLine gives the text of: igm_name_line is not set, and
  // a reader that wants its first kListLineLength characters reads the list line by line.
  bool igm_name_line_long = false;
};
// Reads the whole list `name` and tells what a pass of ListReader would tell of it, without
// handing out its lines: the list is taken as bits a buffer at a time, and only a line of the
// length of the module's program line that stands where a program line does, and the name line
// after the first of the module's, are looked at. A failing open, read or close ends the
// program with "Runtime error N at ROUTINE FILE.".
ListCheck CheckList(std::string_view name, std::string_view routine);

// Writes a fresh list that holds only LORD's comment header.
void CreateThirdPartyFile();
// Lists every entry on screen and tells whether the module's entry is present. The list is taken
// as bits a buffer at a time, as CheckList takes it: each name line's first kListLineLength
// characters are listed, and only the lines of the module's program line's lengths that stand
// where a program line does are looked at. A failing open, read or close ends the program with
// "Runtime error N at FindIgmEntry FILE.".
bool FindIgmEntry();
// The same, and tells besides whether the list's last entry lacks its name line, as the list was
// while the search read it.
bool FindIgmEntryAndListEnd(bool& lacks_last_name);
