/*
 * Exercises the code that finds, lists and creates the add-on list 3RDPARTY.DAT, from whole
 * screens down to single lines. The AddOnListTest cases write a list into a temporary tree, run
 * FindIgmEntry or CreateThirdPartyFile under Run, and then compare the screen, the colours, the
 * result and the file's bytes. Below them, IsIgmProgramLine is checked on its own against the
 * IgmPath and StartDir globals, and ListPairing on plain lines. ListReaderTest then drives
 * ListReader over real files, which joins that pairing with line numbers, entry numbers and the
 * cutting of long lines. The DOS path and the tree path of the list must name the same file, as
 * the tests write through one and read through the other.
 */
#include "lord/add_on_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "config/igm_config.h"
#include "lord_test_support.h"
#include "platform/pc/console.h"
#include "state/program_state.h"
#include "support/host_commands.h"
#include "support/lock_watch.h"
#include "support/program_fixture.h"
#include "support/test_front_end.h"

namespace {

using namespace lord_test;

using testing_support::Colours;
using testing_support::Lines;
using testing_support::Padded;
using testing_support::RowBackgrounds;
using testing_support::RowColours;
using testing_support::RowText;

// Lock files (a name ending in X) still lying anywhere in the tree.
std::vector<std::string> TrimmedRows(const platform::Screen& screen) {
  std::vector<std::string> rows;
  for (int row = 1; row <= platform::kScreenRows; ++row) {
    std::string text = screen.RowText(row);
    // On a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the erase
    // empties the whole string.
    text.erase(text.find_last_not_of(' ') + 1);
    rows.push_back(text);
  }
  return rows;
}

// The rows a screen must show: the given ones from row 1, the rest empty.
std::vector<std::string> ScreenOf(std::vector<std::string> rows) {
  // Filling up to the full screen height makes a comparison with TrimmedRows fail on stray text
  // below the given rows, too.
  rows.resize(platform::kScreenRows);
  return rows;
}

class AddOnListTest : public LordTest {};

TEST_F(AddOnListTest, CreateWritesTheHeaderOfANewListAndReports) {
  // Emptied first, so that the name checked below can only have been set by the call itself.
  ThirdPartyFile = "";
  ASSERT_EQ(Run(CreateThirdPartyFile), std::nullopt);

  EXPECT_EQ(tree.ReadFile(kList), kHeader);
  EXPECT_EQ(ThirdPartyFile.str(), "C:\\DOORS\\LORD\\3RDPARTY.DAT");
  // Exactly one open is expected, under the full DOS name.
  EXPECT_EQ(watch.opened(), std::vector<std::string>{"C:\\DOORS\\LORD\\3RDPARTY.DAT"});

  EXPECT_EQ(RowText(1), Padded("    Creating new 3rdparty.dat file in your LORD directory."));
  // Each pair is a colour and the number of cells it runs for: {10, 17} covers the four leading
  // blanks and the 13 characters of "Creating new ", and {12, 13} the file name with the blank
  // after it.
  EXPECT_EQ(RowColours(1), Colours({{10, 17}, {12, 13}, {10, 13}, {12, 5}, {10, 10}, {7, 1}}));
  EXPECT_EQ(RowText(2), Padded("      File used:  C:\\DOORS\\LORD\\3RDPARTY.DAT"));
  EXPECT_EQ(RowColours(2), Colours({{10, 6}, {11, 12}, {14, 26}, {7, 1}}));
  EXPECT_EQ(RowText(3), Padded(""));
  EXPECT_EQ(RowColours(3), Colours({{14, 1}, {7, 1}}));
  EXPECT_EQ(RowText(4), Padded("      Finished creation of a new 3rdparty.dat LORD data file."));
  EXPECT_EQ(RowColours(4), Colours({{14, 6}, {15, 27}, {14, 13}, {12, 5}, {15, 10}, {7, 1}}));
  EXPECT_EQ(RowText(5), Padded("    " + std::string(57, '=') + " "));
  // The 58 cells are the 57 signs and the blank written after them in the same colour.
  EXPECT_EQ(RowColours(5), Colours({{15, 4}, {10, 58}, {7, 1}}));
  EXPECT_EQ(RowText(6), Padded(""));
}

// The list is made only where it is missing: one that is there after all, in any spelling
// (another run made it since the presence test), is never written over and is used as it is.
TEST_F(AddOnListTest, CreateLeavesAListThatIsThereAndUsesIt) {
  // The mixed-case host name stands for a list that a search for the exact capitals would miss.
  tree.WriteFile("DOORS/LORD/3rdParty.dat", Lines({"OLD.EXE", "Old entry"}));
  EXPECT_EQ(Run(CreateThirdPartyFile), std::nullopt);
  EXPECT_EQ(tree.ReadFile("DOORS/LORD/3rdParty.dat"), Lines({"OLD.EXE", "Old entry"}));
  // A second file in capitals beside the first would show up here, even with the first one's bytes
  // intact.
  EXPECT_EQ(tree.Names("DOORS/LORD"), (std::vector<std::string>{"3rdParty.dat", "MIREFEN"}));
  // The report gives the DOS name built by the program, not the spelling found on the host.
  EXPECT_EQ(RowText(2), Padded("      File used:  C:\\DOORS\\LORD\\3RDPARTY.DAT"));
}

TEST_F(AddOnListTest, SearchMessagesComeFirst) {
  tree.WriteFile(kList, kHeader);
  ASSERT_EQ(Run(FindIgmEntry), std::nullopt);
  EXPECT_EQ(RowText(1), Padded("  Examining 3RDPARTY.DAT file ..."));
  EXPECT_EQ(RowColours(1), Colours({{7, 2}, {15, 31}, {7, 1}}));
  EXPECT_EQ(RowColours(2), Colours({{15, 1}, {7, 1}}));
  EXPECT_EQ(RowText(3), Padded("  Searching for IGM entry:  C:\\DOORS\\LORD\\MIREFEN\\"));
  EXPECT_EQ(RowColours(3), Colours({{15, 2}, {11, 26}, {14, 22}, {7, 1}}));
  EXPECT_EQ(RowColours(4), Colours({{14, 1}, {7, 1}}));
  // With only a header in the list nothing is listed, so the messages take rows 1 to 4 and
  // everything below stays empty. The other tests rely on listing lines starting at row 5.
  EXPECT_EQ(TrimmedRows(platform::console::CurrentScreen()),
            ScreenOf({"  Examining 3RDPARTY.DAT file ...", "",
                      "  Searching for IGM entry:  C:\\DOORS\\LORD\\MIREFEN\\", ""}));
}

// What the search reports and lists for a list's lines after the header.
struct SearchCase {
  const char* name;
  std::string entries;  // the file's bytes after the header
  bool found;
  std::vector<std::string> listed;  // rows 5 on
};

// Whether the module is found depends on the role a line is read in, not just on its text. Where
// ;Alpha is skipped as a comment, B.EXE becomes the name of entry 1, Beta the program line of
// entry 2 and the module line its name: it is listed as (2) but not found. Conversely, a module
// line at the end without its name line is found but not listed, since a listing line is written
// only once the name is read.
const SearchCase kSearchCases[] = {
    {"header only", "", false, {}},
    {"module second of three",
     Lines({"C:\\LORD\\A.EXE", "`2Alpha", kModuleLine, "`#Mirefen", "C:\\LORD\\G.EXE", "`4Gamma"}),
     true,
     {"  (1) Alpha", "  (2) Mirefen", "  (3) Gamma"}},
    {"entry written for StartDir",
     Lines({kStartDirLine, "`#Mirefen`0 v2.24 Beta"}),
     true,
     {"  (1) Mirefen v2.24 Beta"}},
    {"other letter case, directory",
     Lines({"c:\\doors\\lord\\mirefen\\MIREFEN *", "`#Mirefen"}),
     false,
     {"  (1) Mirefen"}},
    {"other letter case, name",
     Lines({"C:\\DOORS\\LORD\\MIREFEN\\mirefen *", "`#Mirefen"}),
     false,
     {"  (1) Mirefen"}},
    {"no blank after the name",
     Lines({"C:\\DOORS\\LORD\\MIREFEN\\MIREFEN*", "`#Mirefen"}),
     false,
     {"  (1) Mirefen"}},
    {"comment inside an entry",
     Lines({kModuleLine, ";a note", "`#Mirefen", "C:\\LORD\\B.EXE", "Beta"}),
     true,
     {"  (1) Mirefen", "  (2) Beta"}},
    {"name line starting with ; shifts the pairs",
     Lines({"C:\\LORD\\A.EXE", ";Alpha", "C:\\LORD\\B.EXE", "Beta", kModuleLine, "`#Mirefen"}),
     false,
     {"  (1) C:\\LORD\\B.EXE", "  (2) C:\\DOORS\\LORD\\MIREFEN\\MIREFEN *"}},
    {"last entry without its name line",
     Lines({"C:\\LORD\\A.EXE", "Alpha", kModuleLine}),
     true,
     {"  (1) Alpha"}},
    {"module entry twice",
     Lines({kModuleLine, "`#Mirefen", kModuleLine, "`#Mirefen`0 v2.24 Beta"}),
     true,
     {"  (1) Mirefen", "  (2) Mirefen v2.24 Beta"}},
    {"character 26 ends the list",
     Lines({"C:\\LORD\\A.EXE", "Alpha"}) + "\x1a" + Lines({kModuleLine, "`#Mirefen"}),
     false,
     {"  (1) Alpha"}},
    {"empty lines stand outside the pairs",
     Lines({"C:\\LORD\\A.EXE", "", "Alpha", "", kModuleLine, "`#Mirefen", ""}),
     true,
     {"  (1) Alpha", "  (2) Mirefen"}},
    {"lines ended by a lone LF",
     "C:\\LORD\\A.EXE\nAlpha\nC:\\DOORS\\LORD\\MIREFEN\\MIREFEN *\n",
     true,
     {"  (1) Alpha"}},
    {"last line without a line end",
     Lines({"C:\\LORD\\A.EXE", "Alpha", kModuleLine}) + "`#Mirefen",
     true,
     {"  (1) Alpha", "  (2) Mirefen"}},
};

TEST_F(AddOnListTest, FindsAndListsEntries) {
  for (const SearchCase& c : kSearchCases) {
    SCOPED_TRACE(c.name);
    // Each search writes from the top of the screen, and rows left by the case before would be
    // taken for listed entries.
    platform::console::Reset();
    tree.WriteFile(kList, kHeader + c.entries);
    // Starting from the opposite of the expected answer makes the case fail if the search never
    // assigns its result.
    bool found = !c.found;
    ASSERT_EQ(Run([&] { found = FindIgmEntry(); }), std::nullopt);
    EXPECT_EQ(found, c.found);
    std::vector<std::string> rows = TrimmedRows(platform::console::CurrentScreen());
    // Skips the four rows of search messages.
    std::vector<std::string> listed(rows.begin() + 4, rows.end());
    std::vector<std::string> expected = c.listed;
    // Padding to the same height makes surplus listing lines fail as well as missing ones.
    expected.resize(listed.size());
    EXPECT_EQ(listed, expected);
    // A search of a list that is there must leave every byte alone, odd line ends and a character
    // 26 included.
    EXPECT_EQ(tree.ReadFile(kList), kHeader + c.entries);
  }
}

TEST_F(AddOnListTest, ListingLineTakesColourAndBackgroundCodes) {
  tree.WriteFile(kList, kHeader + Lines({"C:\\LORD\\A.EXE", "`%Red ~4Dragon`@!`^X"}));
  ASSERT_EQ(Run(FindIgmEntry), std::nullopt);
  EXPECT_EQ(RowText(5), Padded("  (1) Red Dragon!X"));
  // The codes take no cells. After the six cells of "  (1) " the name's first code colours the ten
  // of "Red Dragon", and the next two one cell each.
  EXPECT_EQ(
      RowColours(5),
      Colours({{7, 2}, {13, 1}, {15, 1}, {13, 1}, {2, 1}, {15, 10}, {12, 1}, {0, 1}, {7, 1}}));
  // The background changes after 10 cells, the six of the number and the four of "Red ", and then
  // holds for the 8 of "Dragon!X": the colour codes after it do not reset it.
  EXPECT_EQ(RowBackgrounds(5), Colours({{0, 10}, {4, 8}, {0, 1}}));
}

TEST_F(AddOnListTest, ListingLineStopsAtColumn80AndTheNextGoesOnThere) {
  // A name of 300 characters: also longer than a line the reader cuts.
  tree.WriteFile(kList, kHeader + Lines({"C:\\LORD\\A.EXE", std::string(300, 'N'),
                                         "C:\\LORD\\B.EXE", "Beta", kModuleLine, "`#Mirefen"}));
  bool found = false;
  ASSERT_EQ(Run([&] { found = FindIgmEntry(); }), std::nullopt);
  EXPECT_TRUE(found);
  // Six cells of number and 73 of the name make 79. Column 80 is left to the next listing line,
  // whose first leading blank lands there; that is why row 6 starts with one blank instead of two.
  EXPECT_EQ(RowText(5), "  (1) " + std::string(73, 'N') + " ");
  EXPECT_EQ(RowText(6), Padded(" (2) Beta"));
  EXPECT_EQ(RowText(7), Padded("  (3) Mirefen"));
  EXPECT_EQ(RowText(8), Padded(""));
}

TEST_F(AddOnListTest, MissingListIsCreatedAfterTheSearchMessagesWithAPause) {
  bool found = true;
  // The "x" is the key that answers the pause.
  ASSERT_EQ(Run([&] { found = FindIgmEntry(); }, "x"), std::nullopt);
  // The new list holds nothing but its header, so creating it does not make the module count as
  // found.
  EXPECT_FALSE(found);
  // Shows that the pause really took the key.
  EXPECT_EQ(front_end.KeysLeft(), 0u);
  EXPECT_EQ(tree.ReadFile(kList), kHeader);

  // The screen is kept as it stood when the program waited for the key, the one moment at which
  // the pause prompt can be seen.
  ASSERT_EQ(front_end.screens_at_waits().size(), 1u);
  EXPECT_EQ(TrimmedRows(front_end.screens_at_waits()[0]),
            ScreenOf({"  Examining 3RDPARTY.DAT file ...", "",
                      "  Searching for IGM entry:  C:\\DOORS\\LORD\\MIREFEN\\", "",
                      "  ERROR:  Could not find your 3RDPARTY.DAT file.", "",
                      "    Creating new 3rdparty.dat file in your LORD directory.",
                      "      File used:  C:\\DOORS\\LORD\\3RDPARTY.DAT", "",
                      "      Finished creation of a new 3rdparty.dat LORD data file.",
                      "    " + std::string(57, '='), "    <PAUSE>"}));
  EXPECT_EQ(RowText(5), Padded("  ERROR:  Could not find your 3RDPARTY.DAT file."));
  EXPECT_EQ(RowColours(5), Colours({{14, 2}, {12, 8}, {11, 20}, {15, 13}, {11, 5}, {7, 1}}));
  // After the key, the prompt on row 12 has been replaced, and nothing follows it.
  EXPECT_EQ(RowText(12), Padded("          > "));
  EXPECT_EQ(RowText(13), Padded(""));
}

TEST_F(AddOnListTest, ListNameFollowsTheCurrentLordPath) {
  // Only the list under the changed path has the module's entry, so a true result shows which of
  // the two was read. The entry itself still names the folder under C:\DOORS\LORD: the match does
  // not follow LordPath.
  tree.WriteFile("GAMES/LORD2/3RDPARTY.DAT", kHeader + Lines({kModuleLine, "`#Mirefen"}));
  tree.WriteFile(kList, kHeader);
  LordPath = "C:\\GAMES\\LORD2\\";
  bool found = false;
  ASSERT_EQ(Run([&] { found = FindIgmEntry(); }), std::nullopt);
  EXPECT_TRUE(found);
  EXPECT_EQ(ThirdPartyFile.str(), "C:\\GAMES\\LORD2\\3RDPARTY.DAT");
}

// A read that fails part-way through the list ends the program with the run-time error, after
// the listing lines of every entry read before it, in order, as each entry is listed as it is
// read. The read is failed by strace in a process of its own, with the commands' front end:
// every read of the list after its first block.
TEST_F(AddOnListTest, AReadThatFailsPartWayEndsTheSearchAfterTheEntriesReadBeforeIt) {
  const std::string strace = testing_support::FindProgram("strace");
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  // Must equal the size of the reader's first read. If the reader's block changes, the entries
  // expected before the failure change with it.
  constexpr std::size_t kBlock = 1 << 16;
  std::string bytes = kHeader;
  // The listing lines of the entries whose name line ends before the first block does: the
  // reader gives a line once it has seen the byte after its CR.
  std::vector<std::string> before_failure;
  // Three blocks' worth of entries make sure that a second read, the first one to fail, is needed.
  for (int n = 1; bytes.size() < 3 * kBlock; ++n) {
    bytes += "C:\\DOORS\\G.EXE *\r\n`2Game " + std::to_string(n);
    // At this point bytes.size() is the offset at which the CR will stand, so one more is that of
    // the LF. The entry counts only if that LF still lies in the first block, at offset 65535 at
    // most.
    if (bytes.size() + 1 < kBlock)
      before_failure.push_back("  (" + std::to_string(n) + ") Game " + std::to_string(n));
    bytes += "\r\n";
  }
  tree.WriteFile(kList, bytes);
  const std::string helper = std::string(MIRECFG_TEST_PROGRAMS_DIR) + "/list_search";
  const std::string log = tree.root() + "/LOG.TXT";
  // Leak checking needs ptrace, which strace holds.
  const std::vector<std::string> env = {"ASAN_OPTIONS=detect_leaks=0"};
  // Tracing is limited to the list's path, so that reads of other files are neither failed nor
  // counted, and "when=2+" lets the first read through. Strace's own output goes to /dev/null to
  // keep it out of the program's output compared below.
  const std::vector<std::string> argv = {strace,
                                         "-qq",
                                         "-o",
                                         "/dev/null",
                                         "-P",
                                         tree.Host(kList),
                                         "-e",
                                         "trace=read",
                                         "-e",
                                         "inject=read:error=EIO:when=2+",
                                         helper,
                                         tree.root(),
                                         "C:\\DOORS\\LORD\\"};
  const testing_support::CommandResult run = testing_support::RunCommand(argv, log, "", env);
  std::filesystem::remove(log);
  // The program ends with the number of the run-time error as its exit status.
  EXPECT_EQ(run.status, 100) << run.output;
  // The run-time error leaves the list's lock, to be broken later as stale.
  EXPECT_EQ(LocksLeft(tree.root()), std::vector<std::string>{"3RDPARTY.DAX"});
  std::filesystem::remove(tree.Host("DOORS/LORD/3RDPARTY.DAX"));
  std::vector<std::string> rows;
  for (std::size_t at = 0; at < run.output.size();) {
    const std::size_t end = run.output.find('\n', at);
    // For a last line without a line end, end is npos: the substring then runs to the end of the
    // output and the next step leaves the loop.
    rows.push_back(run.output.substr(at, end - at));
    at = end == std::string::npos ? run.output.size() : end + 1;
  }
  // The search's four rows, the listing lines, and then the error.
  ASSERT_GT(rows.size(), 4 + before_failure.size()) << run.output;
  EXPECT_EQ(std::vector<std::string>(rows.begin() + 4, rows.begin() + 4 + before_failure.size()),
            before_failure);
  EXPECT_EQ(rows[4 + before_failure.size()],
            "Runtime error 100 at FindIgmEntry C:\\DOORS\\LORD\\3RDPARTY.DAT.");
}

TEST(IgmProgramLine, IsTheWholeLineInEitherAcceptedForm) {
  // No fixture sets up the state here. The two accepted forms are built from IgmPath and StartDir,
  // so both globals are set by hand after the reset.
  ResetProgramState();
  ResetIgmConfig();
  IgmPath = "C:\\DOORS\\LORD\\MIREFEN\\";
  StartDir = "C:\\DOORS\\MIRE\\";
  struct Case {
    std::string line;
    bool module;
  };
  // Equality is exact: a blank at either end, a CR left on the line, another letter case or a
  // missing " *" all refuse it. The line with 300 more characters must not match on its beginning
  // alone.
  const Case cases[] = {
      {kModuleLine, true},
      {kStartDirLine, true},
      {std::string(kModuleLine) + " ", false},
      {std::string(" ") + kModuleLine, false},
      {"C:\\DOORS\\LORD\\MIREFEN\\MIREFEN", false},
      {"C:\\DOORS\\LORD\\MIREFEN\\MIREFEN *\r", false},
      {"c:\\doors\\mire\\MIREFEN *", false},
      {"MIREFEN *", false},
      {std::string(kModuleLine) + std::string(300, '*'), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsIgmProgramLine(c.line), c.module) << c.line;
}

}  // namespace

// The roles LORD reads a list's lines in, line after line, and whether its last entry still
// waits for its name line at the end.
TEST(ListPairingRule, PairsTheLinesOutsideCommentsAndEmptyLines) {
  using Role = ListLineRole;
  constexpr Role O = Role::kOutsideEntries, P = Role::kProgramLine, N = Role::kNameLine;
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<Role> roles;
    bool awaits_name_line;
  };
  // Only comments and empty lines stand outside the pairs; a line of a single blank counts as an
  // entry line. In the shifted case B.EXE is taken as the name of A.EXE, which leaves Beta as a
  // program line, so the pairing ends still waiting for a name. A closing comment such as ;end
  // does not end that wait.
  const Case cases[] = {
      {"no lines", {}, {}, false},
      {"header and two entries",
       {";header", "A.EXE", "Alpha", "B.EXE", "Beta"},
       {O, P, N, P, N},
       false},
      {"comment and empty line inside an entry",
       {"A.EXE", ";note", "", "Alpha"},
       {P, O, O, N},
       false},
      {"name line starting with ; shifts the pairs",
       {"A.EXE", ";Alpha", "B.EXE", "Beta"},
       {P, O, N, P},
       true},
      {"last entry without its name line", {"A.EXE", "Alpha", "B.EXE", ";end"}, {P, N, P, O}, true},
      {"a line of one blank is an entry line", {" ", "Alpha"}, {P, N}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A line's role depends on the lines before it, so each case needs a pairing of its own.
    ListPairing pairing;
    std::vector<Role> roles;
    for (const std::string& line : c.lines) roles.push_back(pairing.RoleOf(line));
    EXPECT_EQ(roles, c.roles);
    EXPECT_EQ(pairing.AwaitsNameLine(), c.awaits_name_line);
  }
}

namespace {

using testing_support::Lines;

constexpr char kListName[] = "C:\\DOORS\\LORD\\3RDPARTY.DAT";

// One line as the list's reader gives it.
struct SeenLine {
  std::string text;
  ListLineRole role;
  std::int64_t number;
  std::int64_t entry;
  bool ended = true;
  bool operator==(const SeenLine&) const = default;
};

// Lets a failed comparison print the lines readably. The text is cut to 40 characters, with the
// full length beside it, as some lines are far longer.
std::ostream& operator<<(std::ostream& out, const SeenLine& line) {
  return out << "{\"" << line.text.substr(0, 40) << "\" (" << line.text.size() << " chars), role "
             << static_cast<int>(line.role) << ", line " << line.number << ", entry " << line.entry
             << (line.ended ? "" : ", goes on") << "}";
}

SeenLine Seen(const ListLine& line) {
  return {std::string(line.text), line.role, line.number, line.entry, line.ended};
}

class ListReaderTest : public testing_support::ProgramTest {
 protected:
  // A list can only be written, or made as a folder, once its parent folder is there.
  ListReaderTest() { tree.MakeDir("DOORS/LORD"); }

