// Batch runs of the built program on bad input: odd or broken files, missing or read-only
// directories, names too long for DOS and a broken drive map. Each gives a clear result, and
// nothing that the run does not change is lost.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/batch_run.h"
#include "support/report_lines.h"
#include "support/sample_tree.h"
#include "support/temp_tree.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BatchResult;
using testing_support::BatchRun;
using testing_support::ConfigFile;
using testing_support::kConfigFile;
using testing_support::kListFile;
using testing_support::kModuleDir;
using testing_support::kPlayerFile;
using testing_support::kReportFile;
using testing_support::kReportLockFile;
using testing_support::Lines;
using testing_support::PrintedScreen;
using testing_support::RunInSampleTree;
using testing_support::ScreenRows;
using testing_support::TempTree;
using testing_support::TreeSnapshot;

const std::vector<std::string> kChoiceRows = {
    "  Here are your choices:",
    "",
    "  (A) Create a NEW MIREFEN.CFG file with defaults )",
    "       (auto-detects the IGM/LORD directory paths)",
    "  (B) Copy MIREFEN.CFG from another LORD game running MRFN.",
    "  (C) Return to DOS, and forget the whole thing.",
};

// A folder in the configuration file's place is no configuration: the first-run screen comes,
// and writing a new one over it ends the run with error 5, the folder and what it holds intact.
TEST(BadInput, AConfigurationFileThatIsAFolder) {
  TempTree tree;
  testing_support::MakeSampleTree(tree.root());
  tree.WriteFile(kConfigFile + "/NOTES.TXT", "keep me\r\n");
  const auto before = TreeSnapshot(tree.root());

  BatchResult result = RunInSampleTree(tree.root(), "ABBS\rNAME\rHANDLE\r");
  EXPECT_EQ(result.status, 5);
  EXPECT_EQ(result.errors,
            "Runtime error 5 at WriteConfig C:\\DOORS\\LORD\\MIREFEN\\MIREFEN.CFG.\n"
            "MIRECFG.EXE: on this host " +
                tree.Host(kConfigFile) + ": Is a directory.\n");
  ASSERT_FALSE(result.screens.empty());
  std::vector<std::string> last = kChoiceRows;
  for (const char* row :
       {"", "    **  AtTempting Auto-Config **", "", "  **  Looking for the LORD.EXE file now. **",
        "", "  LORD.EXE was found in: C:\\DOORS\\LORD\\", "",
        "  MIREFEN.EXE was found in:  C:\\DOORS\\LORD\\MIREFEN\\", "",
        "    What is your BBS Name or Web-Site Name?", "BBS", "", "  What is your Sysop Name?",
        "NAME", "", "  What is your Sysop Handle?", "HANDLE",
        "Runtime error 5 at WriteConfig C:\\DOORS\\LORD\\MIREFEN\\MIREFEN.CFG."})
    last.push_back(row);
  EXPECT_EQ(result.screens.back(), PrintedScreen(last));

  // The lock taken for the write stays behind, to be broken as stale by a later run.
  auto expected = before;
  expected[kModuleDir + "/MIREFEN.CFX"] = "";
  EXPECT_EQ(TreeSnapshot(tree.root()), expected);
}

