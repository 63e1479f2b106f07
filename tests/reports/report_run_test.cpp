/*
 * Checks how a text file is shown page by page and how the usage report run writes its report,
 * shows it and ends. The tests put files in a temporary tree under host paths, run the program
 * code on the DOS names of the same files, and then compare whole screen rows in text and colour.
 * A test front end stands in for the user: it supplies typed keys, records delays and keeps the
 * screen at key waits. The fixture also watches file locks, and its teardown checks them after
 * every test. Cases that loop within one test install their own front end and must put the
 * fixture's back.
 */
#include "reports/report_run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "config/igm_config.h"
#include "files/file_locks.h"
#include "platform/dos/dos.h"
#include "platform/front_end.h"
#include "platform/pc/console.h"
#include "reports/version_banner.h"
#include "support/lock_watch.h"
#include "support/program_fixture.h"
#include "support/temp_tree.h"
#include "support/test_front_end.h"

namespace {

namespace fs = std::filesystem;
namespace dos = platform::dos;
using testing_support::Padded;

constexpr char kModuleDir[] = "DOORS/MIRE";
constexpr char kShown[] = "DOORS/MIRE/SHOW.TXT";
// The same file as kShown under its DOS name, with drive C: standing for the tree's root. Tests
// write through one and display through the other, so a change to either must be made to both.
constexpr char kDosShown[] = "C:\\DOORS\\MIRE\\SHOW.TXT";
constexpr char kDosReport[] = "C:\\DOORS\\MIRE\\MF-Usage.txt";

// A run of characters in one text colour.
struct Piece {
  int colour;
  std::string text;
};

// Indexed by a text colour from 0 to 15, so that a colour takes one character: 11, light cyan,
// becomes 'B'.
constexpr char kHex[] = "0123456789ABCDEF";

std::string RowOf(const platform::Screen& screen, int row) {
  return screen.RowText(row);
}

// Gives one hex digit per column, so a failed comparison shows at which column the colours part.
// Blanks count too, which lets a test tell apart spaces written in different colours.
std::string ColoursOf(const platform::Screen& screen, int row) {
  std::string out;
  for (int c = 1; c <= platform::kScreenColumns; ++c) out.push_back(kHex[screen.CellAt(c, row).fg]);
  return out;
}

// Checks a row whole: the pieces' texts and colours, then blanks in `rest` to column 80.
void ExpectRow(const platform::Screen& screen, int row, const std::vector<Piece>& pieces,
               int rest) {
  std::string text, colours;
  for (const Piece& p : pieces) {
    text += p.text;
    colours.append(p.text.size(), kHex[p.colour]);
  }
  // Fills the colours up to column 80. Pieces {7, "  "} and {12, "ab"} with a rest of 7 give
  // "77CC" followed by 76 sevens.
  colours.resize(platform::kScreenColumns, kHex[rest]);
  EXPECT_EQ(RowOf(screen, row), Padded(text)) << "row " << row;
  EXPECT_EQ(ColoursOf(screen, row), colours) << "row " << row;
}

// Checks the text of all 25 rows; rows beyond `rows` must be blank.
void ExpectScreen(const platform::Screen& screen, std::vector<std::string> rows) {
  // Missing rows become empty strings, which Padded turns into blank rows. A list longer than the
  // screen would be cut here without a failure.
  rows.resize(platform::kScreenRows);
  for (int row = 1; row <= platform::kScreenRows; ++row)
    EXPECT_EQ(RowOf(screen, row), Padded(rows[row - 1])) << "row " << row;
}

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Ends every line with CR LF, the last one included, so an empty list gives an empty file.
std::string FileOf(const std::vector<std::string>& lines) {
  std::string file;
  for (const std::string& line : lines) file += line + "\r\n";
  return file;
}

// Asks whether the lock file that belongs to a DOS name exists on the host at this moment. A lock
// name that cannot be turned into a host path counts as no lock.
bool LockPresent(const char* dos_name) {
  dos::HostPath lock = dos::ToHostPath(LockName(dos_name).view());
  return lock.error == dos::kOk && fs::exists(lock.path);
}

const std::string kPrompt = "  Ready to display next screen of data ...";
const std::string kPause = "    <PAUSE> ";

class ReportRunTest : public testing_support::ProgramTest {
 protected:
  // The module directory must exist before a test writes into it. IgmPath keeps its closing
  // backslash, so that adding MF-Usage.txt to it gives kDosReport.
  ReportRunTest() {
    tree.MakeDir(kModuleDir);
    IgmPath = "C:\\DOORS\\MIRE\\";
  }
  // Runs after every test. Lock files are recognised by a name ending in 'X', so a test that puts
  // any other file or directory with such a name in the tree would fail here.
  void TearDown() override {
    EXPECT_EQ(watch.unguarded(), std::vector<std::string>{});
    for (const auto& entry : fs::recursive_directory_iterator(tree.root())) {
      const std::string name = entry.path().filename().string();
      EXPECT_NE(name.back(), 'X') << "lock left behind: " << name;
    }
  }