  // Every line the reader gives for the list's bytes, and whether the last entry then lacks its
  // name line.
  std::vector<SeenLine> Visit(const std::string& bytes, bool* awaits_name_line = nullptr) {
    // Each call replaces the list, so a test can go through its cases in one tree.
    tree.WriteFile(kList, bytes);
    std::vector<SeenLine> seen;
    EXPECT_EQ(Run([&] {
                // The reader is made inside Run because a failing open ends the program from its
                // constructor.
                ListReader list(kListName, "Test");
                list.VisitLines([&](const ListLine& line) { seen.push_back(Seen(line)); });
                // Asked only after the visit, as the answer depends on the last line read.
                if (awaits_name_line) *awaits_name_line = list.AwaitsNameLine();
              }),
              std::nullopt);
    return seen;
  }
};

TEST_F(ListReaderTest, GivesEachLineWithItsRoleAndPosition) {
  constexpr ListLineRole O = ListLineRole::kOutsideEntries, P = ListLineRole::kProgramLine,
                         N = ListLineRole::kNameLine;
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<SeenLine> lines;
    bool awaits_name_line;
  };
  const std::string long_name(1500, 'N');
  const Case cases[] = {
      {"an empty file", "", {}, false},
      {"a header and two entries",
       Lines({";header", "A.EXE", "Alpha", "B.EXE", "Beta"}),
       {{";header", O, 1, 0},
        {"A.EXE", P, 2, 1},
        {"Alpha", N, 3, 1},
        {"B.EXE", P, 4, 2},
        {"Beta", N, 5, 2}},
       false},
      {"a comment and an empty line inside an entry",
       Lines({"A.EXE", ";note", "", "Alpha", ""}),
       {{"A.EXE", P, 1, 1}, {";note", O, 2, 1}, {"", O, 3, 1}, {"Alpha", N, 4, 1}, {"", O, 5, 1}},
       false},
      {"a name line starting with ; shifts the pairs",
       Lines({"A.EXE", ";Alpha", "B.EXE", "Beta"}),
       {{"A.EXE", P, 1, 1}, {";Alpha", O, 2, 1}, {"B.EXE", N, 3, 1}, {"Beta", P, 4, 2}},
       true},
      {"lone LFs, and a last line without a line end",
       "A.EXE\nAlpha\nB.EXE",
       {{"A.EXE", P, 1, 1}, {"Alpha", N, 2, 1}, {"B.EXE", P, 3, 2}},
       true},
      {"character 26 ends the list",
       Lines({"A.EXE", "Alpha"}) + "\x1a" + Lines({"B.EXE", "Beta"}),
       {{"A.EXE", P, 1, 1}, {"Alpha", N, 2, 1}},
       false},
      {"a long line cut, its rest skipped",
       Lines({"A.EXE", long_name, "B.EXE", "Beta"}),
       {{"A.EXE", P, 1, 1},
        {std::string(kListLineLength, 'N'), N, 2, 1},
        {"B.EXE", P, 3, 2},
        {"Beta", N, 4, 2}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set to the wrong answer first, so that a visit that does not report fails the case.
    bool awaits_name_line = !c.awaits_name_line;
    EXPECT_EQ(Visit(c.bytes, &awaits_name_line), c.lines);
    EXPECT_EQ(awaits_name_line, c.awaits_name_line);
    EXPECT_EQ(tree.ReadFile(kList), c.bytes);
  }
}

// In pieces, a long line comes as its first piece; the visit reads the rest, or leaves it to be
// skipped.
TEST_F(ListReaderTest, InPiecesALongLineGoesOnInItsRest) {
  // The 2500 characters must fill more than two pieces and at most three, or the rest expected
  // below would not come in two parts. The changing letters make pieces lost or out of order
  // visible.
  const std::string long_line =
      std::string(1000, 'a') + std::string(1000, 'b') + std::string(500, 'c');
  // The same long line stands once as a name line and once as a program line, to show that its
  // handling does not depend on the role.
  tree.WriteFile(kList, Lines({"A.EXE", long_line, long_line, "Gamma"}));
  // Both ways must give the same lines, numbers and entries: a rest the visit leaves unread is
  // skipped before the next line and never taken for a line itself.
  for (const bool read_rest : {true, false}) {
    SCOPED_TRACE(read_rest ? "rest read" : "rest left");
    std::vector<SeenLine> seen;
    std::vector<std::string> rests;
    ASSERT_EQ(Run([&] {
                ListReader list(kListName, "Test", ListReader::LongLines::kInPieces);
                list.VisitLines([&](const ListLine& line) {
                  seen.push_back(Seen(line));
                  if (!read_rest || line.ended) return;
                  std::string rest;
                  // Starts with a piece that has not ended, so ReadRest is called at least once.
                  // It is called only for lines not yet ended, and until the last piece says so.
                  for (ListPiece piece{"", false}; !piece.ended;) {
                    piece = list.ReadRest();
                    // The marks record where the pieces were cut: "+" after one with more to come,
                    // "|" after the last.
                    rest += std::string(piece.text) + (piece.ended ? "|" : "+");
                  }
                  rests.push_back(rest);
                });
              }),
              std::nullopt);
    const std::string first = long_line.substr(0, kListLineLength);
    EXPECT_EQ(seen, (std::vector<SeenLine>{{"A.EXE", ListLineRole::kProgramLine, 1, 1},
                                           {first, ListLineRole::kNameLine, 2, 1, false},
                                           {first, ListLineRole::kProgramLine, 3, 2, false},
                                           {"Gamma", ListLineRole::kNameLine, 4, 2}}));
    // One full piece and then what remains of the line, the first piece having gone to the visit
    // itself.
    const std::string rest = long_line.substr(kListLineLength, kListLineLength) + "+" +
                             long_line.substr(2 * kListLineLength) + "|";
    EXPECT_EQ(rests,
              read_rest ? (std::vector<std::string>{rest, rest}) : std::vector<std::string>{});
  }
}

// A list that cannot be opened ends the program with the error at the routine its user names.
TEST_F(ListReaderTest, AFailingOpenEndsWithTheUsersRoutine) {
  struct Case {
    const char* routine;
    bool directory;
    int error;
    const char* reason;  // what the host said, on the line after the report
  };
  // The order matters: the first case needs the list still missing, the second puts a folder in
  // its place.
  const Case cases[] = {{"FindIgmEntry", false, 2, "No such file or directory"},
                        {"status", true, 5, "Is a directory"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.routine);
    if (c.directory) tree.MakeDir(kList);
    // No visit is needed, since the constructor already opens the list.
    EXPECT_EQ(Run([&] { ListReader list(kListName, c.routine); }), c.error);
    const std::vector<std::string>& errors = front_end.errors();
    ASSERT_GE(errors.size(), 2u);
    // The reports of both cases gather in the same front end, so only the last two lines belong to
    // this one.
    EXPECT_EQ(
        std::vector<std::string>(errors.end() - 2, errors.end()),
        (std::vector<std::string>{
            "Runtime error " + std::to_string(c.error) + " at " + c.routine + " " + kListName + ".",
            "MIRECFG.EXE: on this host " + tree.Host(kList) + ": " + c.reason + "."}));
  }
}

}  // namespace