// A configuration that is binary, or has lines ended by LF alone and a line of 300 characters,
// is read by the text rules and shown as read; quitting leaves it as it was, byte for byte.
TEST(BadInput, BinaryAndOddlyLinedConfigurations) {
  std::string binary;
  for (int i = 0; i < 512; ++i) binary.push_back(static_cast<char>(i % 256));
  const std::string long_name(300, 'N');
  struct Case {
    const char* what;
    std::string config;
    int first_row;                    // where the values stand once the summary has scrolled
    std::vector<std::string> values;  // the rows of the six values
  };
  const Case cases[] = {
      // Bytes 0 to 9 end at the LF, 11 and 12 at the CR, and byte 26 ends the file. Bytes 1 to 6
      // show as their glyphs; 7 rings the bell, 8 steps back, and 9 shows over byte 6's glyph.
      // The two folders are read with the trailing backslash they lack.
      {"binary",
       binary,
       12,
       {"    Lord Path is:     ☺☻♥♦♣○\\", "    Board Name is:   ♂♀",
        "    IGM Dir. Path:   ♫☼►◄↕‼¶§▬↨↑↓\\",
        "    Sysop Handle:", "    Sysop Name is:", "    Max Visits/Day:  5"}},
      {"LF-only lines, one of 300 characters",
       "C:\\DOORS\\LORD\\\n" + long_name + "\nC:\\DOORS\\LORD\\MIREFEN\\\nNIGHTOWL\nTHE SYSOP\n3\n",
       9,
       {"    Lord Path is:    C:\\DOORS\\LORD\\", "    Board Name is:   " + std::string(59, 'N'),
        std::string(80, 'N'), std::string(80, 'N'),
        std::string(11, 'N'),  // the label and the value together hold 255 characters
        "    IGM Dir. Path:   C:\\DOORS\\LORD\\MIREFEN\\", "    Sysop Handle:    NIGHTOWL",
        "    Sysop Name is:   THE SYSOP", "    Max Visits/Day:  3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    testing_support::MakeSampleTree(tree.root());
    tree.WriteFile(kConfigFile, c.config);
    const auto before = TreeSnapshot(tree.root());

    BatchResult result = RunInSampleTree(tree.root(), "xQ");
    EXPECT_EQ(result.status, 0) << result.errors;
    ASSERT_GE(result.screens.size(), 1u);
    const std::string& summary = result.screens[0];
    EXPECT_EQ(ScreenRows(summary, c.first_row, c.values.size()), c.values) << summary;
    EXPECT_EQ(TreeSnapshot(tree.root()), before);
  }
}

// The other add-ons' lines in a list with LF-only lines, NUL bytes and no final line end: install
// appends after them, leaving them byte for byte; uninstall gives them back, each ended by CR LF.
TEST(BadInput, AnAddOnListWithOddLinesKeepsTheOtherEntries) {
  TempTree tree;
  testing_support::MakeSampleTree(tree.root(), {"--config"});
  using namespace std::string_literals;
  const std::string list =
      ";LIST\nC:\\DOORS\\OTHER\\A.EXE *\n`2Other\0Game\nC:\\DOORS\\B\\B.EXE\0 *\r\n`3Bee"s;
  tree.WriteFile(kListFile, list);

  // Start-up pause; I: version n, announcement n, pause; Q.
  BatchResult install = RunInSampleTree(tree.root(), "xInnxQ");
  EXPECT_EQ(install.status, 0) << install.errors;
  ASSERT_GE(install.screens.size(), 3u);
  EXPECT_EQ(ScreenRows(install.screens[2], 1, 9),
            (std::vector<std::string>{
                "  Examining 3RDPARTY.DAT file ...", "",
                "  Searching for IGM entry:  C:\\DOORS\\LORD\\MIREFEN\\", "", "  (1) Other Game",
                "  (2) Bee", "", "  Ready to write the M.R.F.N. entry in 3rdparty.dat file.",
                "  Do you want version number data added to the entry? [y/N]"}));
  EXPECT_EQ(tree.ReadFile(kListFile),
            list + "\r\n" + Lines(testing_support::kModuleEntryWithoutVersion));

  // Start-up pause; U: pause; Q.
  BatchResult uninstall = RunInSampleTree(tree.root(), "xUxQ");
  EXPECT_EQ(uninstall.status, 0) << uninstall.errors;
  EXPECT_EQ(tree.ReadFile(kListFile),
            ";LIST\r\nC:\\DOORS\\OTHER\\A.EXE *\r\n`2Other\0Game\r\nC:\\DOORS\\B\\B.EXE\0 *\r\n"
            "`3Bee\r\n"s);
  EXPECT_FALSE(tree.Exists("DOORS/LORD/MIREFEN.DEL"));
  EXPECT_FALSE(tree.Exists("DOORS/LORD/3RDPARTY.DAX"));
}

// A player database of 114 bytes holds no whole record: the report run ends with error 100,
// leaving no part of a report and both locks behind. The next run breaks the stale locks and
// writes the whole report.
TEST(BadInput, APlayerDatabaseOfOneByteShortOfARecord) {
  TempTree tree;
  testing_support::MakeSampleTree(tree.root(), {"--config"});
  const std::string database = kPlayerFile;
  tree.WriteFile(database, tree.ReadFile(database).substr(0, 114));
  // Start-up pause; R.
  BatchResult result = RunInSampleTree(tree.root(), "xR");
  EXPECT_EQ(result.status, 100);
  const std::string report =
      "Runtime error 100 at WriteUsageReports C:\\DOORS\\LORD\\MIREFEN\\mireplay.dat.";
  EXPECT_EQ(result.errors, report + "\nMIRECFG.EXE: on this host " + tree.Host(database) +
                               ": it ended before all the data asked for, or could not be "
                               "read.\n");
  ASSERT_FALSE(result.screens.empty());
  EXPECT_EQ(result.screens.back(),
            PrintedScreen(
                {"", "  Creating the Visitors Info Reports file - MF-Usage.txt - now.", report}));
  EXPECT_EQ(tree.Names(kModuleDir),
            (std::vector<std::string>{"MF-USAGE.TXX", "MIRECFG.EXE", "MIREFEN.CFG", "MIREFEN.EXE",
                                      "MIREPLAY.DAX", "MirePlay.dat"}));
  EXPECT_TRUE(tree.Exists(kReportLockFile));
  EXPECT_TRUE(tree.Exists(kModuleDir + "/MIREPLAY.DAX"));

  // An empty database now: both reports with their headings alone.
  tree.WriteFile(database, "");
  BatchResult next = RunInSampleTree(tree.root(), "xR");
  EXPECT_EQ(next.status, 0) << next.errors;
  EXPECT_EQ(next.errors, "");
  EXPECT_EQ(tree.ReadFile(kReportFile),
            Lines(testing_support::Join(
                {testing_support::kReport1Heading, testing_support::kReport2Heading})));
  EXPECT_FALSE(tree.Exists(kReportLockFile));
  EXPECT_FALSE(tree.Exists(kModuleDir + "/MIREPLAY.DAX"));
}

// A LORD directory that is not there, or one so deep that the list's name passes 79 characters:
// install and uninstall say the list cannot be found and end with error 3, creating nothing
// anywhere; the name is shown whole.
TEST(BadInput, ALordPathThatCannotBeReached) {
  const std::string deep = "C:\\DOORS\\" + std::string(60, 'L') + "\\";
  const std::string not_found = deep + "3RDPARTY.DAT could not be found, Please check path!";
  struct Case {
    const char* what;
    std::string lord_path;
    std::string keys;
    std::vector<std::string> last_rows;
    std::string report;
    std::string host;  // what the line after it says, after the host path of a missing folder
  };
  const Case cases[] = {
      {"install into a missing folder",
       "C:\\DOORS\\NOWHERE\\",
       "xI",
       {"C:\\DOORS\\NOWHERE\\3RDPARTY.DAT could not be found, Please check path!", ""},
       "Runtime error 3 at LockFile C:\\DOORS\\NOWHERE\\3RDPARTY.DAX.",
       "DOORS/NOWHERE"},
      {"uninstall from a missing folder",
       "C:\\DOORS\\NOWHERE\\",
       "xU",
       {"C:\\DOORS\\NOWHERE\\3RDPARTY.DAT could not be found in", "  your LORD directory.", ""},
       "Runtime error 3 at LockFile C:\\DOORS\\NOWHERE\\3RDPARTY.DAX.",
       "DOORS/NOWHERE"},
      {"install with a name of 82 characters",
       deep,
       "xI",
       {not_found.substr(0, 80), not_found.substr(80), "",
        "    Creating new 3rdparty.dat file in your LORD directory."},
       "Runtime error 3 at CreateThirdPartyFile " + deep + "3RDPARTY.DAT.",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    testing_support::MakeSampleTree(tree.root());
    tree.MakeDir(std::string("DOORS/") + std::string(60, 'L'));
    tree.WriteFile(kConfigFile, ConfigFile({.lord_dir = c.lord_path}));
    const auto before = TreeSnapshot(tree.root());

    BatchResult result = RunInSampleTree(tree.root(), c.keys);
    EXPECT_EQ(result.status, 3);
    const std::string host =
        c.host.empty() ? deep + "3RDPARTY.DAT is longer than the 79 characters of a DOS name."
                       : "on this host " + tree.Host(c.host) + ": No such file or directory.";
    EXPECT_EQ(result.errors, c.report + "\nMIRECFG.EXE: " + host + "\n");
    ASSERT_FALSE(result.screens.empty());
    std::vector<std::string> rows = c.last_rows;
    for (std::size_t i = 0; i < c.report.size(); i += 80) rows.push_back(c.report.substr(i, 80));
    EXPECT_EQ(result.screens.back(), PrintedScreen(rows));
    EXPECT_EQ(TreeSnapshot(tree.root()), before);
  }
}

// A read-only module folder: the start-up read cannot take its lock (error 5), and a lock left
// there by an earlier run cannot be broken (error 5 again); neither run changes anything. Once
// the folder is writable, the next run breaks the stale lock and goes on.
TEST(BadInput, AReadOnlyModuleFolder) {
  TempTree tree;
  testing_support::MakeSampleTree(tree.root(), {"--config"});
  const std::string module = tree.Host(kModuleDir);
  const std::string lock = kModuleDir + "/MIREFEN.CFX";
  const std::vector<std::string> reading = {
      "", "     MIRECFG v2.24 Beta for Mirefen LORD IGM:",
      "", "     v2.24 Beta compile date:  January 17, 2005.",
      "", "    Reading current data from Mirefen.CFG file now ...",
      "", "    Using file:  C:\\DOORS\\LORD\\MIREFEN\\MIREFEN.CFG",
      "",
  };
  struct Case {
    const char* what;
    bool stale_lock;
    std::string report;
  };
  const Case cases[] = {
      {"no lock", false, "Runtime error 5 at LockFile C:\\DOORS\\LORD\\MIREFEN\\MIREFEN.CFX."},
      {"a stale lock", true,
       "Runtime error 5 at DeleteIfExists C:\\DOORS\\LORD\\MIREFEN\\MIREFEN.CFX."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.stale_lock) tree.WriteFile(lock, "");
    ASSERT_EQ(chmod(module.c_str(), 0555), 0);
    const auto before = TreeSnapshot(tree.root());
    BatchResult result = RunInSampleTree(tree.root(), "xQ");
    ASSERT_EQ(chmod(module.c_str(), 0755), 0);
    EXPECT_EQ(result.status, 5);
    // The DOS line, then the host's: the runner, and the folder's owner and mode.
    const std::string head = c.report + "\nMIRECFG.EXE: on this host " + module +
                             ": Permission denied; the program runs as ";
    struct stat folder;
    ASSERT_EQ(stat(module.c_str(), &folder), 0);
    const std::string owner = getpwuid(folder.st_uid)->pw_name;
    const std::string group = getgrgid(folder.st_gid)->gr_name;
    const std::string tail = "; the folder " + module + " belongs to " + owner + " (uid " +
                             std::to_string(folder.st_uid) + ") and group " + group + " (gid " +
                             std::to_string(folder.st_gid) + "), mode dr-xr-xr-x.\n";
    EXPECT_EQ(result.errors.substr(0, head.size()), head) << result.errors;
    ASSERT_GE(result.errors.size(), tail.size());
    EXPECT_EQ(result.errors.substr(result.errors.size() - tail.size()), tail) << result.errors;
    ASSERT_FALSE(result.screens.empty());
    std::vector<std::string> rows = reading;
    rows.push_back(c.report);
    EXPECT_EQ(result.screens.back(), PrintedScreen(rows));
    EXPECT_EQ(TreeSnapshot(tree.root()), before);
  }

  BatchResult next = RunInSampleTree(tree.root(), "xQ");
  EXPECT_EQ(next.status, 0) << next.errors;
  ASSERT_FALSE(next.screens.empty());
  EXPECT_EQ(ScreenRows(next.screens[0], 10, 2),
            (std::vector<std::string>{
                "    Finished reading configuration data.  Your current info is:", ""}));
  EXPECT_FALSE(tree.Exists(lock));
}

// A module folder so deep that the names beside the program pass 79 characters: the program
// says so before anything is touched, instead of taking the files that are there as missing.
TEST(BadInput, AModuleFolderTooDeepForDosNames) {
  TempTree tree;
  testing_support::MakeSampleTree(tree.root(), {"--config"});
  // C:\DOORS\LORD\MIREFEN\ and a folder of 46 characters with its backslash: 68 characters.
  const std::string deep = kModuleDir + "/" + std::string(45, 'D');
  tree.MakeDir(deep);
  for (const char* name : {"MIREFEN.CFG", "MIREFEN.EXE", "MirePlay.dat"})
    fs::copy_file(tree.Host(kModuleDir + "/" + name), tree.Host(deep + "/" + name));
  fs::create_symlink(testing_support::BuiltProgram(), tree.Host(deep + "/MIRECFG.EXE"));
  const auto before = TreeSnapshot(tree.root());

  BatchRun run;
  run.program = tree.Host(deep + "/MIRECFG.EXE");
  run.working_directory = tree.Host(deep);
  run.drives = "C=" + tree.root();
  run.keys = "xQ";
  BatchResult result = RunBatch(run);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errors, "MIRECFG.EXE: the program's own path C:\\DOORS\\LORD\\MIREFEN\\" +
                               std::string(45, 'D') +
                               "\\MIRECFG.EXE has 79 characters: the names beside it would pass "
                               "the 79 characters of a DOS name. Move it to a directory whose DOS "
                               "path holds at most 67 characters.\n");
  EXPECT_EQ(TreeSnapshot(tree.root()), before);
}

// A drive map that is malformed or names a missing folder: one clear line on standard error,
// exit status 1, no screen, and nothing in the tree touched.
TEST(BadInput, ABrokenDriveMap) {
  TempTree tree;
  testing_support::MakeSampleTree(tree.root(), {"--config"});
  const std::string example =
      " (write it as L=/absolute/dir, entries separated by \";\", such as "
      "C=/srv/bbs;D=/mnt/games)";
  const std::string root = tree.root();
  struct Case {
    std::string drives;
    std::string message;
  };
  const Case cases[] = {
      {"", "MIRECFG_DRIVES is empty: name at least one drive" + example},
      {"C:" + root, "MIRECFG_DRIVES entry \"C:" + root +
                        "\" does not start with a drive letter A to Z and \"=\"" + example},
      {"C=DOORS",
       "MIRECFG_DRIVES entry \"C=DOORS\" does not name an absolute host directory" + example},
      {"C=" + root + ";", "MIRECFG_DRIVES entry \"\" is empty" + example},
      {"C=" + root + ";c=/", "MIRECFG_DRIVES entry \"c=/\" maps drive C: a second time"},
      {"C=" + root + "/MISSING", "MIRECFG_DRIVES entry \"C=" + root + "/MISSING\": the directory " +
                                     root + "/MISSING does not exist"},
      {"C=" + root + "/" + kConfigFile, "MIRECFG_DRIVES entry \"C=" + root + "/" + kConfigFile +
                                            "\": " + root + "/" + kConfigFile +
                                            " is not a directory"},
  };
  const auto before = TreeSnapshot(tree.root());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drives);
    BatchRun run = testing_support::SampleTreeRun(tree.root(), "xQ");
    run.drives = "";
    run.extra_env = {"MIRECFG_DRIVES=" + c.drives};
    BatchResult result = RunBatch(run);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, "MIRECFG.EXE: " + c.message + "\n");
  }
  EXPECT_EQ(TreeSnapshot(tree.root()), before);
}

}  // namespace
