/*
 * Runs the un-install on a temporary folder tree that serves as the DOS drive and checks what it
 * leaves: the add-on list byte for byte, the other files, IsInstalled, and the text and colours of
 * the 25-row screen. A typical test writes the list, calls Uninstall with the keys to type, and
 * compares afterwards. FolderEvents adds the order of the file changes, which the end state can't
 * show. After each test the fixture checks that the work file MIREFEN.DEL isn't left behind. Some
 * tests go round Uninstall, to call RemoveOutFiles alone or to drive the main menu.
 */
#include "lord/uninstall.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "config/igm_config.h"
#include "lord/add_on_list.h"
#include "lord/install.h"
#include "lord_test_support.h"
#include "platform/dos/dos.h"
#include "platform/pc/console.h"
#include "platform/run_error.h"
#include "shell/main_menu.h"
#include "state/program_state.h"
#include "support/lock_watch.h"
#include "support/program_fixture.h"
#include "support/test_front_end.h"

namespace {

using namespace lord_test;

using testing_support::Colours;
using testing_support::Lines;
using testing_support::Padded;
using testing_support::RowColours;
using testing_support::RowText;

// An entry is a program line followed by a name line, and the tests build lists by joining such
// entries after kHeader. The `2 sets a colour and takes no column: the entry is listed as Alpha.
const std::string kAlpha = Lines({"C:\\LORD\\A.EXE", "`2Alpha"});
const std::string kBeta = Lines({"C:\\LORD\\B.EXE", "`3Beta"});
const std::string kModule = Lines({kModuleLine, "`#Mirefen"});

// The 25 rows a screen shows when the given lines were written from row 1.
std::vector<std::string> Shown(std::vector<std::string> lines) {
  // Longer output scrolls, so only the last 25 lines count: of 28 lines the first 3 are dropped.
  if (lines.size() > platform::kScreenRows)
    lines.erase(lines.begin(), lines.end() - platform::kScreenRows);
  lines.resize(platform::kScreenRows);
  return lines;
}

// Files created, deleted and renamed in one folder, in the order they happened, as
// "create NAME", "delete NAME", "moved-from NAME", "moved-to NAME".
class FolderEvents {
 public:
  // Non-blocking, so that Take's read fails once the queue is empty instead of waiting for an
  // event that may not come.
  explicit FolderEvents(const std::string& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    // The kernel queues events only from here on, so files written before this object exists don't
    // appear. Opens and writes are outside the mask and leave no trace.
    inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO);
  }
  ~FolderEvents() { close(fd_); }

  // The events so far whose file name is one of `names`.
  std::vector<std::string> Take(const std::vector<std::string>& names) {
    std::vector<std::string> events;
    alignas(inotify_event) char buffer[8192];
    for (;;) {
      // One read returns as many whole events as fit, never part of one, so no remainder has to be
      // carried over to the next round.
      ssize_t got = read(fd_, buffer, sizeof buffer);
      if (got <= 0) break;
      for (char* p = buffer; p < buffer + got;) {
        auto* event = reinterpret_cast<inotify_event*>(p);
        std::string name = event->len ? event->name : "";
        // The mask asks for four kinds, so what isn't one of the first three is taken as moved-to.
        // Events the kernel adds by itself carry no name and drop out below, as no test asks for
        // an empty name.
        const char* kind = (event->mask & IN_CREATE)       ? "create "
                           : (event->mask & IN_DELETE)     ? "delete "
                           : (event->mask & IN_MOVED_FROM) ? "moved-from "
                                                           : "moved-to ";
        if (std::find(names.begin(), names.end(), name) != names.end())
          events.push_back(kind + name);
        p += sizeof(inotify_event) + event->len;
      }
    }
    return events;
  }

 private:
  int fd_;
};

class UninstallTest : public LordTest {
 protected:
  void TearDown() override {
    LordTest::TearDown();
    EXPECT_FALSE(tree.Exists("DOORS/LORD/MIREFEN.DEL"));
  }
  // The keys must fit the run exactly: a run-time error or a key left over fails the test, so one
  // x stands for the single pause at the end. The ASSERT leaves only this helper, and the calling
  // test goes on to its own checks.
  void Uninstall(std::string_view typed) {
    ASSERT_EQ(Run(UninstallIgm, typed), std::nullopt);
    EXPECT_EQ(front_end.KeysLeft(), 0u);
  }
};

