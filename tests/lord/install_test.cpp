/*
 * Checks the install of the module into LORD's list of third-party programs by running it against
 * a temporary directory tree and a scripted keyboard. A typical test writes the list or news file,
 * feeds one string of keys to Install, then compares the file's exact bytes, the 25 screen rows,
 * their colours and the IsInstalled flag. The keys are consumed in the order the questions appear:
 * an optional pause, the version question, the announcement question and the closing prompt. State
 * such as the console, the recorded delays and the key-wait hook outlives a single run, so tests
 * that loop over cases reset it or allow for it. The expected screens are built by the helpers at
 * the top, which model scrolling and the two answers.
 */
#include "lord/install.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "config/igm_config.h"
#include "console/keys.h"
#include "lord_test_support.h"
#include "platform/pc/console.h"
#include "state/program_state.h"
#include "support/lock_watch.h"
#include "support/program_fixture.h"
#include "support/test_front_end.h"

namespace {

using namespace lord_test;

namespace fs = std::filesystem;
namespace keys = testing_support::keys;
using testing_support::Colours;
using testing_support::Lines;
using testing_support::Padded;
using testing_support::RowColours;
using testing_support::RowText;

// Path inside the test tree; the program itself names the same file C:\DOORS\LORD\LOGNOW.TXT.
constexpr char kNews[] = "DOORS/LORD/LOGNOW.TXT";

// The backquote pairs are bytes of the file, so they are compared literally here, while the screen
// expectations contain none of them.
const std::string kHeading =
    Lines({"`2  The Daily Happenings....",
           "`0-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-"});

// Text added after whatever the news file already holds. It starts without an empty line, so the
// tests can express the result as old content plus this string.
const std::string kAnnouncement =
    Lines({"  `%A suspicious person was seen walking through town today! Rumor ",
           "  `%has it that he is a member of the `2McCour clan, `%an infamous ",
           "  `%gang of thieves.  Legend dictates their hideout is located ",
           "  `%somewhere in the Forest outside of Town.  Be careful.  He may ",
           "  `%be `#Mirefen!", "`.                                `2-`0=`2-`0=`2-`0=`2-"});

// The 25 rows a screen shows when the given lines were written from row 1: the last 25 of them
// once they have scrolled, or all of them followed by empty rows.
std::vector<std::string> Shown(std::vector<std::string> lines) {
  if (lines.size() > platform::kScreenRows)
    lines.erase(lines.begin(), lines.end() - platform::kScreenRows);
  // Pads short screens with empty strings, so a comparison also proves that nothing was written
  // below the expected text.
  lines.resize(platform::kScreenRows);
  return lines;
}

// The lines of an install of an absent entry up to the announcement question's answer.
std::vector<std::string> InstallLines(bool with_version, bool announce) {
  // These are 19 lines, and until the screen scrolls line n is row n. The colour checks rely on
  // that: the version question is row 7, the written name row 12 and the choice row 19. The
  // answers are echoed as words even when Enter was the key.
  return {"  Examining 3RDPARTY.DAT file ...",
          "",
          "  Searching for IGM entry:  C:\\DOORS\\LORD\\MIREFEN\\",
          "",
          "",
          "  Ready to write the M.R.F.N. entry in 3rdparty.dat file.",
          std::string("  Do you want version number data added to the entry? [y/N] ") +
              (with_version ? "Yes" : "No"),
          "",
          "  The following data was written to the 3rdparty.dat file:",
          "",
          "    C:\\DOORS\\LORD\\MIREFEN\\MIREFEN *",
          with_version ? "    Mirefen v2.24 Beta" : "    Mirefen",
          "",
          "  Mirefen v2.24 Beta IGM is now Installed!",
          "",
          "  May I announce that Mirefen is here",
          "  in your LORD game's Daily Happenings log?",
          "",
          std::string("  Choice [Y/n] : ") + (announce ? "Yes" : "No")};
}

// One hexadecimal digit a cell: the text colours of a row of a saved screen.
std::string ColoursOf(const platform::Screen& screen, int row) {
  std::string out;
  // Columns count from 1. The colour indexes a 16-character literal, so it has to lie in 0 to 15;
  // colour 13, for example, becomes D.
  for (int column = 1; column <= platform::kScreenColumns; ++column)
    out.push_back("0123456789ABCDEF"[screen.CellAt(column, row).fg]);
  return out;
}

// Takes the first list by value and extends that copy, so calls can be nested and the caller's
// list stays as it was.
std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class InstallTest : public LordTest {
 protected:
  // Runs the install with the keys; every key must be used and the action must return.
  void Install(std::string_view typed) {
    // A failed ASSERT leaves only this helper, not the test that called it, so the caller's later
    // checks still run and may report follow-on failures.
    ASSERT_EQ(Run(InstallIgm, typed), std::nullopt);
    // A leftover key means that a question the test expected was never asked.
    EXPECT_EQ(front_end.KeysLeft(), 0u);
  }
};

TEST_F(InstallTest, RefusesWhileNotConfiguredAndTouchesNoFile) {
  IsConfigured = 0;
  // Starts at 1 so that the 0 expected below proves the refusal clears the flag.
  IsInstalled = 1;
  tree.WriteFile(kList, kHeader);
  auto before = Files(tree);
  // The single key answers the closing prompt; no question comes before it.
  Install("x");
  EXPECT_EQ(Files(tree), before);
  EXPECT_EQ(IsInstalled, 0);
  // Stricter than comparing the tree's contents: a file opened only for reading would leave the
  // contents equal but still show up here.
  EXPECT_EQ(watch.opened(), std::vector<std::string>{});
  EXPECT_EQ(RowText(1), Padded("  Must configure Mirefen IGM before Installing!"));
  // Each pair is a colour and a number of cells. Here 2 cells of colour 7 cover the indent, 15 of
  // colour 15 cover "Must configure ", 8 of colour 11 cover "Mirefen ", and colour 7 takes over
  // after the last letter.
  EXPECT_EQ(RowColours(1), Colours({{7, 2}, {15, 15}, {11, 8}, {15, 22}, {7, 1}}));
  EXPECT_EQ(Rows(platform::console::CurrentScreen()),
            Shown({"  Must configure Mirefen IGM before Installing!", "", "          >"}));
}

TEST_F(InstallTest, WholeScreenOfAnInstallWithoutVersionOrAnnouncement) {
  tree.WriteFile(kList, kHeader);
  // The cursor is hidden first so that the shape found at the version question proves the install
  // makes it visible again.
  HideCursor();
  // Enter takes the version question's default, No; n declines the announcement; x answers the
  // closing prompt.
  Install("\rnx");
  EXPECT_EQ(tree.ReadFile(kList), kHeader + Lines({kModuleLine, "`#Mirefen"}));
  // The flag stays 0 after a successful install: it reports that an entry was already found, not
  // that one has just been written.
  EXPECT_EQ(IsInstalled, 0);
  EXPECT_EQ(front_end.delays(), std::vector<std::uint32_t>{2000});

  // One screen is saved for each key wait, in order: version question, announcement question,
  // closing prompt. The size is asserted first because the indexing below depends on it.
  ASSERT_EQ(front_end.screens_at_waits().size(), 3u);
  const platform::Screen& at_version = front_end.screens_at_waits()[0];
  EXPECT_EQ(Trimmed(at_version.RowText(7)),
            "  Do you want version number data added to the entry? [y/N]");
  // The question ends at column 59 and a blank follows in column 60, so the answer is typed at
  // column 61.
  EXPECT_EQ(at_version.cursor_column(), 61);
  EXPECT_EQ(at_version.cursor_shape(), (platform::CursorShape{6, 7}));
  const platform::Screen& at_choice = front_end.screens_at_waits()[1];
  EXPECT_EQ(Trimmed(at_choice.RowText(19)), "  Choice [Y/n] :");
  EXPECT_EQ(at_choice.cursor_column(), 18);

  // 19 lines plus 2 make 21, fewer than the screen's 25 rows, so nothing has scrolled and the row
  // numbers used below are line numbers.
  EXPECT_EQ(Rows(platform::console::CurrentScreen()),
            Shown(Joined(InstallLines(false, false), {"", "          >"})));
  EXPECT_EQ(RowColours(6), Colours({{14, 2}, {11, 19}, {15, 9}, {11, 27}, {7, 1}}));
  EXPECT_EQ(RowColours(7),
            Colours({{11, 54}, {10, 1}, {11, 1}, {13, 1}, {11, 1}, {10, 2}, {15, 2}, {7, 1}}));
  EXPECT_EQ(RowColours(12), Colours({{15, 4}, {13, 7}, {7, 1}}));
  EXPECT_EQ(RowColours(14), Colours({{15, 2}, {11, 7}, {10, 12}, {15, 21}, {7, 1}}));
  EXPECT_EQ(RowColours(19),
            Colours({{7, 2}, {15, 8}, {14, 1}, {13, 1}, {15, 3}, {13, 2}, {14, 2}, {7, 1}}));
}

TEST_F(InstallTest, VersionQuestionAnswerKeys) {
  struct Case {
    std::string keys;
    bool with_version;
  };
  // Enter means No here, the opposite of the announcement question. Keys that are no answer are
  // passed over until one is: in the seventh case q, 7, space and Escape have no effect and Enter
  // then decides. On a PC, Shift+F6 arrives as a zero and then 59h, which is also the code of Y,
  // whereas the second code of Up, 48h, is H and answers nothing.
  const Case cases[] = {
      {"\r", false}, {"n", false},           {"N", false},         {"y", true},
      {"Y", true},   {keys::kShiftF6, true}, {"q7 \x1b\r", false}, {"a" + keys::kUp + "y", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys));
    // The list is put back for each case; otherwise the entry written by the previous case would
    // be found and no question asked.
    tree.WriteFile(kList, kHeader);
    platform::console::Reset();
    Install(c.keys + "nx");
    // The file keeps a colour code between name and version, but the screen row checked below
    // shows the plain text.
    const std::string name = c.with_version ? "`#Mirefen`0 v2.24 Beta" : "`#Mirefen";
    EXPECT_EQ(tree.ReadFile(kList), kHeader + Lines({kModuleLine, name}));
    EXPECT_EQ(RowText(12), Padded(c.with_version ? "    Mirefen v2.24 Beta" : "    Mirefen"));
    EXPECT_EQ(RowText(14), Padded("  Mirefen v2.24 Beta IGM is now Installed!"));
  }
  // Looks at the screen left by the last case, so that case has to be one answered Yes: 7 cells
  // for the name, then 11 for the version with its leading blank.
  EXPECT_EQ(RowColours(12), Colours({{15, 4}, {13, 7}, {10, 11}, {7, 1}}));
}

