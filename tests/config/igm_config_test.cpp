/*
 * Checks how MIREFEN.CFG is read into the global settings and written back as six lines, with
 * MaxVisits derived from the sixth. ReadConfigAtStartUp and ReadConfig open the file named in
 * ConfigFile; they differ in what they show and in how they take a missing number. WriteConfig
 * builds its target from IgmPath and stores that name in ConfigFile, so the third line of a file
 * just read decides where the next write goes. Each of the three holds a lock file while the
 * configuration is open.
 */
#include "config/igm_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/program_state.h"
#include "support/lock_watch.h"
#include "support/program_fixture.h"

namespace {

using testing_support::Colours;
using testing_support::Lines;
using testing_support::Padded;
using testing_support::RowColours;
using testing_support::RowText;

// One file in two notations: the path in the host's tree for the test's own access, and the DOS
// path that the program uses. They have to be changed together.
constexpr const char* kConfigHost = "DOORS/MIRE/MIREFEN.CFG";
constexpr const char* kConfigDos = "C:\\DOORS\\MIRE\\MIREFEN.CFG";

// The six values and the derived number, as the configuration holds them in memory.
struct Values {
  // The texts stand in the order of the file's lines, so a case's Lines and its Values can be
  // compared one by one.
  std::string lord_path, board_name, igm_path, sysop_handle, sysop_name, max_visits_text;
  // An int prints as a number in a failure message, where a std::uint8_t would print as a
  // character.
  int max_visits;
  friend bool operator==(const Values&, const Values&) = default;
};

// GoogleTest uses this operator to show both sides of a mismatch. The bars keep empty texts and
// blanks visible.
std::ostream& operator<<(std::ostream& out, const Values& v) {
  return out << "{" << v.lord_path << "|" << v.board_name << "|" << v.igm_path << "|"
             << v.sysop_handle << "|" << v.sysop_name << "|" << v.max_visits_text << "|"
             << v.max_visits << "}";
}

Values Current() {
  return {LordPath.str(),  BoardName.str(),     IgmPath.str(), SysopHandle.str(),
          SysopName.str(), MaxVisitsText.str(), MaxVisits};
}

class IgmConfigTest : public testing_support::ProgramTest {
 protected:
  IgmConfigTest() { tree.MakeDir("DOORS/MIRE"); }