// The screen of an uninstall that removed an entry listed as the only one, with no OUT file.
const std::vector<std::string> kRemovedLines = {
    "  Examining 3RDPARTY.DAT file ...",
    "",
    "  Searching for IGM entry:  C:\\DOORS\\LORD\\MIREFEN\\",
    "",
    "  (1) Mirefen",
    "",
    "  Searching for any OUT.? files needing to be removed ...",
    "    Please be patient while search is being done!",
    "",
    "    Scanning LORD Directory:  C:\\DOORS\\LORD\\",
    "    Searching for OUT files created by Mirefen",
    "",
    "    Completed search for Mirefen's OUT data files.",
    "",
    "  Mirefen IGM has been un-Installed!",
    "",
    "  To finish uninstall process, please delete the following files:",
    "",
    "  MireTime.dat, MirePlay.dat, MireTalk.txt, and MF-Usage.txt",
    "",
    "  Any other IGM data/program files can also be deleted now.",
    "",
    "          >"};

// What an un-install would change is put in place first: the list entry, an OUT file with the
// module's name and the obsolete data file. A refusal that came too late would alter one of them.
TEST_F(UninstallTest, RefusesWhileNotConfiguredAndTouchesNoFile) {
  IsConfigured = 0;
  IsInstalled = 1;
  tree.WriteFile(kList, kHeader + kModule);
  tree.WriteFile("DOORS/LORD/OUT.3", "Mirefen\r\n");
  tree.WriteFile("DOORS/LORD/MIREFEN/MIREFEN.DAT", "old");
  Uninstall("x");
  EXPECT_EQ(tree.ReadFile(kList), kHeader + kModule);
  EXPECT_TRUE(tree.Exists("DOORS/LORD/OUT.3"));
  EXPECT_TRUE(tree.Exists("DOORS/LORD/MIREFEN/MIREFEN.DAT"));
  EXPECT_EQ(watch.opened(), std::vector<std::string>{});
  EXPECT_EQ(IsInstalled, 1);
  EXPECT_EQ(Rows(platform::console::CurrentScreen()),
            Shown({"  Must configure Mirefen IGM before Un-Installing!", "", "          >"}));
  // Each pair is a colour and its count of columns: 17 up to the blank after configure, 8 for
  // Mirefen and its blank, 25 for the rest of the text.
  EXPECT_EQ(RowColours(1), Colours({{15, 17}, {13, 8}, {15, 25}, {7, 1}}));
}

TEST_F(UninstallTest, WholeScreenOfAnUninstall) {
  tree.WriteFile(kList, kHeader + kModule);
  IsInstalled = 1;
  Uninstall("x");
  EXPECT_EQ(tree.ReadFile(kList), kHeader);
  EXPECT_EQ(IsInstalled, 0);
  EXPECT_EQ(front_end.delays(), std::vector<std::uint32_t>{});
  EXPECT_EQ(Rows(platform::console::CurrentScreen()), Shown(kRemovedLines));
  EXPECT_EQ(RowColours(7), Colours({{10, 20}, {11, 6}, {10, 28}, {15, 3}, {7, 1}}));
  EXPECT_EQ(RowColours(13),
            Colours({{11, 4}, {15, 21}, {14, 7}, {15, 3}, {11, 4}, {15, 11}, {7, 1}}));
  EXPECT_EQ(RowColours(15), Colours({{15, 2}, {11, 8}, {15, 26}, {7, 1}}));
  EXPECT_EQ(RowColours(19), Colours({{11, 2}, {14, 42}, {11, 4}, {14, 12}, {7, 1}}));
}