TEST_F(InstallTest, AnnouncementQuestionAnswerKeys) {
  struct Case {
    std::string keys;
    bool announce;
  };
  // Enter means Yes here. Escape, backspace, digits and other letters do not count as a refusal;
  // the question goes on waiting, as the n after them shows.
  const Case cases[] = {
      {"\r", true},
      {"y", true},
      {"Y", true},
      {keys::kShiftF6, true},
      {"n", false},
      {"N", false},
      {"ab1 \x1b\bn", false},
      {keys::kDown + "z\r", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys));
    tree.WriteFile(kList, kHeader);
    tree.WriteFile(kNews, Lines({"Old news"}));
    platform::console::Reset();
    // Delays pile up over the cases of one test, so the count is taken before the run and only the
    // entries added after it are compared. Each install adds a single delay of 2000, whichever way
    // the question is answered.
    const std::size_t delays_before = front_end.delays().size();
    Install("\r" + c.keys + "x");
    EXPECT_EQ(tree.ReadFile(kNews), Lines({"Old news"}) + (c.announce ? kAnnouncement : ""));
    EXPECT_EQ(std::vector<std::uint32_t>(front_end.delays().begin() + delays_before,
                                         front_end.delays().end()),
              std::vector<std::uint32_t>{2000});
  }
}