  void SetAll(const Values& v) {
    LordPath = v.lord_path;
    BoardName = v.board_name;
    IgmPath = v.igm_path;
    SysopHandle = v.sysop_handle;
    SysopName = v.sysop_name;
    MaxVisitsText = v.max_visits_text;
    // The cast keeps the low eight bits, so a case must stay within 0 to 255 to arrive unchanged.
    MaxVisits = static_cast<std::uint8_t>(v.max_visits);
  }
};

// One text beyond the 255 characters that a setting can hold and one exactly at that limit.
const std::string k300(300, 'L');
const std::string k255(255, 'L');

struct ReadCase {
  std::string name;
  std::string file;
  // The two readers differ when the sixth line is absent or a single space. Start-up then takes
  // "5" and 5, while ReadConfig keeps the text as read and gets 0. With an empty sixth line or two
  // spaces both get 0.
  Values at_start_up;  // ReadConfigAtStartUp
  Values copied;       // ReadConfig
};

// Gives GoogleTest the short case name to print instead of the contents of the structure.
void PrintTo(const ReadCase& c, std::ostream* out) {
  *out << c.name;
}

// Absent lines empty their settings. The number comes from the leading digits, so "2 visits" is 2,
// and is cut to eight bits: 300 - 256 = 44, and -1 becomes 255. CR LF, LF and CR each end a line.
// Ctrl-Z ends the file, so whatever follows counts as absent; its literal is split because the C
// after it is a hexadecimal digit and would become part of the escape.
const std::vector<ReadCase> kReadCases = {
    {"Complete",
     Lines({"C:\\DOORS\\LORD\\", "MY BBS", "C:\\DOORS\\MIRE\\", "NIGHTOWL", "THE SYSOP", "3"}),
     {"C:\\DOORS\\LORD\\", "MY BBS", "C:\\DOORS\\MIRE\\", "NIGHTOWL", "THE SYSOP", "3", 3},
     {"C:\\DOORS\\LORD\\", "MY BBS", "C:\\DOORS\\MIRE\\", "NIGHTOWL", "THE SYSOP", "3", 3}},
    {"Empty", "", {"", "", "", "", "", "5", 5}, {"", "", "", "", "", "", 0}},
    {"FiveLines",
     Lines({"A", "B", "C", "D", "E"}),
     {"A\\", "B", "C\\", "D", "E", "5", 5},
     {"A\\", "B", "C\\", "D", "E", "", 0}},
    {"FifthLineWithoutEnd",
     "A\r\nB\r\nC\r\nD\r\nE",
     {"A\\", "B", "C\\", "D", "E", "5", 5},
     {"A\\", "B", "C\\", "D", "E", "", 0}},
    {"ShortFile",
     Lines({"C:\\LORD\\"}),
     {"C:\\LORD\\", "", "", "", "", "5", 5},
     {"C:\\LORD\\", "", "", "", "", "", 0}},
    {"SixthLineOneSpace",
     Lines({"A", "B", "C", "D", "E", " "}),
     {"A\\", "B", "C\\", "D", "E", "5", 5},
     {"A\\", "B", "C\\", "D", "E", " ", 0}},
    {"SixthLineEmpty",
     Lines({"A", "B", "C", "D", "E", ""}),
     {"A\\", "B", "C\\", "D", "E", "", 0},
     {"A\\", "B", "C\\", "D", "E", "", 0}},
    {"SixthLineTwoSpaces",
     Lines({"A", "B", "C", "D", "E", "  "}),
     {"A\\", "B", "C\\", "D", "E", "  ", 0},
     {"A\\", "B", "C\\", "D", "E", "  ", 0}},
    {"VisitsLowEightBits",
     Lines({"A", "B", "C", "D", "E", "300"}),
     {"A\\", "B", "C\\", "D", "E", "300", 44},
     {"A\\", "B", "C\\", "D", "E", "300", 44}},
    {"VisitsMinusOne",
     Lines({"A", "B", "C", "D", "E", "-1"}),
     {"A\\", "B", "C\\", "D", "E", "-1", 255},
     {"A\\", "B", "C\\", "D", "E", "-1", 255}},
    {"VisitsLeadingDigits",
     Lines({"A", "B", "C", "D", "E", "2 visits"}),
     {"A\\", "B", "C\\", "D", "E", "2 visits", 2},
     {"A\\", "B", "C\\", "D", "E", "2 visits", 2}},
    {"LinesAfterTheSixthNotRead",
     Lines({"A", "B", "C", "D", "E", "4", "EXTRA", "MORE"}),
     {"A\\", "B", "C\\", "D", "E", "4", 4},
     {"A\\", "B", "C\\", "D", "E", "4", 4}},
    {"LongLineCutAt255",
     Lines({k300, "B", "C", "D", "E", "1"}),
     {k255, "B", "C\\", "D", "E", "1", 1},
     {k255, "B", "C\\", "D", "E", "1", 1}},
    // Folders typed by hand without their trailing backslash are read with it; an empty one,
    // or one of 255 characters that has no room for it, stays as it is.
    {"FoldersWithoutTheirBackslash",
     Lines({"C:\\DOORS\\LORD", "MY BBS", "C:\\DOORS\\MIRE", "NIGHTOWL", "THE SYSOP", "3"}),
     {"C:\\DOORS\\LORD\\", "MY BBS", "C:\\DOORS\\MIRE\\", "NIGHTOWL", "THE SYSOP", "3", 3},
     {"C:\\DOORS\\LORD\\", "MY BBS", "C:\\DOORS\\MIRE\\", "NIGHTOWL", "THE SYSOP", "3", 3}},
    {"DriveAloneAndEmptyFolder",
     Lines({"C:", "B", "", "D", "E", "3"}),
     {"C:\\", "B", "", "D", "E", "3", 3},
     {"C:\\", "B", "", "D", "E", "3", 3}},
    {"ColourCodesKept",
     Lines({"C:\\L\\", "`@RED `%BBS", "C:\\M\\", "`#OWL", "SYSOP", "5"}),
     {"C:\\L\\", "`@RED `%BBS", "C:\\M\\", "`#OWL", "SYSOP", "5", 5},
     {"C:\\L\\", "`@RED `%BBS", "C:\\M\\", "`#OWL", "SYSOP", "5", 5}},
    // Files edited with the host's own tools end their lines with LF alone.
    {"LineFeedsAlone",
     "A\nB\nC\nD\nE\n4\n",
     {"A\\", "B", "C\\", "D", "E", "4", 4},
     {"A\\", "B", "C\\", "D", "E", "4", 4}},
    {"CarriageReturnsAlone",
     "A\rB\rC\rD\rE\r4\r",
     {"A\\", "B", "C\\", "D", "E", "4", 4},
     {"A\\", "B", "C\\", "D", "E", "4", 4}},
    {"CtrlZEndsTheFile",
     "A\r\nB\r\n\x1a"
     "C\r\nD\r\nE\r\n3\r\n",
     {"A\\", "B", "", "", "", "5", 5},
     {"A\\", "B", "", "", "", "", 0}},
};

class ReadersTest : public IgmConfigTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadersTest, StartUpReadAndCopyReadTakeTheLinesAsTheyStand) {
  const ReadCase& c = GetParam();
  tree.WriteFile(kConfigHost, c.file);