// Checks the rewriting by whole files: the module's program line goes together with the name line
// that belongs to it, and the other lines stay, with the line end that Lines gives them even where
// the source had a lone LF or none.
TEST_F(UninstallTest, ListRewrittenWithoutTheModuleEntries) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  };
  const std::string long_name(300, 'N');
  // Exactly the length of one piece, so that a line with one byte more needs a second piece.
  const std::string piece(kListLineLength, 'P');
  // 3 MiB in one line, marked with a letter at each 4099th byte: a at 0, r at 4099 (remainder 17
  // by 26), i at 8198 (remainder 8). In a line of one repeated letter, swapped pieces would go
  // unseen.
  std::string huge(3 << 20, 'H');
  for (std::size_t i = 0; i < huge.size(); i += 4099) huge[i] = static_cast<char>('a' + i % 26);
  // Comment and empty lines take no part in the pairing. After C:\LORD\A.EXE and ;Alpha the next
  // line is therefore A.EXE's name, and it stays although it reads like the module's program line.
  // A program line matches only as a whole, so kModuleLine with more text behind it is another
  // entry. A character 26 ends the list: Beta behind it isn't carried over.
  const Case cases[] = {
      {"between two others", kHeader + kAlpha + kModule + kBeta, kHeader + kAlpha + kBeta},
      {"the last two lines", kHeader + kAlpha + kModule, kHeader + kAlpha},
      {"a program line without its name line at the end", kHeader + kAlpha + Lines({kModuleLine}),
       kHeader + kAlpha},
      {"a comment inside the entry",
       kHeader + kAlpha + Lines({kModuleLine, ";a note", "`#Mirefen"}) + kBeta,
       kHeader + kAlpha + Lines({";a note"}) + kBeta},
      {"two entries in a row",
       kHeader + kModule + Lines({kModuleLine, "`#Mirefen`0 v2.24 Beta"}) + kBeta, kHeader + kBeta},
      {"two entries apart", kHeader + kModule + kAlpha + kModule + kBeta, kHeader + kAlpha + kBeta},
      {"an entry for the program's directory",
       kHeader + kAlpha + Lines({kStartDirLine, "`#Mirefen"}) + kBeta, kHeader + kAlpha + kBeta},
      {"a character 26 inside the list", kHeader + kAlpha + kModule + "\x1a" + kBeta,
       kHeader + kAlpha},
      {"a line longer than 255 characters",
       kHeader + Lines({"C:\\LORD\\A.EXE", long_name}) + kModule + Lines({long_name + "X", "B"}),
       kHeader + Lines({"C:\\LORD\\A.EXE", long_name, long_name + "X", "B"})},
      // Lines copied in pieces: each other line byte for byte, however long.
      {"lines of many pieces, one of them the module's name line",
       kHeader + Lines({"C:\\LORD\\A.EXE " + huge, huge}) + Lines({kModuleLine, huge}) + kBeta,
       kHeader + Lines({"C:\\LORD\\A.EXE " + huge, huge}) + kBeta},
      {"lines of one piece and of one piece and a byte",
       kHeader + Lines({piece, piece + "X"}) + kModule + Lines({piece + "X", piece}),
       kHeader + Lines({piece, piece + "X", piece + "X", piece})},
      {"a long line that begins with the module's program line is another entry's",
       kHeader + Lines({kModuleLine + huge, "`2Alpha"}),
       kHeader + Lines({kModuleLine + huge, "`2Alpha"})},
      {"empty lines stand outside the pairs",
       kHeader + kAlpha + Lines({"", kModuleLine, "", "`#Mirefen", ""}) + kBeta,
       kHeader + kAlpha + Lines({"", "", ""}) + kBeta},
      {"the module's line as another entry's name line stays",
       kHeader + Lines({"C:\\LORD\\A.EXE", ";Alpha", kModuleLine}) + kModule + kBeta,
       kHeader + Lines({"C:\\LORD\\A.EXE", ";Alpha", kModuleLine}) + kBeta},
      {"a last line without line end", kHeader + kModule + "C:\\LORD\\B.EXE\r\n`3Beta",
       kHeader + kBeta},
      {"lines ended by a lone LF", "C:\\LORD\\A.EXE\n`2Alpha\n" + kModule, kAlpha},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tree.WriteFile(kList, c.before);
    platform::console::Reset();
    Uninstall("x");
    EXPECT_EQ(tree.ReadFile(kList), c.after);
  }
}