TEST_F(InstallTest, EntryAppendedToTheList) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  };
  const std::string entry = Lines({kModuleLine, "`#Mirefen"});
  // The append repairs the end of the list before adding the entry. A missing last line end is
  // supplied as CR LF, while a lone LF already counts as one and gets no second. From the first
  // character 26 near the end everything is cut off, so "\x1aOLD\r\n\x1a" disappears completely.
  const Case cases[] = {
      {"after a last line end", kHeader + Lines({"C:\\LORD\\A.EXE", "Alpha"}),
       kHeader + Lines({"C:\\LORD\\A.EXE", "Alpha"}) + entry},
      {"after a last line without line end", kHeader + "C:\\LORD\\A.EXE\r\nAlpha",
       kHeader + Lines({"C:\\LORD\\A.EXE", "Alpha"}) + entry},
      {"at a character 26 near the end", kHeader + Lines({"C:\\LORD\\A.EXE", "Alpha"}) + "\x1a",
       kHeader + Lines({"C:\\LORD\\A.EXE", "Alpha"}) + entry},
      {"at the first of two characters 26",
       kHeader + Lines({"C:\\LORD\\A.EXE", "Alpha"}) + "\x1aOLD\r\n\x1a",
       kHeader + Lines({"C:\\LORD\\A.EXE", "Alpha"}) + entry},
      {"after lines ended by a lone LF", "C:\\LORD\\A.EXE\nAlpha\n",
       "C:\\LORD\\A.EXE\nAlpha\n" + entry},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the file is compared in this loop, so the console needs no reset between cases.
    tree.WriteFile(kList, c.before);
    Install("\rnx");
    EXPECT_EQ(tree.ReadFile(kList), c.after);
  }
}