  ConfigFile = kConfigDos;
  // These values occur in no expected result, so a setting that the reader skips shows up as OLD
  // or 9. They are set again before the second read, which would otherwise start from the results
  // of the first.
  SetAll({"OLD", "OLD", "OLD", "OLD", "OLD", "OLD", 9});
  ASSERT_EQ(Run(ReadConfigAtStartUp), std::nullopt);
  EXPECT_EQ(Current(), c.at_start_up);

  SetAll({"OLD", "OLD", "OLD", "OLD", "OLD", "OLD", 9});
  ASSERT_EQ(Run(ReadConfig), std::nullopt);
  EXPECT_EQ(Current(), c.copied);
  // Reading leaves ConfigFile as it is, unlike WriteConfig.
  EXPECT_EQ(ConfigFile, kConfigDos);
}

INSTANTIATE_TEST_SUITE_P(Files, ReadersTest, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return info.param.name; });

TEST_F(IgmConfigTest, StartUpReadWritesNothingAndDoesNotWait) {
  tree.WriteFile(kConfigHost, Lines({"A", "B", "C", "D", "E", "3"}));
  ConfigFile = kConfigDos;
  ASSERT_EQ(Run(ReadConfigAtStartUp), std::nullopt);
  // The start-up read has to be silent: no report and no delay, in contrast to ReadConfig in the
  // next test.
  EXPECT_TRUE(front_end.delays().empty());
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(RowText(row), Padded("")) << "row " << row;
}

TEST_F(IgmConfigTest, CopyReadReportsTheFileAndWaits) {
  tree.WriteFile(kConfigHost, Lines({"A", "B", "C", "D", "E", "3"}));
  ConfigFile = kConfigDos;
  ASSERT_EQ(Run(ReadConfig), std::nullopt);
  EXPECT_EQ(RowText(1),
            Padded("  The IGM Configuration data has been read from this file/location: "));
  // The 66 cells in colour 14 include the blank behind the colon, and 2 + 66 + 12 fills the row.
  EXPECT_EQ(RowColours(1), Colours({{7, 2}, {14, 66}, {7, 12}}));
  EXPECT_EQ(RowText(2), Padded("    Config_FN:  C:\\DOORS\\MIRE\\MIREFEN.CFG"));
  // The path takes 25 cells: 14 for the folder and 11 for the file name.
  EXPECT_EQ(RowColours(2), Colours({{14, 4}, {15, 12}, {11, 25}, {7, 39}}));
  EXPECT_EQ(front_end.delays(), std::vector<std::uint32_t>{3000});
}