TEST_F(UninstallTest, ListReplacedInOneRenameWhileBothLocksAreHeld) {
  tree.WriteFile(kList, kHeader + kAlpha + kModule);
  FolderEvents events(tree.Host("DOORS/LORD"));
  Uninstall("x");
  // The search takes and frees the list's lock, 3RDPARTY.DAX, by itself. The rewrite takes it
  // again, then the work file's lock MIREFEN.DEX, makes MIREFEN.DEL and renames it over the list
  // before it frees either lock. There is no create or delete of 3RDPARTY.DAT, so its name is at
  // no time without a file.
  EXPECT_EQ(
      events.Take({"3RDPARTY.DAT", "3RDPARTY.DAX", "MIREFEN.DEL", "MIREFEN.DEX"}),
      (std::vector<std::string>{"create 3RDPARTY.DAX", "delete 3RDPARTY.DAX",  // the search
                                "create 3RDPARTY.DAX", "create MIREFEN.DEX", "create MIREFEN.DEL",
                                "moved-from MIREFEN.DEL", "moved-to 3RDPARTY.DAT",
                                "delete 3RDPARTY.DAX", "delete MIREFEN.DEX"}));
  EXPECT_EQ(tree.Names("DOORS/LORD"), (std::vector<std::string>{"3RDPARTY.DAT", "MIREFEN"}));
}

// A configuration whose folders were typed without their trailing backslash: Un-Install finds
// the entry in LORD's folder, rewrites the list there and makes no file beside the folder.
TEST_F(UninstallTest, FoldersReadWithoutTheirBackslashAreUsedAsThoseFolders) {
  tree.WriteFile("DOORS/MIRE/MIREFEN.CFG",
                 Lines({"C:\\DOORS\\LORD", "MY BBS", "C:\\DOORS\\LORD\\MIREFEN", "NIGHTOWL",
                        "THE SYSOP", "3"}));
  tree.WriteFile(kList, kHeader + kAlpha + kModule);
  tree.WriteFile("DOORS/LORD/MIREFEN/MIREFEN.DAT", "old");
  ConfigFile = "C:\\DOORS\\MIRE\\MIREFEN.CFG";
  ASSERT_EQ(Run(ReadConfigAtStartUp), std::nullopt);
  Uninstall("x");
  EXPECT_EQ(tree.ReadFile(kList), kHeader + kAlpha);
  // Joined without a backslash, LORD and 3RDPARTY.DAT would give C:\DOORS\LORD3RDPARTY.DAT, a file
  // that would show up here.
  EXPECT_EQ(tree.Names("DOORS"), (std::vector<std::string>{"LORD", "MIRE"}));
  EXPECT_EQ(tree.Names("DOORS/LORD"), (std::vector<std::string>{"3RDPARTY.DAT", "MIREFEN"}));
  EXPECT_EQ(tree.Names("DOORS/LORD/MIREFEN"), std::vector<std::string>{});
}

// An allocation that fails while the list is rewritten (here at the work file's opening: the
// list's open for writing, once the work file's lock is taken) ends the program with a run-time
// error, never an abort: the list stays as it was, no work file is left, and both locks stay
// behind as for any run-time error, to be broken later as stale.
TEST_F(UninstallTest, AFailedAllocationIsARunTimeErrorThatLeavesTheLocks) {
  const std::string list = kHeader + kAlpha + kModule;
  tree.WriteFile(kList, list);
  // Installs the new-handler that the observer below calls, as operator new would when memory runs
  // out.
  platform::ReportFailedAllocations();
  // The search opens the list too, but the work file's lock doesn't exist yet then, so the second
  // condition picks out the open made during the rewrite.
  platform::dos::SetOpenObserver([&](std::string_view dos_name, const std::string&) {
    if (dos_name == "C:\\DOORS\\LORD\\3RDPARTY.DAT" &&
        std::filesystem::exists(tree.Host("DOORS/LORD/MIREFEN.DEX")))
      std::get_new_handler()();
  });
  EXPECT_EQ(Run(UninstallIgm, "x"), 203);
  platform::dos::SetOpenObserver(nullptr);
  EXPECT_EQ(std::get_new_handler(), nullptr);
  ASSERT_FALSE(front_end.errors().empty());
  EXPECT_EQ(front_end.errors().back(), "Runtime error 203 at heap.");
  EXPECT_EQ(tree.ReadFile(kList), list);
  EXPECT_EQ(tree.Names("DOORS/LORD"),
            (std::vector<std::string>{"3RDPARTY.DAT", "3RDPARTY.DAX", "MIREFEN", "MIREFEN.DEX"}));
  // Nothing in the ended run frees the locks, so the test deletes them itself.
  std::filesystem::remove(tree.Host("DOORS/LORD/3RDPARTY.DAX"));
  std::filesystem::remove(tree.Host("DOORS/LORD/MIREFEN.DEX"));
}

