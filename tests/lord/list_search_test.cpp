// The search of the add-on list, which takes the list as bits, held against the search as it
// went over the list line by line through ListReader: the same rows written (every one, as the
// commands' front end keeps them, and the last screen cell by cell under the test front end),
// the same answer and the same end of the list, for named lists and for many random ones whose
// line ends, bytes 26, comment and empty lines, long lines and the module's program lines fall
// anywhere, also on the edges of the reader's 64 KiB buffers.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "config/igm_config.h"
#include "console/coded_output.h"
#include "console/held_lines.h"
#include "console/keys.h"
#include "files/file_locks.h"
#include "lord/add_on_list.h"
#include "lord_test_support.h"
#include "platform/front_end.h"
#include "platform/front_ends/command_front_end.h"
#include "platform/pc/console.h"
#include "state/program_state.h"

namespace {

using lord_test::kHeader;
using lord_test::kList;
using lord_test::kModuleLine;
using lord_test::kStartDirLine;
using lord_test::PadTo;

constexpr std::size_t kBuffer = lord_test::kReaderBuffer;
const std::string kModule = kModuleLine;
const std::string kStartDir = kStartDirLine;

// The search as it was when it read the list line by line.
bool SearchLineByLine(bool& lacks_last_name) {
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
  ListReader list(ThirdPartyFile, "FindIgmEntry");
  NumberedListing listing(1, "  `#(`%", "`#)`2 ");
  list.VisitLines([&](const ListLine& line) {
    switch (line.role) {
      case ListLineRole::kOutsideEntries:
        break;
      case ListLineRole::kProgramLine:
        if (IsIgmProgramLine(line.text)) found = true;
        break;
      case ListLineRole::kNameLine:
        listing.Add(static_cast<std::int16_t>(line.entry), line.text);
        break;
    }
  });
  listing.Finish();
  lacks_last_name = list.AwaitsNameLine();
  UnlockFile(ThirdPartyFile);
  return found;
}

// Every cell of the screen, a row a text: each cell its character and its colours, and the
// cursor last.
std::vector<std::string> CellsOf(const platform::Screen& screen) {
  std::vector<std::string> rows;
  for (int row = 1; row <= platform::kScreenRows; ++row) {
    std::string cells;
    for (int column = 1; column <= platform::kScreenColumns; ++column) {
      const platform::Cell& cell = screen.CellAt(column, row);
      char look[8];
      std::snprintf(look, sizeof look, "%X%X%c ", cell.fg, cell.bg, cell.blink ? 'B' : '.');
      cells += static_cast<char>(cell.ch);
      cells += look;
    }
    rows.push_back(cells);
  }
  rows.push_back("cursor " + std::to_string(screen.cursor_column()) + "," +
                 std::to_string(screen.cursor_row()));
  return rows;
}

// What a search leaves: its answer, the list's end, and what it wrote.
struct Outcome {
  bool found = false;
  bool lacks_last_name = false;
  std::optional<int> end;          // the exit status, where the program ended
  std::vector<std::string> rows;   // every row completed, as the commands' front end keeps them
  std::vector<std::string> cells;  // the last screen
};

std::string Shown(const Outcome& outcome) {
  std::string shown = std::string(outcome.found ? "found" : "not found") +
                      (outcome.lacks_last_name ? ", lacks the last name" : "") +
                      (outcome.end ? ", ended " + std::to_string(*outcome.end) : "") + ", " +
                      std::to_string(outcome.rows.size()) + " rows";
  return shown;
}

// A name line of `length` bytes whose start tells it apart, in colours: a head read from the
// wrong place shows on its row.
std::string LongName(std::size_t length, int seed) {
  std::string name = "`" + std::to_string(seed % 10) + "Long name " + std::to_string(seed) + " " +
                     std::to_string(length) + " ";
  for (std::size_t i = name.size(); i < length; ++i)
    name += static_cast<char>('a' + (i * 7 + static_cast<std::size_t>(seed)) % 26);
  name.resize(length);
  return name;
}

// Entries as the benchmark's list holds them, numbered from `first`.
std::string GameEntries(int first, int count) {
  std::string entries;
  char entry[64];
  for (int n = first; n < first + count; ++n) {
    std::snprintf(entry, sizeof entry, "C:\\DOORS\\G%07d.EXE *\r\n`2Game number %07d\r\n", n, n);
    entries += entry;
  }
  return entries;
}

class ListSearchTest : public lord_test::LordTest {
 protected:
  // The search run by the commands' front end (every row kept) and by the test front end (every
  // row drawn), the answers of the first, the rows of the first and the last screen of both.
  Outcome SearchWith(bool (*search)(bool&)) {
    Outcome outcome;
    platform::CommandFrontEnd commands;
    commands.SetEndHandler([](int status) { throw testing_support::ProgramEnd{status}; });
    platform::console::Reset();
    platform::SetFrontEnd(&commands);
    outcome.end = Run([&] { outcome.found = search(outcome.lacks_last_name); });
    outcome.rows = commands.lines();
    outcome.cells = CellsOf(platform::console::CurrentScreen());
    platform::SetFrontEnd(&front_end);
    platform::console::Reset();
    bool lacks_last_name = false;
    const std::optional<int> end = Run([&] { search(lacks_last_name); });
    EXPECT_EQ(end, outcome.end);
    const std::vector<std::string> drawn = CellsOf(platform::console::CurrentScreen());
    outcome.cells.insert(outcome.cells.end(), drawn.begin(), drawn.end());
    return outcome;
  }
  // Writes the list, searches it both ways and expects the same of both; gives the search's
  // outcome.
  Outcome ExpectAlike(const std::string& bytes, const std::string& what) {
    SCOPED_TRACE(what + ", " + std::to_string(bytes.size()) + " bytes");
    tree.WriteFile(kList, bytes);
    const Outcome bits = SearchWith(FindIgmEntryAndListEnd);
    const Outcome lines = SearchWith(SearchLineByLine);
    EXPECT_EQ(tree.ReadFile(kList), bytes);
    EXPECT_EQ(Shown(bits), Shown(lines));
    EXPECT_EQ(bits.rows, lines.rows);
    EXPECT_EQ(bits.cells, lines.cells);
    return bits;
  }
};

struct NamedCase {
  const char* name;
  std::string bytes;
  bool found;
  bool lacks;
};

TEST_F(ListSearchTest, NamedListsAreListedAsLineByLine) {
  const std::string module = kModule + "\r\n`#Mirefen\r\n";
  const std::string games = GameEntries(1, 1500);
  // A lone CR as the first buffer's last byte; a CR there with its LF in the next buffer.
  std::string lone_cr = kHeader + games;
  lone_cr += "C:\\A.EXE\r\n" + PadTo(lone_cr + "C:\\A.EXE\r\n", kBuffer, 1, 'n') + "\r`2After\r\n";
  std::string split_cr_lf = kHeader + games;
  split_cr_lf += "C:\\A.EXE\r\n" + PadTo(split_cr_lf + "C:\\A.EXE\r\n", kBuffer, 1, 'n') + "\r\n" +
                 module + GameEntries(2000, 10);
  // A byte 26 as the second buffer's first byte.
  std::string eof_at_edge = kHeader + games;
  eof_at_edge += PadTo(eof_at_edge, kBuffer, 2, ';') + "\r\n\x1a" + module;
  // The module's program line, in either form, over the first buffer's end.
  std::string module_across = kHeader + games;
  module_across += PadTo(module_across, kBuffer, 10, ';') + "\r\n" + module;
  std::string start_dir_across = kHeader + games + "C:\\A.EXE\r\n";
  start_dir_across +=
      PadTo(start_dir_across, kBuffer, 5, 'n') + "\r\n" + kStartDir + "\r\n`%Me\r\n";
  // The module's program line as a name line at the buffer's end.
  std::string as_name_at_edge = kHeader + games + "C:\\A.EXE\r\n";
  as_name_at_edge += PadTo(as_name_at_edge, kBuffer, kModule.size() + 3, ';') + "\r\n" + kModule +
                     "\r\n" + GameEntries(1, 1);
  // Name lines of the lengths about the longest a reader takes, over the first buffer's end.
  std::string long_names = kHeader + games;
  for (const std::size_t length : {1023, 1024, 1025, 70'000, 1025, 1023}) {
    long_names += "C:\\A.EXE\r\n`2A\r\n";
    long_names += PadTo(long_names, kBuffer, 500, ';') + "\r\n";
    long_names += "C:\\L.EXE\r\n" + LongName(length, static_cast<int>(long_names.size())) + "\r\n";
  }
  // A name line that begins before the first buffer's end and fills the next two.
  std::string over_buffers = kHeader + games + "C:\\A.EXE\r\n";
  over_buffers += PadTo(over_buffers, kBuffer, 7, ';') + "\r\n" + LongName(2 * kBuffer + 3, 9) +
                  "\r\n" + module;
  const NamedCase cases[] = {
      {"header only", kHeader, false, false},
      {"empty", "", false, false},
      {"CR LF", kHeader + GameEntries(1, 3) + module, true, false},
      {"lone CRs", "C:\\A.EXE\r`2Alpha\r" + kModule + "\r`#Mirefen\r", true, false},
      {"lone LFs", "C:\\A.EXE\n`2Alpha\n" + kModule + "\n", true, true},
      {"lone CR at the buffer's end", lone_cr, false, true},
      {"CR at the buffer's end, its LF in the next", split_cr_lf, true, false},
      {"byte 26 in the middle", kHeader + GameEntries(1, 5) + "\x1a" + module, false, false},
      {"byte 26 at a buffer's start", eof_at_edge, false, false},
      {"byte 26 within a name line", "C:\\A.EXE\r\n`2Al\x1apha\r\n" + module, false, false},
      {"last line without a line end", kHeader + GameEntries(1, 2) + kModule + "\r\n`#Mire", true,
       false},
      {"last program line without a line end", kHeader + GameEntries(1, 2) + kStartDir, true, true},
      {"empty lines and comments inside entries",
       "C:\\A.EXE\r\n\r\n;note\r\n\n`2Alpha\r\n;\r\n" + kModule + "\r\n\r\r;x\r\n`#Mirefen\r\n",
       true, false},
      {"a name line that begins with ;", "C:\\A.EXE\r\n;Alpha\r\n" + module, false, true},
      {"the module twice", module + GameEntries(1, 2) + kStartDir + "\r\n`#Again\r\n", true, false},
      {"the module's line with a blank more", kModule + " \r\n`#Mirefen\r\n", false, false},
      {"codes and glyphs beyond ASCII",
       "C:\\A.EXE\r\n`%R\x82"
       "d ~4Dr\x84gon`@!\xdb\xb0`^X\r\nC:\\B.EXE\r\n\x01\x7f\xff`\r\n",
       false, false},
      {"a name line of a bell and a backspace", "C:\\A.EXE\r\nring\a and \bback\r\n", false, false},
      {"the module's line in either form over the buffer's end", module_across, true, false},
      {"the module's line below StartDir over the buffer's end", start_dir_across, true, false},
      {"the module's line as a name line at the buffer's end", as_name_at_edge, false, false},
      {"long name lines over the buffer's end", long_names, false, false},
      {"a name line over three buffers", over_buffers, true, false},
      {"a list of several buffers", kHeader + GameEntries(1, 6000) + module, true, false},
  };
  for (const NamedCase& c : cases) {
    const Outcome bits = ExpectAlike(c.bytes, c.name);
    EXPECT_EQ(bits.found, c.found) << c.name;
    EXPECT_EQ(bits.lacks_last_name, c.lacks) << c.name;
  }
}

// The module's program line judged in one form where its directory and the program's are one.
TEST_F(ListSearchTest, OneFormWhereIgmPathIsStartDir) {
  StartDir = IgmPath;
  ExpectAlike(kHeader + GameEntries(1, 20) + kModule + "\r\n`#Mirefen\r\n", "module");
  ExpectAlike(kHeader + kStartDir + "\r\n`#Mirefen\r\n", "the old StartDir's form");
}

// More entries than a 16-bit number counts: the numbers wrap as the line-by-line search's did.
TEST_F(ListSearchTest, EntryNumbersWrapAfter32767) {
  ExpectAlike(kHeader + GameEntries(1, 32'800) + kModule + "\r\n`#Mirefen\r\n", "32 801 entries");
}

// A random list from pieces rich in what tells lines apart: line ends of each kind, comment and
// empty lines, names with codes and glyphs beyond ASCII, the module's program lines as often as
// the list draws, now and then a byte 26, a long line, a run of entries that carries the list
// over a buffer, or bytes that bring the next piece to a buffer's or a block's edge.
std::string RandomList(std::mt19937& random) {
  const std::vector<std::string> pieces = {"\r",
                                           "\n",
                                           "\r\n",
                                           "\r\n",
                                           "\r\n",
                                           "\r\n",
                                           ";",
                                           ";note",
                                           "a",
                                           " ",
                                           "C:\\LORD\\A.EXE",
                                           "`2Name",
                                           "`%R\x82"
                                           "d ~4on blue`0",
                                           "\xdb\xb0",
                                           "MIREFEN *",
                                           "C:\\DOORS\\LORD\\MIREFEN\\"};
  const std::size_t long_lengths[] = {1023, 1024, 1025, 70'000};
  return lord_test::RandomList(
      random, pieces, 500, 2, 26, [&](std::string& list, int roll, std::size_t draw) {
        const int seed = static_cast<int>(draw);
        if (roll < 12)
          list += "\r\n" + LongName(long_lengths[random() % 4], seed) + "\r\n";
        else if (roll < 18)
          list += GameEntries(seed, static_cast<int>(random() % 2000));
        else if (const std::size_t short_of = random() % 41; random() % 2 == 0)
          list += PadTo(list, kBuffer, short_of, ';');
        else
          list += PadTo(list, kBuffer, short_of, 'p');
      });
}

TEST_F(ListSearchTest, RandomListsAreListedAsLineByLine) {
  std::mt19937 random(20250302);
  for (int list = 0; list < 150; ++list) {
    const std::string bytes = RandomList(random);
    ExpectAlike(bytes, "list " + std::to_string(list));
    if (HasFailure()) break;
  }
}

}  // namespace
