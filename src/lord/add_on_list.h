// LORD's add-on program list 3RDPARTY.DAT: a comment header, then two lines an entry.
#pragma once

#include <cstddef>
#include <string_view>

#include "console/text.h"

// True when the line is the module's program line: IgmPath or StartDir, then "MIREFEN *",
// compared exactly on the line's whole text.
bool IsIgmProgramLine(std::string_view line);
// True when the line belongs to an entry pair. Comment lines (";" first) and empty lines stand
// outside the pairs: the search skips them and the uninstall copy keeps them as they stand.
bool IsEntryLine(std::string_view line);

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
// name line. Every reader of the list pairs its lines by this rule.
class ListPairing {
 public:
  // The part the next line of the list plays, given the lines before it.
  ListLineRole RoleOf(std::string_view line);
  // True when the last program line seen has had no name line after it yet: at the end of the
  // list, its last entry lacks its name line, and a line added after it would be read as that
  // entry's name.
  bool AwaitsNameLine() const { return !expect_program_line_; }

 private:
  bool expect_program_line_ = true;
};

// Writes a fresh list that holds only LORD's comment header.
void CreateThirdPartyFile();
// Lists every entry on screen and tells whether the module's entry is present.
bool FindIgmEntry();