struct WriteCase {
  std::string name;
  int max_visits;
  std::string stored;
};

void PrintTo(const WriteCase& c, std::ostream* out) {
  *out << c.name;
}

// Saving caps the number at 5 but sets no lower limit, so 7 and 255 give 5 while 0 stays 0. It is
// the editor's dialogue that turns 0 into 1.
const std::vector<WriteCase> kWriteCases = {
    {"Three", 3, "3"},
    {"Five", 5, "5"},
    {"SevenCappedAtFive", 7, "5"},
    {"ZeroStaysZero", 0, "0"},
    {"FortyFourCapped", 44, "5"},
    {"MaxByteCapped", 255, "5"},
};

class WriteConfigTest : public IgmConfigTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteConfigTest, WritesSixLinesWithTheVisitsCapped) {
  const WriteCase& c = GetParam();
  // The text "junk" must not reach the file, because the sixth line is made from the number and
  // MaxVisitsText is then set to match.
  SetAll({"C:\\DOORS\\LORD\\", "MY BBS", "C:\\DOORS\\MIRE\\", "NIGHTOWL", "THE SYSOP", "junk",
          c.max_visits});
  // This folder does not exist, so the write succeeds only if the target comes from IgmPath and
  // the old ConfigFile is ignored.
  ConfigFile = "C:\\ELSEWHERE\\MIREFEN.CFG";
  ASSERT_EQ(Run(WriteConfig), std::nullopt);
  // The bytes are spelled out instead of built with Lines, which pins the CR LF after each line,
  // the last included.
  EXPECT_EQ(tree.ReadFile(kConfigHost),
            "C:\\DOORS\\LORD\\\r\nMY BBS\r\nC:\\DOORS\\MIRE\\\r\nNIGHTOWL\r\nTHE SYSOP\r\n" +
                c.stored + "\r\n");
  EXPECT_EQ(MaxVisitsText, c.stored);
  EXPECT_EQ(MaxVisits, std::stoi(c.stored));
  EXPECT_EQ(ConfigFile, kConfigDos);
}

INSTANTIATE_TEST_SUITE_P(Visits, WriteConfigTest, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return info.param.name; });

TEST_F(IgmConfigTest, EmptyValuesWriteSixEmptyLines) {
  // IgmPath cannot be empty here, since it decides where the file goes. The sixth line becomes "0"
  // although MaxVisitsText is empty, because the number replaces the text.
  SetAll({"", "", "C:\\DOORS\\MIRE\\", "", "", "", 0});
  ASSERT_EQ(Run(WriteConfig), std::nullopt);
  EXPECT_EQ(tree.ReadFile(kConfigHost), Lines({"", "", "C:\\DOORS\\MIRE\\", "", "", "0"}));
}

TEST_F(IgmConfigTest, ReadThenWriteKeepsSixLinesAndTheCutLongLine) {
  // "300" is read as 44 and saved as 5. The first line loses its last 45 characters, and the
  // seventh and eighth lines disappear because the save replaces the whole file.
  tree.WriteFile(kConfigHost, Lines({k300, "MY BBS", "C:\\DOORS\\MIRE\\", "NIGHTOWL", "THE SYSOP",
                                     "300", "A SEVENTH LINE", "AN EIGHTH"}));
  ConfigFile = kConfigDos;
  ASSERT_EQ(Run(ReadConfigAtStartUp), std::nullopt);
  ASSERT_EQ(Run(WriteConfig), std::nullopt);
  EXPECT_EQ(tree.ReadFile(kConfigHost),
            Lines({k255, "MY BBS", "C:\\DOORS\\MIRE\\", "NIGHTOWL", "THE SYSOP", "5"}));
}