TEST_F(UninstallTest, ListKeepsItsOwnSpelling) {
  // Written under a spelling of its own, which the DOS name has to match whatever its case and the
  // rename has to keep.
  tree.WriteFile("DOORS/LORD/3rdParty.dat", kHeader + kModule + kBeta);
  Uninstall("x");
  EXPECT_EQ(tree.Names("DOORS/LORD"), (std::vector<std::string>{"3rdParty.dat", "MIREFEN"}));
  EXPECT_EQ(tree.ReadFile("DOORS/LORD/3rdParty.dat"), kHeader + kBeta);
}

TEST_F(UninstallTest, EntryNotPresentChangesNoFile) {
  // The second entry's program line lies in the module's folder but isn't the module's line, so it
  // counts as another entry and is listed by its name, x.
  const std::string list = kHeader + kAlpha + Lines({"c:\\doors\\lord\\mirefen\\mirefen *", "x"});
  tree.WriteFile(kList, list);
  tree.WriteFile("DOORS/LORD/OUT.3", "Mirefen\r\n");
  IsInstalled = 1;
  Uninstall("x");
  EXPECT_EQ(tree.ReadFile(kList), list);
  // OUT files are looked for only once an entry has been removed.
  EXPECT_TRUE(tree.Exists("DOORS/LORD/OUT.3"));
  EXPECT_EQ(IsInstalled, 0);
  EXPECT_EQ(Rows(platform::console::CurrentScreen()),
            Shown({"  Examining 3RDPARTY.DAT file ...", "",
                   "  Searching for IGM entry:  C:\\DOORS\\LORD\\MIREFEN\\", "", "  (1) Alpha",
                   "  (2) x", "", "  Mirefen IGM is not Installed!", "",
                   "  NOTE: If you have more than one installation directory for the",
                   "  IGM, you will have to run Un-Install from EACH directory.  IGM",
                   "  Setup is only checking the CURRENT directory for the IGM files.", "",
                   "          >"}));
  EXPECT_EQ(RowText(8), Padded("  Mirefen IGM is not Installed!"));
  EXPECT_EQ(RowColours(8), Colours({{15, 31}, {7, 1}}));
  EXPECT_EQ(RowText(10),
            Padded("  NOTE: If you have more than one installation directory for the "));
  // The text up to the last letter takes 64 columns and the blank behind it the 65th; the padded
  // row text alone can't tell that blank from an unwritten one.
  EXPECT_EQ(RowColours(10), Colours({{15, 65}, {7, 1}}));
}

TEST_F(UninstallTest, MissingListIsCreatedAndFoundEmpty) {
  // Making the new list takes a key of its own, so this run needs two instead of one.
  Uninstall("xx");
  EXPECT_EQ(tree.ReadFile(kList), kHeader);
  EXPECT_EQ(IsInstalled, 0);
  EXPECT_EQ(Rows(platform::console::CurrentScreen()),
            Shown({"C:\\DOORS\\LORD\\3RDPARTY.DAT could not be found in",
                   "  your LORD directory.",
                   "",
                   "    Creating new 3rdparty.dat file in your LORD directory.",
                   "      File used:  C:\\DOORS\\LORD\\3RDPARTY.DAT",
                   "",
                   "      Finished creation of a new 3rdparty.dat LORD data file.",
                   "    " + std::string(57, '='),
                   "            Examining 3RDPARTY.DAT file ...",
                   "",
                   "  Searching for IGM entry:  C:\\DOORS\\LORD\\MIREFEN\\",
                   "",
                   "",
                   "  Mirefen IGM is not Installed!",
                   "",
                   "  NOTE: If you have more than one installation directory for the",
                   "  IGM, you will have to run Un-Install from EACH directory.  IGM",
                   "  Setup is only checking the CURRENT directory for the IGM files.",
                   "",
                   "          >"}));
  EXPECT_EQ(RowText(2), Padded("  your LORD directory. "));
  EXPECT_EQ(RowColours(1), Colours({{7, 1}}));
}

