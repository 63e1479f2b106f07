// LORD's add-on list: the rule of its pairs, its reader line by line, its check, a new list, and
// the search that lists its entries.
#include "lord/add_on_list.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "config/igm_config.h"
#include "console/coded_output.h"
#include "console/held_lines.h"
#include "console/keys.h"
#include "files/file_locks.h"
#include "platform/dos/dos.h"
#include "platform/pc/console.h"
#include "platform/run_error.h"
#include "state/program_state.h"

namespace dos = platform::dos;

namespace {

// The comment header of a new list, as LORD ships it.
constexpr std::string_view kHeader[] = {
    ";-=-=-=-= LORD'S INTERNAL 3RD PARTY SOFTWARE OPTION =-=-=-",
    ";EXAMPLE OF CORRECT USAGE:",
    ";C:\\LORD\\3RD\\PROGRAM.EXE <PARMS>  ---  WILL HAVE LORD.EXE INTERJECT NODE #)",
    ";`9NAME `3AS `3IT `2APPEARS `%TO `2USERS",
    ";(YES, TWO LINES ARE NEEDED FOR EACH APP)",
};

// The bits set in the word. Where the machine has no instruction for it (x86-64 at its base
// level) the library's count is a call, which a scan of every 64 bytes of a list would pay for
// each: there it is counted in a few steps in place.
int BitsSet(std::uint64_t word) {
#if defined(__x86_64__) && !defined(__POPCNT__)
  word -= (word >> 1) & 0x5555555555555555;
  word = (word & 0x3333333333333333) + ((word >> 2) & 0x3333333333333333);
  word = (word + (word >> 4)) & 0x0f0f0f0f0f0f0f0f;
  return static_cast<int>((word * 0x0101010101010101) >> 56);
#else
  return std::popcount(word);
#endif
}

bool IsProgramLineOf(std::string_view line, std::string_view directory) {
  return line.size() == directory.size() + kIgmProgramName.size() && line.starts_with(directory) &&
         line.ends_with(kIgmProgramName);
}

// Reads the whole list `file` as bits a buffer at a time, the lines of the module's program
// line's lengths sized, and gives each 64 bytes' LineBits in turn to visit(list, block's index
// in its buffer, LineBits), then closes the list. A failing open, read or close ends the
// program with the run-time error at `routine`.
template <typename Visit>
void ScanList(const std::string& file, std::string_view routine, Visit&& visit) {
  // The program line of either form is never cut, and its text is there to be looked at.
  constexpr std::size_t kLongestProgramLine =
      std::max(decltype(IgmPath)::kCapacity, decltype(StartDir)::kCapacity) +
      kIgmProgramName.size();
  static_assert(kLongestProgramLine < kListLineLength &&
                kLongestProgramLine <= dos::TextReader::kLongestScannedLine);
  dos::TextReader list;
  platform::CheckIo(list.Open(file), routine, file);
  // The lengths of the two forms, the one length once when they are alike.
  const std::size_t forms[] = {IgmPath.size() + kIgmProgramName.size(),
                               StartDir.size() + kIgmProgramName.size()};
  const std::span<const std::size_t> lengths(forms, forms[0] == forms[1] ? 1 : 2);
  for (;;) {
    const std::span<const dos::LineBits> blocks = list.ScanLines(kCommentMark, lengths);
    // A failed read is never the end of the list.
    if (list.error() != dos::kOk) platform::CheckIo(list.error(), routine, file);
    if (blocks.empty()) break;
    // A pass over a long list takes a while, with or without output: the screen is kept up, a
    // step for each 64 bytes.
    platform::console::NoteWork(static_cast<int>(blocks.size()));
    for (std::size_t b = 0; b < blocks.size(); ++b) visit(std::as_const(list), b, blocks[b]);
  }
  platform::CheckIo(list.Close(), routine, file);
}

}  // namespace

bool IsIgmProgramLineOfLength(std::string_view line) {
  return IsProgramLineOf(line, IgmPath.view()) || IsProgramLineOf(line, StartDir.view());
}

ListReader::ListReader(std::string_view name, std::string_view routine, LongLines long_lines)
    : name_(name), routine_(routine), long_lines_(long_lines) {
  platform::CheckIo(list_.Open(name_), routine_, name_);
}

bool ListReader::TakeLines() {
  taken_ = 0;
  held_ = list_.ReadLines(lines_, kListLineLength, long_lines_ == LongLines::kInPieces);
  // A failed read is never the end of the list.
  if (list_.error() != dos::kOk) platform::CheckIo(list_.error(), routine_, name_);
  // A pass over a long list takes a while, with or without output: the screen is kept up, a
  // step for each line.
  platform::console::NoteWork(static_cast<int>(held_));
  return held_ > 0;
}

ListPiece ListReader::ReadRest() {
  if (rest_ended_) return {};
  // A line begun in pieces always has its last piece to come, or a failed read.
  if (taken_ == held_ && !TakeLines()) {
    rest_ended_ = true;
    return {};
  }
  const dos::TextLine& piece = lines_[taken_++];
  rest_ended_ = piece.ended;
  return {piece.text, piece.ended};
}

void ListReader::Close() {
  platform::CheckIo(list_.Close(), routine_, name_);
}