TEST_F(IgmConfigTest, WriteGoesToTheModuleDirectoryNotWhereTheFileWasRead) {
  // The third line names DOORS/MIRE although the file lies in OTHER/GAME. The read puts that
  // folder into IgmPath, the write follows it, and the source must stay as it was.
  tree.WriteFile("OTHER/GAME/MIREFEN.CFG",
                 Lines({"C:\\OTHER\\", "B", "C:\\DOORS\\MIRE\\", "D", "E", "2"}));
  ConfigFile = "C:\\OTHER\\GAME\\MIREFEN.CFG";
  ASSERT_EQ(Run(ReadConfig), std::nullopt);
  ASSERT_EQ(Run(WriteConfig), std::nullopt);
  EXPECT_EQ(ConfigFile, kConfigDos);
  EXPECT_EQ(tree.ReadFile(kConfigHost),
            Lines({"C:\\OTHER\\", "B", "C:\\DOORS\\MIRE\\", "D", "E", "2"}));
  EXPECT_EQ(tree.ReadFile("OTHER/GAME/MIREFEN.CFG"),
            Lines({"C:\\OTHER\\", "B", "C:\\DOORS\\MIRE\\", "D", "E", "2"}));
}

TEST_F(IgmConfigTest, EveryOpenHoldsTheLockAndTheLockIsGoneAfterwards) {
  tree.WriteFile(kConfigHost, Lines({"A", "B", "C:\\DOORS\\MIRE\\", "D", "E", "3"}));
  // The operations take no arguments and return nothing, so one loop can run them through plain
  // function pointers.
  const std::pair<const char*, void (*)()> operations[] = {
      {"ReadConfigAtStartUp", ReadConfigAtStartUp},
      {"ReadConfig", ReadConfig},
      {"WriteConfig", WriteConfig},
  };
  for (const auto& [name, operation] : operations) {
    SCOPED_TRACE(name);
    // Both names are set again in each round, so no operation depends on what the one before it
    // left.
    ConfigFile = kConfigDos;
    IgmPath = "C:\\DOORS\\MIRE\\";
    // Created inside the loop, the watch records the opens of this one operation.
    testing_support::LockWatch watch;
    ASSERT_EQ(Run(operation), std::nullopt);
    // Exactly one open is expected, and the next check requires that the lock was held during it.
    EXPECT_EQ(watch.opened(), std::vector<std::string>{kConfigDos});
    EXPECT_TRUE(watch.unguarded().empty());
    EXPECT_FALSE(tree.Exists("DOORS/MIRE/MIREFEN.CFX"));
  }
}

TEST_F(IgmConfigTest, AFileThatCannotBeCreatedEndsTheProgramAndLeavesTheLock) {
  // A folder under the file's own name makes creating the file fail.
  tree.MakeDir(kConfigHost);
  IgmPath = "C:\\DOORS\\MIRE\\";
  // The run ends with the number of the runtime error as its exit status. The first message names
  // the operation and the DOS path, the second the host path and the host's reason.
  EXPECT_EQ(Run(WriteConfig), 5);
  EXPECT_EQ(front_end.errors(),
            (std::vector<std::string>{
                "Runtime error 5 at WriteConfig C:\\DOORS\\MIRE\\MIREFEN.CFG.",
                "MIRECFG.EXE: on this host " + tree.Host(kConfigHost) + ": Is a directory."}));
  // The program ends in the middle of the save, before the lock is removed, so MIREFEN.CFX is
  // still there.
  EXPECT_TRUE(tree.Exists("DOORS/MIRE/MIREFEN.CFX"));
}

}  // namespace