  // A member rather than a local, so it covers the whole test body and is still there when
  // TearDown reads it.
  testing_support::LockWatch watch;
};

// ---- The pager ----

// One screen of the pager: under the heading or not, file lines from..to (none when from > to),
// and whether it stops at the pause prompt.
struct Page {
  bool heading;
  int from;
  int to;
  bool paused;
};

std::string FileLine(int n) {
  return "`!Line `%" + std::to_string(n) + " `@of `0the file";
}
std::string ShownLine(int n) {
  return "Line " + std::to_string(n) + " of the file";
}

// The first page holds 22 file lines and later ones 20, as their heading takes two rows; with the
// two prompt rows a full page is 24 rows either way. The pause comes as soon as a page is full,
// before it is known whether more follows. So 22 or 42 lines end with a page that has a heading
// and no lines, while 41 lines end on a page of 19 without a pause.
TEST_F(ReportRunTest, PagesByFileLines) {
  struct Case {
    int lines;
    std::vector<Page> pages;
  };
  const Case cases[] = {
      {0, {{false, 1, 0, false}}},
      {14, {{false, 1, 14, false}}},
      {22, {{false, 1, 22, true}, {true, 1, 0, false}}},
      {41, {{false, 1, 22, true}, {true, 23, 41, false}}},
      {42, {{false, 1, 22, true}, {true, 23, 42, true}, {true, 1, 0, false}}},
      {63,
       {{false, 1, 22, true}, {true, 23, 42, true}, {true, 43, 62, true}, {true, 63, 63, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    // The cases share one fixture, so the console is cleared and a new front end made for each;
    // otherwise keys, delays and kept screens would add up from case to case.
    platform::console::Reset();
    testing_support::TestFrontEnd pager;
    platform::SetFrontEnd(&pager);
    std::vector<std::string> lines;
    for (int n = 1; n <= c.lines; ++n) lines.push_back(FileLine(n));
    tree.WriteFile(kShown, FileOf(lines));
    std::vector<bool> locked_at_pause;
    pager.OnKeyWait(
        [&](const platform::Screen&) { locked_at_pause.push_back(LockPresent(kDosShown)); });
    // Every page but the last stops for a key. Exactly that many are typed, and the check for no
    // keys left shows that each pause took one.
    const std::size_t pauses = c.pages.size() - 1;
    pager.Type(std::string(pauses, 'x'));

    ASSERT_EQ(testing_support::RunUntilEnd([] { DisplayTextFile(kDosShown); }), std::nullopt);
    EXPECT_EQ(pager.KeysLeft(), 0u);
    // The two delays stay the same however many pages there are.
    EXPECT_EQ(pager.delays(), (std::vector<std::uint32_t>{5000, 5000}));
    // The file must stay locked while the pager waits for a key, not just while it reads.
    EXPECT_EQ(locked_at_pause, std::vector<bool>(pauses, true));
    ASSERT_EQ(pager.screens_at_waits().size(), pauses);

    for (std::size_t i = 0; i < c.pages.size(); ++i) {
      SCOPED_TRACE(i);
      const Page& page = c.pages[i];
      std::vector<std::string> rows;
      if (page.heading) rows = {"     Displaying contents of: C:\\DOORS\\MIRE\\SHOW.TXT:", " "};
      for (int n = page.from; n <= page.to; ++n) rows.push_back(ShownLine(n));
      rows = Joined(rows, page.paused ? std::vector<std::string>{kPrompt, kPause}
                                      : std::vector<std::string>{"  "});
      // Page i belongs to key wait i, because the pages that pause come first. The last page has
      // no wait, so it is read from the console after the call has returned.
      const platform::Screen& screen =
          page.paused ? pager.screens_at_waits()[i] : platform::console::CurrentScreen();
      ExpectScreen(screen, rows);
      const int first_line_row = page.heading ? 3 : 1;
      for (int n = page.from; n <= page.to; ++n) {
        const int row = first_line_row + (n - page.from);
        const std::string shown = ShownLine(n);
        EXPECT_EQ(ColoursOf(screen, row).substr(0, shown.size()), std::string(shown.size(), 'B'))
            << "row " << row;
      }
    }
    // The pager is local to this pass of the loop, so the fixture's front end must be back in
    // place before it is destroyed.
    platform::SetFrontEnd(&front_end);
  }
}

TEST_F(ReportRunTest, LineShownWithoutCodesInLightCyanThenWhite) {
  // 255 characters fill three rows of 80 and 15 columns of a fourth.
  const std::string wide(255, 'x');
  tree.WriteFile(kShown, FileOf({"`!Marsh `#Witch       950", "`%MUST `@be `$seen`0", "", wide,
                                 std::string(300, 'y')}));
  ASSERT_EQ(Run([] { DisplayTextFile(kDosShown); }), std::nullopt);
  const platform::Screen& screen = platform::console::CurrentScreen();
  // The screen was cleared in light cyan, so a line's row is light cyan all along.
  ExpectRow(screen, 1, {{11, "Marsh Witch       950"}}, 11);
  ExpectRow(screen, 2, {{11, "MUST be seen"}}, 11);
  ExpectRow(screen, 3, {}, 11);
  // A line of 255 characters is shown whole, over four rows, and white is selected after it.
  for (int row = 4; row <= 6; ++row) ExpectRow(screen, row, {{11, std::string(80, 'x')}}, 11);
  // A longer line shows its first 255 characters.
  ExpectRow(screen, 7, {{11, std::string(15, 'x')}}, 11);
  // Of the 300 characters, 255 are shown in rows 8 to 11 and the other 45 are dropped.
  for (int row = 8; row <= 10; ++row) ExpectRow(screen, row, {{11, std::string(80, 'y')}}, 11);
  ExpectRow(screen, 11, {{11, std::string(15, 'y')}}, 11);
  ExpectRow(screen, 12, {{15, "  "}}, 11);
}

TEST_F(ReportRunTest, MissingFileIsReported) {
  ASSERT_EQ(Run([] { DisplayTextFile("C:\\DOORS\\MIRE\\NONE.TXT"); }), std::nullopt);
  const platform::Screen& screen = platform::console::CurrentScreen();
  ExpectRow(screen, 1,
            {{7, "  "},
             {12, "Could not locate file "},
             {15, "C:\\DOORS\\MIRE\\NONE.TXT "},
             {12, "for display."}},
            7);
  // The two blanks look alike as text; their colours show that red and then white were selected.
  ExpectRow(screen, 2, {{12, " "}, {15, " "}}, 7);
  ExpectScreen(screen, {"  Could not locate file C:\\DOORS\\MIRE\\NONE.TXT for display.", "  "});
  // One delay, against two when the file is there to be shown.
  EXPECT_EQ(front_end.delays(), std::vector<std::uint32_t>{5000});
  EXPECT_EQ(watch.opened(), std::vector<std::string>{});
}

// ---- The report run ----

// The bytes of one record with only the name and the gold coins set.
std::string Record(std::string_view name, std::int32_t gold) {
  std::string record(115, '\0');
  record[53] = static_cast<char>(name.size());
  record.replace(54, name.size(), name);
  for (int i = 0; i < 4; ++i) record[80 + i] = static_cast<char>((gold >> (8 * i)) & 0xff);
  return record;
}

// Cuts at CR LF pairs and drops whatever follows the last one, so the count is that of properly
// ended lines. A lone CR or LF stays inside its line.
std::vector<std::string> Split(const std::string& file) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = file.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(file.substr(start, end - start));
  return lines;
}

std::vector<Piece> ReportFileLine(bool rewriting) {
  if (rewriting)
    return {{10, "  "}, {14, "Rewriting the "}, {10, "Visitors Info Reports "}, {14, "file "},
            {11, "- "}, {15, "MF-Usage.txt."}};
  return {{10, "  "}, {14, "Creating the "},      {10, "Visitors Info Reports "}, {14, "file "},
          {11, "- "}, {15, "MF-Usage.txt - now."}};
}

TEST_F(ReportRunTest, WithoutDatabaseExplainsAndChangesNoFile) {
  // The order matters: the tree is shared by both passes, and the report written in the second
  // would still be there if the pass without one came later.
  for (bool old_report : {false, true}) {
    SCOPED_TRACE(old_report);
    platform::console::Reset();
    testing_support::TestFrontEnd run;
    platform::SetFrontEnd(&run);
    const std::string old = FileOf({"an old report", "`!kept as it was"});
    if (old_report) tree.WriteFile("DOORS/MIRE/MF-Usage.txt", old);
    // Starts the cursor away from the top, so the countdown must appear below it, in rows 21 to
    // 23, before the screen is cleared.
    platform::console::MoveCursor(12, 20);
    platform::Screen at_first_wait;
    // Time 1 falls within the first delay of 5000, when the countdown is on the screen. The screen
    // is copied because the run goes on to clear it.
    run.At(1, [&] { at_first_wait = platform::console::CurrentScreen(); });

    EXPECT_EQ(testing_support::RunUntilEnd(RunUsageReports), 0);
    EXPECT_EQ(run.delays(), std::vector<std::uint32_t>{5000});
    EXPECT_EQ(run.KeysLeft(), 0u);
    ExpectRow(at_first_wait, 21, {{7, " "}}, 7);
    ExpectRow(at_first_wait, 22, {{7, " "}}, 7);
    ExpectRow(at_first_wait, 23,
              {{7, "  "}, {10, "Clearing Screen in "}, {13, "5 "}, {10, "seconds."}}, 7);

    ASSERT_EQ(run.screens_at_waits().size(), 1u);
    const platform::Screen& last = run.screens_at_waits().back();
    ExpectRow(last, 1, {{10, " "}}, 10);
    // The wording depends on whether a report already exists, and it is shown before the missing
    // database is noticed, so "Rewriting" appears here although the old report is left as it was.
    ExpectRow(last, 2, ReportFileLine(old_report), 10);
    ExpectRow(last, 3, {{15, " "}}, 10);
    ExpectRow(last, 4,
              {{15, "  "},
               {12, "ERROR: "},
               {11, "Could not locate "},
               {15, "MirePlay.dat "},
               {11, "IGM player database file."}},
              10);
    ExpectRow(last, 5, {{11, "    Please make sure you have one before using this menu option."}},
              10);
    ExpectRow(last, 6, {{11, " "}}, 10);
    ExpectRow(last, 7,
              {{11, "    "},
               {12, "NOTE: "},
               {11, "Someone "},
               {15, "MUST "},
               {11, "use the "},
               {13, "Mirefen "},
               {11, "IGM "}},
              10);
    ExpectRow(last, 8,
              {{11, "    in a "},
               {12, "LORD "},
               {11, "game so that the "},
               {15, "mireplay.dat "},
               {11, "file is created."}},
              10);
    ExpectRow(last, 9, {{11, " "}}, 10);
    ExpectRow(last, 10, {{11, "  Since you don't have the file, menu option 1 will not work. "}},
              10);
    ExpectRow(last, 11, {{11, " "}}, 10);
    ExpectRow(last, 12, {{11, "    So, "}, {14, "MIRECFG.EXE "}, {11, "is exiting now.  Goodbye."}},
              10);
    ExpectRow(last, 13, {{11, " "}}, 10);
    for (int row = 14; row <= platform::kScreenRows; ++row) ExpectRow(last, row, {}, 10);
    EXPECT_EQ(last.cursor_row(), 14);
    EXPECT_EQ(last.cursor_column(), 1);

    // Compares the whole directory listing, so a new report, a temporary file or a lock left
    // behind would fail it.
    EXPECT_EQ(tree.Names(kModuleDir),
              old_report ? std::vector<std::string>{"MF-Usage.txt"} : std::vector<std::string>{});
    if (old_report) {
      EXPECT_EQ(tree.ReadFile("DOORS/MIRE/MF-Usage.txt"), old);
    }
    EXPECT_EQ(watch.opened(), std::vector<std::string>{});
    platform::SetFrontEnd(&front_end);
  }
}

TEST_F(ReportRunTest, WritesShowsAndEnds) {
  // Five records give a report file of 22 lines: one full screen and a pause. A name holding a
  // line end and a Ctrl-Z (left by a crashed program) keeps its line whole, and the players
  // after it are shown.
  std::string database;
  // The third name must come out in the report with a '?' for each of its CR, LF and Ctrl-Z. The
  // hex escape ends at "1a" because the 'l' after it is no hex digit; a letter from a to f there
  // would become part of it.
  const char* names[] = {"RED", "`!Marsh `#Witch", "Old\r\nTal\x1alow", "Bramblewick", "Ilse"};
  for (int i = 0; i < 5; ++i) database += Record(names[i], 1000 * (i + 1));
  tree.WriteFile("DOORS/MIRE/MirePlay.dat", database);
  tree.WriteFile("DOORS/MIRE/MF-Usage.txt", "an old report\r\n");
  std::vector<bool> locked_at_pause;
  front_end.OnKeyWait(
      [&](const platform::Screen&) { locked_at_pause.push_back(LockPresent(kDosReport)); });
  platform::Screen at_display_wait;
  // The first three delays add up to 5000 + 3000 + 2000 = 10000, so 10001 falls in the fourth,
  // while the name of the file to be displayed is on the screen.
  front_end.At(10001, [&] { at_display_wait = platform::console::CurrentScreen(); });

  EXPECT_EQ(Run(RunUsageReports, "x"), 0);
  EXPECT_EQ(front_end.KeysLeft(), 0u);
  EXPECT_EQ(front_end.delays(), (std::vector<std::uint32_t>{5000, 3000, 2000, 5000, 5000, 3000}));
  // One entry, although two screens are kept below: the hook is expected at the pager's pause,
  // with the report still locked.
  EXPECT_EQ(locked_at_pause, std::vector<bool>{true});

  ExpectRow(at_display_wait, 1, {{10, " "}}, 10);
  ExpectRow(at_display_wait, 2, ReportFileLine(true), 10);
  ExpectRow(at_display_wait, 3, {{15, " "}}, 10);
  ExpectRow(at_display_wait, 4,
            {{15, "  "},
             {14, "Finished writing "},
             {12, "Mirefen"},
             {15, "'s "},
             {10, "IGM Usage Reports."}},
            10);
  ExpectRow(at_display_wait, 5, {{10, " "}}, 10);
  ExpectRow(at_display_wait, 6,
            {{10, "     "}, {14, "Displaying data file in "}, {13, "5 "}, {14, "seconds: "}}, 10);
  ExpectRow(at_display_wait, 7,
            {{14, "       "}, {11, "Name of file:  "}, {10, "C:\\DOORS\\MIRE\\MF-Usage.txt "}}, 10);
  ExpectScreen(at_display_wait, {" ", "  Rewriting the Visitors Info Reports file - MF-Usage.txt.",
                                 " ", "  Finished writing Mirefen's IGM Usage Reports.", " ",
                                 "     Displaying data file in 5 seconds: ",
                                 "       Name of file:  C:\\DOORS\\MIRE\\MF-Usage.txt "});

  // The first screen: the 22 lines of the file without their codes.
  const std::string file = tree.ReadFile("DOORS/MIRE/MF-Usage.txt");
  std::vector<std::string> lines = Split(file);
  // Must hold before the lines are indexed. It also fixes the paging: 22 lines fill the first page
  // exactly, so one typed key is enough.
  ASSERT_EQ(lines.size(), 22u);
  // The third player's line in the first report. Its 12 characters are filled with blanks to the
  // 22 columns of the name.
  EXPECT_EQ(lines[7].substr(0, 22), "Old??Tal?low          ");
  EXPECT_EQ(lines[21].substr(0, 22), "Ilse                  ");
  // Takes out the two colour codes used in the names, as the pager does, so that the lines can be
  // compared with the screen. The search starts again from the front after each removal and ends
  // when none is left.
  for (std::string& line : lines) {
    for (const char* code : {"`!", "`#"})
      for (std::size_t at; (at = line.find(code)) != std::string::npos;) line.erase(at, 2);
  }
  ASSERT_EQ(front_end.screens_at_waits().size(), 2u);
  ExpectScreen(front_end.screens_at_waits()[0], Joined(lines, {kPrompt, kPause}));

  // The banner as it shows on a screen of its own.
  platform::console::Reset();
  // Draws on the live console, which is free to be overwritten because the screens of the run were
  // kept at its waits.
  ShowVersionBanner();
  std::vector<std::string> banner;
  for (int row = 1; row <= 9; ++row)
    banner.push_back(platform::console::CurrentScreen().RowText(row));

  // The first three rows are the pager's second page, a heading with no file lines under it. The
  // closing messages follow to row 11, the banner takes rows 12 to 20, and the rest must be blank.
  // Taking the banner's text from ShowVersionBanner means a change of its wording needs no change
  // here.
  ExpectScreen(front_end.screens_at_waits()[1],
               Joined({"     Displaying contents of: C:\\DOORS\\MIRE\\MF-Usage.txt:", " ", "  ",
                       " ", "    Completed displaying IGM Usage Reports data on-screen.", " ",
                       "        Thanks for using Mirefen!", " ",
                       "    Exiting MIRECFG.EXE after the Pause statement.", " ", " "},
                      banner));
  const platform::Screen& last = front_end.screens_at_waits()[1];
  ExpectRow(last, 5,
            {{15, "    "},
             {10, "Completed displaying "},
             {11, "IGM Usage Reports "},
             {10, "data on-screen."}},
            10);
  ExpectRow(last, 7, {{10, "        "}, {14, "Thanks for using "}, {13, "Mirefen"}, {15, "!"}}, 10);
  ExpectRow(
      last, 9,
      {{15, "    "}, {11, "Exiting "}, {14, "MIRECFG.EXE "}, {11, "after the Pause statement."}},
      10);
}

}  // namespace