TEST_F(InstallTest, MissingListIsCreatedBeforeTheSearch) {
  // The extra x in front answers the pause that follows the creation of the list; the usual three
  // answers come after it.
  Install("x\rnx");
  EXPECT_EQ(tree.ReadFile(kList), kHeader + Lines({kModuleLine, "`#Mirefen"}));
  ASSERT_EQ(front_end.screens_at_waits().size(), 4u);
  EXPECT_EQ(Rows(front_end.screens_at_waits()[0]),
            Shown({"C:\\DOORS\\LORD\\3RDPARTY.DAT could not be found, Please check path!", "",
                   "    Creating new 3rdparty.dat file in your LORD directory.",
                   "      File used:  C:\\DOORS\\LORD\\3RDPARTY.DAT", "",
                   "      Finished creation of a new 3rdparty.dat LORD data file.",
                   "    " + std::string(57, '='), "    <PAUSE>"}));
  EXPECT_EQ(ColoursOf(front_end.screens_at_waits()[0], 1), Colours({{13, 27}, {15, 38}, {7, 1}}));
  // The search goes on where the pause left the cursor.
  const platform::Screen& at_version = front_end.screens_at_waits()[1];
  // The line has two leading blanks of its own, so twelve show that it began at column 11 of row
  // 8, the row that held the pause prompt.
  EXPECT_EQ(at_version.RowText(8), Padded("            Examining 3RDPARTY.DAT file ..."));
  EXPECT_EQ(at_version.RowText(10),
            Padded("  Searching for IGM entry:  C:\\DOORS\\LORD\\MIREFEN\\"));
}