TEST_F(UninstallTest, ObsoleteDataFileDeletedUnderItsLock) {
  tree.WriteFile(kList, kHeader + kModule);
  tree.WriteFile("DOORS/LORD/MIREFEN/Mirefen.dat", "old data");
  FolderEvents events(tree.Host("DOORS/LORD/MIREFEN"));
  Uninstall("x");
  EXPECT_EQ(
      events.Take({"Mirefen.dat", "MIREFEN.DAX"}),
      (std::vector<std::string>{"create MIREFEN.DAX", "delete Mirefen.dat", "delete MIREFEN.DAX"}));
  EXPECT_EQ(tree.Names("DOORS/LORD/MIREFEN"), std::vector<std::string>{});

  // The lines about the data file belong after the 14 lines up to the end of the OUT search. That
  // makes 23 + 5 = 28 lines, so 3 scroll off and the 15th, Detected, lands on row 12.
  std::vector<std::string> lines(kRemovedLines.begin(), kRemovedLines.begin() + 14);
  lines.insert(lines.end(), {"  Detected Mirefen.dat. File is no longer in use.",
                             "    Deleting C:\\DOORS\\LORD\\MIREFEN\\Mirefen.dat file now.", "",
                             "    File deletion of Mirefen.dat is completed.", ""});
  lines.insert(lines.end(), kRemovedLines.begin() + 14, kRemovedLines.end());
  EXPECT_EQ(Rows(platform::console::CurrentScreen()), Shown(lines));
  // Rows 12 to 15 of the scrolled screen hold the four lines about the file.
  EXPECT_EQ(RowColours(12), Colours({{15, 2}, {10, 9}, {11, 13}, {10, 25}, {7, 1}}));
  EXPECT_EQ(RowColours(13), Colours({{10, 13}, {6, 34}, {10, 9}, {7, 1}}));
  EXPECT_EQ(RowColours(15), Colours({{10, 21}, {11, 12}, {10, 13}, {7, 1}}));
}

TEST_F(UninstallTest, OutFilesOfTheModuleAreDeleted) {
  struct OutFile {
    const char* name;
    std::string content;
    bool deleted;
  };
  // Only the first line of a file counts: OUT.20 has the name in its second and stays. Colour
  // codes are passed over and case is ignored, so `!M`#irefen matches, and the name may be part of
  // a longer word, as in MIREFENS. The numbers run from 0 to 150 without leading zeros; OUT.151
  // and OUT.01 stay although their text would match.
  const OutFile files[] = {
      {"OUT.0", "`!Mirefen was here\r\n", true},
      {"OUT.7", "The \"mirefen\" gang\r\n", true},
      {"OUT.12", "`!M`#irefen", true},
      {"OUT.20", "Someone came by\r\nMIREFEN\r\n", false},
      {"OUT.33", "", false},
      {"OUT.45", "A tale of the RED DRAGON\r\n", false},
      {"out.99",
       "mire"
       "fen\r\n",
       true},
      {"OUT.150", "MIREFENS", true},
      {"OUT.151", "MIREFEN\r\n", false},
      {"OUT.01", "MIREFEN\r\n", false},
  };
  tree.WriteFile(kList, kHeader + kModule);
  for (const OutFile& f : files) tree.WriteFile(std::string("DOORS/LORD/") + f.name, f.content);
  Uninstall("x");

  for (const OutFile& f : files)
    EXPECT_EQ(tree.Exists(std::string("DOORS/LORD/") + f.name), !f.deleted) << f.name;
  // Eight of the ten files have a number in range, and each costs one pause, deleted or not.
  EXPECT_EQ(front_end.delays(), std::vector<std::uint32_t>(8, 1500));
  std::vector<std::string> out_opens;
  for (const std::string& name : watch.opened())
    if (name.starts_with("C:\\DOORS\\LORD\\OUT.")) out_opens.push_back(name);
  // The opens come in the order of the numbers, not of the names, and numbers without a file cause
  // none. out.99 is opened by its DOS name in capitals.
  EXPECT_EQ(out_opens,
            (std::vector<std::string>{"C:\\DOORS\\LORD\\OUT.0", "C:\\DOORS\\LORD\\OUT.7",
                                      "C:\\DOORS\\LORD\\OUT.12", "C:\\DOORS\\LORD\\OUT.20",
                                      "C:\\DOORS\\LORD\\OUT.33", "C:\\DOORS\\LORD\\OUT.45",
                                      "C:\\DOORS\\LORD\\OUT.99", "C:\\DOORS\\LORD\\OUT.150"}));
  EXPECT_EQ(QuotedTitle.str(), "\"MIREFEN\"");
}