ListCheck CheckList(std::string_view name, std::string_view routine) {
  ListBitPairing pairing;
  ListCheck check;
  std::int64_t entry_lines_seen = 0;
  // After the first of the module's program lines, its name line is the next entry line.
  bool awaiting_name = false;
  ScanList(std::string(name), routine,
           [&](const dos::TextReader& list, std::size_t b, const dos::LineBits& block) {
             const std::uint64_t entry_lines = block.ends & ~block.marked;
             // The entry lines of the block still to be looked at for the awaited name line.
             std::uint64_t after = entry_lines;
             for (std::uint64_t sized = block.sized & entry_lines; sized != 0; sized &= sized - 1) {
               const int bit = __builtin_ctzll(sized);
               if (!pairing.IsProgramLine(entry_lines, bit)) continue;
               const std::string_view line = list.ScannedLine(b, bit);
               if (!IsIgmProgramLine(line)) continue;
               if (!check.holds_igm_entry) {
                 check.igm_program_line = line;
                 awaiting_name = true;
                 after = entry_lines & ((~std::uint64_t{1}) << bit);
               }
               check.holds_igm_entry = true;
             }
             if (awaiting_name && after != 0) {
               awaiting_name = false;
               // An entry line is never empty: an empty text is a line longer than the scan
               // reaches.
               const std::string_view name_line = list.ScannedLine(b, __builtin_ctzll(after));
               if (name_line.empty())
                 check.igm_name_line_long = true;
               else
                 check.igm_name_line = std::string(name_line.substr(0, kListLineLength));
             }
             entry_lines_seen += BitsSet(entry_lines);
             pairing.Take(entry_lines);
           });
  check.lacks_last_name = pairing.AwaitsNameLine();
  check.entries = entry_lines_seen / 2;
  return check;
}

void CreateThirdPartyFile() {
  ThirdPartyFile = LordPath + "3RDPARTY.DAT";
  LockFile(ThirdPartyFile);
  WriteCodedLn("`0    Creating new `@3rdparty.dat `0file in your `@LORD `0directory.");
  // Another run may have made the list since it was found missing: that one is used.
  if (FileExists(ThirdPartyFile)) {
    UnlockFile(ThirdPartyFile);
    WriteCodedLn("      `!File used:  `$" + ThirdPartyFile);
    return;
  }
  dos::TextWriter list;
  // Made only where the list is missing: one that is there after all is never written over.
  platform::CheckIo(list.CreateNew(ThirdPartyFile), "CreateThirdPartyFile", ThirdPartyFile);
  for (std::string_view line : kHeader)
    platform::CheckIo(list.WriteLine(line), "CreateThirdPartyFile", ThirdPartyFile);
  platform::CheckIo(list.Close(), "CreateThirdPartyFile", ThirdPartyFile);
  UnlockFile(ThirdPartyFile);
  WriteCodedLn("      `!File used:  `$" + ThirdPartyFile);
  WriteBlankLine();
  WriteCodedLn("      `%Finished creation of a new `$3rdparty.dat `@LORD `%data file.");
  WriteCodedLn("    `0========================================================= ");
}

bool FindIgmEntry() {
  bool lacks_last_name = false;
  return FindIgmEntryAndListEnd(lacks_last_name);
}

bool FindIgmEntryAndListEnd(bool& lacks_last_name) {
  bool found = false;

  WriteCodedLn("  `%Examining 3RDPARTY.DAT file ...");
  WriteBlankLine();
  WriteCodedLn("  `!Searching for IGM entry:  `$" + IgmPath);
  WriteBlankLine();

  ThirdPartyFile = LordPath + "3RDPARTY.DAT";
  if (!FileExists(ThirdPartyFile)) {
    WriteCodedLn("  `@ERROR:  `!Could not find your `%3RDPARTY.DAT `!file.");
    WriteBlankLine();
    CreateThirdPartyFile();
    PausePrompt();
  }

  LockFile(ThirdPartyFile);
  ListBitPairing pairing;
  // The entries listed so far: the n-th name line is entry n's.
  std::int64_t entries = 0;
  // The listing line is written from its pieces, without a text made for it, and where nobody
  // looks at the screen between two lines, a batch of lines at a time: a list may hold millions
  // of entries. It is "  `#(`%", the entry's number counted in 16 bits as NumberText writes it,
  // "`#)`2 " and the name line, or its first kListLineLength characters as every reader of the
  // list takes them.
  static_assert(kListLineLength == dos::TextReader::kLongestScannedLine);
  NumberedListing listing(1, "  `#(`%", "`#)`2 ");
  // Only the name lines' text is handed out, and of the program lines only those of the length
  // of the module's are looked at, until the first of the module's is found.
  ScanList(ThirdPartyFile.str(), "FindIgmEntry",
           [&](const dos::TextReader& list, std::size_t b, const dos::LineBits& block) {
             const std::uint64_t entry_lines = block.ends & ~block.marked;
             const std::uint64_t names = pairing.NameLines(entry_lines);
             for (std::uint64_t sized = found ? 0 : block.sized & entry_lines & ~names; sized != 0;
                  sized &= sized - 1) {
               if (IsIgmProgramLine(list.ScannedLine(b, __builtin_ctzll(sized)))) {
                 found = true;
                 break;
               }
             }
             for (std::uint64_t name = names; name != 0; name &= name - 1)
               listing.Add(static_cast<std::int16_t>(++entries),
                           list.ScannedLineHead(b, __builtin_ctzll(name)));
             pairing.Take(entry_lines);
           });
  listing.Finish();
  lacks_last_name = pairing.AwaitsNameLine();
  UnlockFile(ThirdPartyFile);
  return found;
}