TEST_F(InstallTest, EntryAlreadyPresentWritesNothing) {
  struct Case {
    const char* name;
    std::string list;
  };
  // An entry counts as present under either directory's program line, and the name line may be
  // with or without the version.
  const Case cases[] = {
      {"module directory", kHeader + Lines({"C:\\LORD\\A.EXE", "Alpha", kModuleLine, "`#Mirefen"})},
      {"program directory", kHeader + Lines({kStartDirLine, "`#Mirefen`0 v2.24 Beta"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tree.WriteFile(kList, c.list);
    platform::console::Reset();
    // One key is enough, which shows that neither question is asked once an entry is found.
    Install("x");
    EXPECT_EQ(tree.ReadFile(kList), c.list);
    EXPECT_FALSE(tree.Exists(kNews));
    EXPECT_EQ(IsInstalled, 1);
  }
  // This is the screen of the last case; its name line holds colour codes in the file, yet it is
  // listed as plain text.
  EXPECT_EQ(Rows(platform::console::CurrentScreen()),
            Shown({"  Examining 3RDPARTY.DAT file ...", "",
                   "  Searching for IGM entry:  C:\\DOORS\\LORD\\MIREFEN\\", "",
                   "  (1) Mirefen v2.24 Beta", "", "  WAIT A SECOND!", "",
                   "  The Mirefen IGM appears to be Installed already!", "", "          >"}));
  EXPECT_EQ(RowColours(7), Colours({{10, 2}, {14, 14}, {7, 1}}));
  EXPECT_EQ(RowColours(9), Colours({{14, 2}, {15, 4}, {11, 8}, {15, 36}, {7, 1}}));
}

TEST_F(InstallTest, SecondInstallFindsTheFirst) {
  tree.WriteFile(kList, kHeader);
  Install("ynx");
  EXPECT_EQ(IsInstalled, 0);
  const std::string installed = kHeader + Lines({kModuleLine, "`#Mirefen`0 v2.24 Beta"});
  EXPECT_EQ(tree.ReadFile(kList), installed);
  Install("x");
  EXPECT_EQ(IsInstalled, 1);
  EXPECT_EQ(tree.ReadFile(kList), installed);
  // The console is not reset between the two runs, yet the second run's text is at its usual row
  // because its output begins at row 1 again.
  EXPECT_EQ(RowText(7), Padded("  WAIT A SECOND!"));
}

// A list whose last entry lacks its name line (a hand edit gone wrong): the module's program line
// appended there would be read as that entry's name, so Install writes nothing and says why,
// again at every try, and LORD goes on reading every entry as before.
TEST_F(InstallTest, ListWhoseLastEntryLacksItsNameLineIsLeftAsItIs) {
  struct Case {
    const char* name;
    std::string list;
    std::string listed;
  };
  // Entries are read as pairs, a program line and then a name line, with lines starting with ;
  // skipped. In the last case ;Alpha is skipped, so B.EXE is taken as the name of A.EXE, and Beta
  // is left as a program line without a name. That is why the list shows B.EXE as entry 1.
  const Case cases[] = {
      {"a program line at the end",
       kHeader + Lines({"C:\\LORD\\A.EXE", "Alpha", "C:\\LORD\\B.EXE"}), "  (1) Alpha"},
      {"a program line, then a comment and an empty line",
       kHeader + Lines({"C:\\LORD\\A.EXE", "Alpha", "C:\\LORD\\B.EXE", ";note", ""}),
       "  (1) Alpha"},
      {"a program line without line end", kHeader + "C:\\LORD\\A.EXE\r\nAlpha\r\nC:\\LORD\\B.EXE",
       "  (1) Alpha"},
      {"a name line starting with ; shifts the last entry's name away",
       kHeader + Lines({"C:\\LORD\\A.EXE", ";Alpha", "C:\\LORD\\B.EXE", "Beta"}),
       "  (1) C:\\LORD\\B.EXE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tree.WriteFile(kList, c.list);
    for (int attempt = 1; attempt <= 2; ++attempt) {
      platform::console::Reset();
      // Set to 1 before each attempt so that the 0 below comes from this run and not from the one
      // before.
      IsInstalled = 1;
      Install("x");
      EXPECT_EQ(tree.ReadFile(kList), c.list);
      EXPECT_EQ(IsInstalled, 0);
      EXPECT_EQ(Rows(platform::console::CurrentScreen()),
                Shown({"  Examining 3RDPARTY.DAT file ...", "",
                       "  Searching for IGM entry:  C:\\DOORS\\LORD\\MIREFEN\\", "", c.listed, "",
                       "  ERROR:  The last entry in 3rdparty.dat has no name line.",
                       "  LORD would read the M.R.F.N. entry out of step: nothing was written.",
                       "  Please add that entry's name line by hand, then Install again.", "",
                       "          >"}));
    }
    EXPECT_FALSE(tree.Exists(kNews));
  }
  // The text takes 2 + 8 + 18 + 13 + 17 = 58 cells and the remaining 22 are blank, which fills the
  // 80 columns.
  EXPECT_EQ(RowColours(7), Colours({{2, 2}, {12, 8}, {11, 18}, {15, 13}, {11, 17}, {7, 22}}));
  EXPECT_EQ(RowColours(8), Colours({{11, 22}, {15, 9}, {11, 39}, {7, 10}}));
  EXPECT_EQ(RowColours(9), Colours({{11, 64}, {7, 16}}));
}

// The list may lose its last name line while the version question waits with the list unlocked:
// the append looks again under the lock and writes nothing.
TEST_F(InstallTest, NameLineLostMeanwhileStopsTheAppend) {
  tree.WriteFile(kList, kHeader + Lines({"C:\\LORD\\A.EXE", "Alpha"}));
  const std::string edited = kHeader + Lines({"C:\\LORD\\A.EXE", "Alpha", "C:\\LORD\\B.EXE"});
  bool written = false;
  // The hook is called at every key wait, and the flag limits the edit to the first one, the
  // version question. Writing again at the closing prompt would overwrite whatever the install had
  // appended and hide the very mistake this test looks for.
  front_end.OnKeyWait([&](const platform::Screen&) {
    if (!written) tree.WriteFile(kList, edited);
    written = true;
  });
  // Two keys only: after the refusal no announcement question follows.
  Install("yx");
  EXPECT_EQ(tree.ReadFile(kList), edited);
  EXPECT_EQ(IsInstalled, 0);
  EXPECT_EQ(Rows(platform::console::CurrentScreen()),
            Shown({"  Examining 3RDPARTY.DAT file ...", "",
                   "  Searching for IGM entry:  C:\\DOORS\\LORD\\MIREFEN\\", "", "  (1) Alpha", "",
                   "  Ready to write the M.R.F.N. entry in 3rdparty.dat file.",
                   "  Do you want version number data added to the entry? [y/N] Yes", "",
                   "  ERROR:  The last entry in 3rdparty.dat has no name line.",
                   "  LORD would read the M.R.F.N. entry out of step: nothing was written.",
                   "  Please add that entry's name line by hand, then Install again.", "",
                   "          >"}));
}

// A configuration whose folders were typed without their trailing backslash: Install finds the
// list and the news file inside LORD's folder and writes nothing beside it.
TEST_F(InstallTest, FoldersReadWithoutTheirBackslashAreUsedAsThoseFolders) {
  tree.WriteFile("DOORS/MIRE/MIREFEN.CFG",
                 Lines({"C:\\DOORS\\LORD", "MY BBS", "C:\\DOORS\\LORD\\MIREFEN", "NIGHTOWL",
                        "THE SYSOP", "3"}));
  tree.WriteFile(kList, kHeader);
  tree.WriteFile(kNews, kHeading);
  ConfigFile = "C:\\DOORS\\MIRE\\MIREFEN.CFG";
  // The configuration has to be read before the install, since the folders under test come from
  // this file and not from the fixture's settings.
  ASSERT_EQ(Run(ReadConfigAtStartUp), std::nullopt);
  Install("\r\rx");
  EXPECT_EQ(tree.ReadFile(kList), kHeader + Lines({kModuleLine, "`#Mirefen"}));
  EXPECT_EQ(tree.ReadFile(kNews), kHeading + kAnnouncement);
  // Joined without a separator, the list's name would become C:\DOORS\LORD3RDPARTY.DAT, a file
  // directly in DOORS. Listing that directory shows that no such name was created.
  EXPECT_EQ(tree.Names("DOORS"), (std::vector<std::string>{"LORD", "MIRE"}));
  EXPECT_EQ(tree.Names("DOORS/LORD"),
            (std::vector<std::string>{"3RDPARTY.DAT", "LOGNOW.TXT", "MIREFEN"}));
  // Index 2 is row 3. The folder is shown with its backslash although the file gave it without
  // one.
  EXPECT_EQ(Rows(front_end.screens_at_waits().at(0))[2],
            "  Searching for IGM entry:  C:\\DOORS\\LORD\\MIREFEN\\");
}

// Another node may install the module while the version question waits with the list unlocked:
// the entry it wrote is found when this install comes to write, and none is added.
TEST_F(InstallTest, EntryWrittenMeanwhileByAnotherNodeIsNotDoubled) {
  struct Case {
    const char* name;
    std::string program_line;
  };
  // Both program lines are tried, because the second search, made just before writing, must
  // recognise the same entries as the first.
  const Case cases[] = {{"module directory", kModuleLine}, {"program directory", kStartDirLine}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tree.WriteFile(kList, kHeader);
    const std::string other_node = kHeader + Lines({c.program_line, "`#Mirefen"});
    bool written = false;
    // The hook refers to this iteration's flag and list text, so each case sets a new hook before
    // it runs. As the edit happens only at the first wait, the final file still shows whether a
    // second entry was appended.
    front_end.OnKeyWait([&](const platform::Screen&) {
      if (!written) tree.WriteFile(kList, other_node);
      written = true;
    });
    platform::console::Reset();
    Install("yx");
    EXPECT_EQ(tree.ReadFile(kList), other_node);
    EXPECT_FALSE(tree.Exists(kNews));
    EXPECT_EQ(IsInstalled, 1);
    // The version answer is echoed, but the lines reporting written data are absent: the later
    // search turns the run into the already-installed ending.
    EXPECT_EQ(Rows(platform::console::CurrentScreen()),
              Shown({"  Examining 3RDPARTY.DAT file ...", "",
                     "  Searching for IGM entry:  C:\\DOORS\\LORD\\MIREFEN\\", "", "",
                     "  Ready to write the M.R.F.N. entry in 3rdparty.dat file.",
                     "  Do you want version number data added to the entry? [y/N] Yes", "",
                     "  WAIT A SECOND!", "", "  The Mirefen IGM appears to be Installed already!",
                     "", "          >"}));
  }
}

TEST_F(InstallTest, AnnouncementAppendedToTheNewsFile) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  };
  // The character 26 is followed by 200 letters and a line end, 202 bytes, so it lies outside the
  // last 128 bytes. There it is ordinary content, and the announcement goes after the whole text
  // instead of cutting it.
  const std::string far_mark = "Old\x1a" + std::string(200, 'x') + "\r\n";
  const Case cases[] = {
      {"after a last line end", Lines({"Old news"}), Lines({"Old news"}) + kAnnouncement},
      {"after a last line without line end", "Old news", Lines({"Old news"}) + kAnnouncement},
      {"at a character 26 among the last 128 bytes", Lines({"Old news"}) + "\x1a gone\r\n\x1a",
       Lines({"Old news"}) + kAnnouncement},
      {"after a character 26 further back", far_mark, far_mark + kAnnouncement},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tree.WriteFile(kList, kHeader);
    tree.WriteFile(kNews, c.before);
    Install("\r\rx");
    EXPECT_EQ(tree.ReadFile(kNews), c.after);
  }
}

TEST_F(InstallTest, MissingNewsFileIsCreatedWithItsHeading) {
  tree.WriteFile(kList, kHeader);
  // Four keys for four waits: the two questions, the pause after the news file is created, and the
  // closing prompt.
  Install("\r\rxx");
  EXPECT_EQ(tree.ReadFile(kNews), kHeading + kAnnouncement);
  EXPECT_EQ(LogNowFile.str(), "C:\\DOORS\\LORD\\LOGNOW.TXT");

  const std::vector<std::string> news_lines = {
      "",
      "  ERROR:  Could not find your LOGNOW.TXT LORD News file.",
      "",
      "    Creating new LOGNOW.dat file ...",
      "      File Used:  C:\\DOORS\\LORD\\LOGNOW.TXT",
      "",
      "      Finished creation of new lognow.txt LORD News file.",
      "    " + std::string(56, '=')};
  ASSERT_EQ(front_end.screens_at_waits().size(), 4u);
  // Index 2 is the pause. 19 + 8 + 1 lines make 28, so the top 3 have scrolled off.
  EXPECT_EQ(Rows(front_end.screens_at_waits()[2]),
            Shown(Joined(Joined(InstallLines(false, true), news_lines), {"    <PAUSE>"})));
  EXPECT_EQ(
      Rows(platform::console::CurrentScreen()),
      Shown(Joined(Joined(InstallLines(false, true), news_lines),
                   {"", "  The Mirefen IGM has been installed.", "",
                    "    IGM installation notice was written to your LOGNOW.TXT file.", "",
                    "    Data file used:  C:\\DOORS\\LORD\\LOGNOW.TXT", "", "", "          >"})));
  // The closing rows of the announcement, whole; the screen has scrolled, so each row's blank
  // end is in the colour in effect when the row came in.
  EXPECT_EQ(RowText(18), Padded("  The Mirefen IGM has been installed. "));
  EXPECT_EQ(RowColours(18), Colours({{10, 6}, {11, 8}, {10, 1}}));
  EXPECT_EQ(RowText(20),
            Padded("    IGM installation notice was written to your LOGNOW.TXT file. "));
  EXPECT_EQ(RowColours(20), Colours({{10, 48}, {14, 11}, {10, 1}}));
  EXPECT_EQ(RowText(22), Padded("    Data file used:  C:\\DOORS\\LORD\\LOGNOW.TXT"));
  EXPECT_EQ(RowColours(22), Colours({{10, 2}, {11, 19}, {14, 24}, {10, 1}}));
}

TEST_F(InstallTest, NewsFileThatCannotBeAppendedToIsReported) {
  tree.WriteFile(kList, kHeader);
  tree.WriteFile(kNews, Lines({"Old news"}));
  // Leaves the news file readable but not writable, so it is found as present and only the append
  // fails.
  fs::permissions(tree.Host(kNews), fs::perms::owner_read | fs::perms::group_read);
  Install("\r\rx");
  EXPECT_EQ(tree.ReadFile(kNews), Lines({"Old news"}));
  // The list entry is written before the announcement and stays when the announcement fails. The
  // closing text still says installed but omits the sentence about the notice.
  EXPECT_EQ(tree.ReadFile(kList), kHeader + Lines({kModuleLine, "`#Mirefen"}));
  EXPECT_EQ(
      Rows(platform::console::CurrentScreen()),
      Shown(Joined(InstallLines(false, true),
                   {"", "  ERROR: Appending to file C:\\DOORS\\LORD\\LOGNOW.TXT", "",
                    "  The Mirefen IGM has been installed.", "",
                    "    Data file used:  C:\\DOORS\\LORD\\LOGNOW.TXT", "", "", "          >"})));
}

TEST_F(InstallTest, CreateLogNowFileWritesTheHeading) {
  // Called directly, the function prints from "Creating new" on, so that text is row 1 here; the
  // error line above it during an install comes from the caller.
  ASSERT_EQ(Run(CreateLogNowFile), std::nullopt);
  EXPECT_EQ(tree.ReadFile(kNews), kHeading);
  EXPECT_EQ(RowColours(1), Colours({{7, 4}, {10, 13}, {14, 11}, {10, 5}, {15, 3}, {7, 1}}));
  EXPECT_EQ(RowColours(4), Colours({{14, 6}, {15, 25}, {14, 11}, {12, 5}, {15, 10}, {7, 1}}));
  EXPECT_EQ(RowText(5), Padded("    " + std::string(56, '=') + " "));
}

// The news file is made only where it is missing: the day's news, also where another run made
// the file since the presence test, is never written over and is used as it is.
TEST_F(InstallTest, CreateLogNowFileLeavesTheNewsThatIsThere) {
  tree.WriteFile(kNews, Lines({"Yesterday's news"}));
  // Finding the file already there still counts as a normal return, so the untouched content is
  // what tells the two outcomes apart.
  EXPECT_EQ(Run(CreateLogNowFile), std::nullopt);
  EXPECT_EQ(tree.ReadFile(kNews), Lines({"Yesterday's news"}));
  // Nothing may be left behind under this neighbouring name either.
  EXPECT_FALSE(std::filesystem::exists(tree.Host("DOORS/LORD/LOGNOW.TXX")));
}

}  // namespace