TEST_F(UninstallTest, OutFileScanScreen) {
  tree.WriteFile("DOORS/LORD/OUT.7", "`!M`#irefen\r\n");
  tree.WriteFile("DOORS/LORD/OUT.8", "");
  ASSERT_EQ(Run(RemoveOutFiles), std::nullopt);
  EXPECT_FALSE(tree.Exists("DOORS/LORD/OUT.7"));
  EXPECT_TRUE(tree.Exists("DOORS/LORD/OUT.8"));
  EXPECT_EQ(front_end.delays(), (std::vector<std::uint32_t>{1500, 1500}));
  EXPECT_EQ(Rows(platform::console::CurrentScreen()),
            Shown({"  Searching for any OUT.? files needing to be removed ...",
                   "    Please be patient while search is being done!",
                   "",
                   "    Scanning LORD Directory:  C:\\DOORS\\LORD\\",
                   "    Searching for OUT files created by Mirefen",
                   "",
                   "",
                   "    Located OUT file:  C:\\DOORS\\LORD\\OUT.7",
                   "",
                   "    Checking string data:  Mirefen",
                   "    Data string located in C:\\DOORS\\LORD\\OUT.7 file.",
                   "",
                   "      Search result:  Deleted OUT.7 IGM data file.",
                   "",
                   "",
                   "    Located OUT file:  C:\\DOORS\\LORD\\OUT.8",
                   "",
                   "    Checking string data:",
                   "    Completed search for Mirefen's OUT data files.",
                   ""}));
  EXPECT_EQ(RowColours(8), Colours({{11, 4}, {13, 19}, {14, 19}, {7, 1}}));
  // The file's own colour codes show: `! gives the M colour 11 and `# gives irefen colour 13,
  // after 4 columns of indent and 23 for the label.
  EXPECT_EQ(RowColours(10), Colours({{14, 4}, {10, 23}, {11, 1}, {13, 6}, {7, 1}}));
  EXPECT_EQ(RowText(11), Padded("    Data string located in C:\\DOORS\\LORD\\OUT.7 file. "));
  EXPECT_EQ(RowColours(11), Colours({{13, 4}, {10, 23}, {15, 20}, {10, 6}, {7, 1}}));
  EXPECT_EQ(RowText(13), Padded("      Search result:  Deleted OUT.7 IGM data file. "));
  EXPECT_EQ(RowColours(13), Colours({{10, 6}, {12, 16}, {10, 8}, {15, 6}, {10, 15}, {7, 1}}));
  EXPECT_EQ(RowText(18), Padded("    Checking string data:  "));
}

TEST_F(UninstallTest, MenuNoteFollowsIsInstalled) {
  tree.WriteFile(kList, kHeader);
  // Install anew, install again (found), uninstall, quit; each action ends with a pause.
  ASSERT_EQ(Run(MainMenu, "I\rnxIxUxQ"), std::nullopt);
  EXPECT_EQ(front_end.KeysLeft(), 0u);
  EXPECT_EQ(tree.ReadFile(kList), kHeader);
  // The front end keeps the screen of each wait, pauses included; the title in row 3 picks out the
  // menus, and row 21 is where the note stands.
  std::vector<std::string> notes;
  for (const platform::Screen& screen : front_end.screens_at_waits())
    if (Trimmed(screen.RowText(3)).ends_with("Config v2.24 Beta ]-=-=-=-"))
      notes.push_back(Trimmed(screen.RowText(21)));
  const std::string note = "      NOTE:  The IGM is installed in your LORD Game at this time.";
  // Four menus were shown. The first install, which adds the entry, leaves the note off; it comes
  // with the second, which finds the entry, and goes with the un-install.
  EXPECT_EQ(notes, (std::vector<std::string>{"", "", note, ""}));
}

}  // namespace
