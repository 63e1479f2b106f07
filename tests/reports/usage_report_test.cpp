/*
 * Checks the usage reports from end to end: a test writes a player database byte by byte into a
 * temporary tree, runs WriteUsageReports inside the test program and compares the report file with
 * text built separately. Player holds the values, Record lays them out as stored, and ReportFile
 * sets the expected lines under the two headings. UsageReportTest supplies the module directory
 * and the look at lock files. The kCases table serves several tests, so a changed row there shows
 * up in more than one. The later tests turn to failure and locking: what stays on disk after an
 * error, and when each lock has to exist.
 */
#include "reports/usage_report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "config/igm_config.h"
#include "files/file_locks.h"
#include "platform/dos/dos.h"
#include "support/program_fixture.h"
#include "support/report_lines.h"
#include "support/temp_tree.h"

namespace {

namespace fs = std::filesystem;
namespace dos = platform::dos;

constexpr char kModuleDir[] = "DOORS/MIRE";
constexpr char kDatabase[] = "DOORS/MIRE/MirePlay.dat";
constexpr char kReport[] = "DOORS/MIRE/MF-USAGE.TXT";
constexpr char kDosReport[] = "C:\\DOORS\\MIRE\\MF-Usage.txt";
constexpr char kDosDatabase[] = "C:\\DOORS\\MIRE\\mireplay.dat";

// One player as the module stores it. `name_length` overrides the stored length byte.
struct Player {
  std::string name;
  // Negative means no override, so Record stores the real size of `name`; 0 would still be taken
  // as a length.
  int name_length = -1;
  std::uint8_t visits_today = 0;
  std::int32_t wisdom_points = 0;
  std::int32_t gold_coins = 0;
  std::int16_t gems = 0;
  std::int16_t hit_points_gained = 0;
  std::int16_t max_hit_points = 0;
  std::int16_t strength_points = 0;
  std::int16_t defense_points = 0;
  std::int16_t charm_points = 0;
  std::int16_t lays = 0;
  std::int16_t kids_adopted = 0;
  std::int16_t forest_fights = 0;
  // The cases expect the word Sleeping for 1 and for 255 alike, and eight spaces for 0.
  std::uint8_t sleeping_at_inn = 0;
};

// Lowest byte first whatever the host's own order, because shifts take the value apart. 950 is
// 0x3B6, so four bytes give B6 03 00 00. Callers cast signed values to the unsigned type of the
// same width, which keeps their bits: a 16-bit -1 becomes FF FF.
void PutLittleEndian(std::string& record, std::size_t at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) record[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

// The 115 bytes of a record. The bytes this program does not read are filled with 0xA5, so a
// field read from the wrong place shows.
std::string Record(const Player& p) {
  std::string record(kPlayerRecordSize, '\xA5');
  // The cast keeps the low eight bits, so an override of 200 is stored as C8, more than the 20
  // bytes of the field can hold.
  record[53] = static_cast<char>(p.name_length >= 0 ? p.name_length : p.name.size());
  std::string field = p.name;
  // Cut or filled to exactly 20 bytes. `replace` puts in the whole string, so another length would
  // shift the fields behind the name and change the record's size.
  field.resize(20, '\0');
  record.replace(54, 20, field);
  record[74] = static_cast<char>(p.visits_today);
  PutLittleEndian(record, 76, static_cast<std::uint32_t>(p.wisdom_points), 4);
  PutLittleEndian(record, 80, static_cast<std::uint32_t>(p.gold_coins), 4);
  // Offset and value of the nine 16-bit fields, which lie without a gap from byte 84 to byte 101.
  // Bytes 102 to 113, like byte 75, keep the filler.
  const std::pair<std::size_t, std::int16_t> shorts[] = {
      {84, p.gems},           {86, p.hit_points_gained},
      {88, p.max_hit_points}, {90, p.strength_points},
      {92, p.defense_points}, {94, p.charm_points},
      {96, p.lays},           {98, p.kids_adopted},
      {100, p.forest_fights}};
  for (auto [at, value] : shorts) PutLittleEndian(record, at, static_cast<std::uint16_t>(value), 2);
  record[114] = static_cast<char>(p.sleeping_at_inn);
  return record;
}

// Records lie end to end with no header between or before them, so record k starts at byte 115 * k
// and an empty list gives an empty file.
std::string Database(const std::vector<Player>& players) {
  std::string bytes;
  for (const Player& p : players) bytes += Record(p);
  return bytes;
}

// Lets the widths in kCases be added up by eye: "RED" and Spaces(19) make the 22 characters of the
// name column.
std::string Spaces(std::size_t n) {
  return std::string(n, ' ');
}

// The whole report file for the data lines of the two reports.
std::string ReportFile(const std::vector<std::string>& lines1,
                       const std::vector<std::string>& lines2) {
  return testing_support::Lines(testing_support::Join(
      {testing_support::kReport1Heading, lines1, testing_support::kReport2Heading, lines2}));
}

// `what` names the case in a failure message. The two lines are at full width, trailing spaces
// included, but without their line ends.
struct Case {
  const char* what;
  Player player;
  std::string line1;
  std::string line2;
};

const std::vector<Case> kCases = {
    {"every column distinct",
     {.name = "RED",
      .visits_today = 2,
      .wisdom_points = 950,
      .gold_coins = 12000,
      .gems = 7,
      .hit_points_gained = 35,
      .max_hit_points = 50,
      .strength_points = 12,
      .defense_points = 9,
      .charm_points = 3,
      .lays = 1,
      .kids_adopted = 4,
      .forest_fights = 14},
     "RED" + Spaces(19) + "950" + Spaces(8) + "50" + Spaces(5) + "12" + Spaces(5) + "9" +
         Spaces(6) + "3" + Spaces(6) + "7" + Spaces(6) + "2" + Spaces(5),
     "RED" + Spaces(19) + "12000" + Spaces(6) + "4" + Spaces(8) + "1" + Spaces(7) + "14" +
         Spaces(7) + "35" + Spaces(7) + Spaces(8)},
    {"a record of zeros",
     {},
     Spaces(22) + "0" + Spaces(10) + "0" + Spaces(6) + "0" + Spaces(6) + "0" + Spaces(6) + "0" +
         Spaces(6) + "0" + Spaces(6) + "0" + Spaces(5),
     Spaces(22) + "0" + Spaces(10) + "0" + Spaces(8) + "0" + Spaces(7) + "0" + Spaces(8) + "0" +
         Spaces(8) + Spaces(8)},
    {"extreme values, the smallest wisdom filling its column",
     {.name = "Lowest",
      .wisdom_points = std::numeric_limits<std::int32_t>::min(),
      .gold_coins = std::numeric_limits<std::int32_t>::max(),
      .hit_points_gained = -1,
      .max_hit_points = 50,
      .strength_points = -32768,
      .defense_points = 32767,
      .lays = 32767,
      .kids_adopted = -32768,
      .forest_fights = -32768},
     "Lowest" + Spaces(16) + "-2147483648" + "50" + Spaces(5) + "-32768 " + "32767  " + "0" +
         Spaces(6) + "0" + Spaces(6) + "0" + Spaces(5),
     "Lowest" + Spaces(16) + "2147483647 " + "-32768   " + "32767   " + "-32768   " + "-1" +
         Spaces(7) + Spaces(8)},
    {"gems -1, visits 255, sleeping 1",
     {.name = "Fen Warden Ilse", .visits_today = 255, .gems = -1, .sleeping_at_inn = 1},
     "Fen Warden Ilse" + Spaces(7) + "0" + Spaces(10) + "0" + Spaces(6) + "0" + Spaces(6) + "0" +
         Spaces(6) + "0" + Spaces(6) + "-1" + Spaces(5) + "255" + Spaces(3),
     "Fen Warden Ilse" + Spaces(7) + "0" + Spaces(10) + "0" + Spaces(8) + "0" + Spaces(7) + "0" +
         Spaces(8) + "0" + Spaces(8) + "Sleeping"},
    {"a name of 20 characters, sleeping 255",
     {.name = "ABCDEFGHIJKLMNOPQRST", .sleeping_at_inn = 255},
     "ABCDEFGHIJKLMNOPQRST  " + std::string("0") + Spaces(10) + "0" + Spaces(6) + "0" + Spaces(6) +
         "0" + Spaces(6) + "0" + Spaces(6) + "0" + Spaces(6) + "0" + Spaces(5),
     "ABCDEFGHIJKLMNOPQRST  " + std::string("0") + Spaces(10) + "0" + Spaces(8) + "0" + Spaces(7) +
         "0" + Spaces(8) + "0" + Spaces(8) + "Sleeping"},
    {"a name with colour codes, written as stored",
     {.name = "`!Marsh `#Witch", .visits_today = 5, .sleeping_at_inn = 0},
     "`!Marsh `#Witch" + Spaces(7) + "0" + Spaces(10) + "0" + Spaces(6) + "0" + Spaces(6) + "0" +
         Spaces(6) + "0" + Spaces(6) + "0" + Spaces(6) + "5" + Spaces(5),
     "`!Marsh `#Witch" + Spaces(7) + "0" + Spaces(10) + "0" + Spaces(8) + "0" + Spaces(7) + "0" +
         Spaces(8) + "0" + Spaces(8) + Spaces(8)},
    {"CR, LF and Ctrl-Z in a name written as ? each, the line kept whole",
     {.name = "Red\r\nDrake\x1a\rEnd\n", .visits_today = 1},
     "Red??Drake??End?" + Spaces(6) + "0" + Spaces(10) + "0" + Spaces(6) + "0" + Spaces(6) + "0" +
         Spaces(6) + "0" + Spaces(6) + "0" + Spaces(6) + "1" + Spaces(5),
     "Red??Drake??End?" + Spaces(6) + "0" + Spaces(10) + "0" + Spaces(8) + "0" + Spaces(7) + "0" +
         Spaces(8) + "0" + Spaces(8) + Spaces(8)},
    {"an LF as the 17th character of a name, past its first 16",
     {.name = "Long Name of Sev\n", .visits_today = 1},
     "Long Name of Sev?" + Spaces(5) + "0" + Spaces(10) + "0" + Spaces(6) + "0" + Spaces(6) + "0" +
         Spaces(6) + "0" + Spaces(6) + "0" + Spaces(6) + "1" + Spaces(5),
     "Long Name of Sev?" + Spaces(5) + "0" + Spaces(10) + "0" + Spaces(8) + "0" + Spaces(7) + "0" +
         Spaces(8) + "0" + Spaces(8) + Spaces(8)},
    {"a tab and other control bytes stay as stored beside a Ctrl-Z",
     {.name = "Tab\there\x01\x1b\x7f Name\x1aX", .visits_today = 1},
     "Tab\there\x01\x1b\x7f Name?X" + Spaces(4) + "0" + Spaces(10) + "0" + Spaces(6) + "0" +
         Spaces(6) + "0" + Spaces(6) + "0" + Spaces(6) + "0" + Spaces(6) + "1" + Spaces(5),
     "Tab\there\x01\x1b\x7f Name?X" + Spaces(4) + "0" + Spaces(10) + "0" + Spaces(8) + "0" +
         Spaces(7) + "0" + Spaces(8) + "0" + Spaces(8) + Spaces(8)},
    {"a length byte above 20 takes the 20 characters of the field",
     {.name = "Twenty Chars Exactly", .name_length = 200, .visits_today = 9},
     "Twenty Chars Exactly  " + std::string("0") + Spaces(10) + "0" + Spaces(6) + "0" + Spaces(6) +
         "0" + Spaces(6) + "0" + Spaces(6) + "0" + Spaces(6) + "9" + Spaces(5),
     "Twenty Chars Exactly  " + std::string("0") + Spaces(10) + "0" + Spaces(8) + "0" + Spaces(7) +
         "0" + Spaces(8) + "0" + Spaces(8) + Spaces(8)},
};

class UsageReportTest : public testing_support::ProgramTest {
 protected:
  UsageReportTest() {
    tree.MakeDir(kModuleDir);
    // The path ends in a backslash; kDosReport and kDosDatabase are this same path with the file
    // name straight after it, and must change together with it.
    IgmPath = "C:\\DOORS\\MIRE\\";
  }

  // Runs the reports; they must return without ending the program.
  void WriteReports() { ASSERT_EQ(Run(WriteUsageReports), std::nullopt); }

  std::vector<std::string> FilesInModuleDir() const { return tree.Names(kModuleDir); }

  // Whether the lock file of a DOS name exists now.
  static bool LockPresent(const char* dos_name) {
    // LockName gives a DOS name, which is mapped into the temporary tree and looked up on disk at
    // the moment of the call. A name that cannot be mapped counts as no lock.
    dos::HostPath lock = dos::ToHostPath(LockName(dos_name).view());
    return lock.error == dos::kOk && fs::exists(lock.path);
  }
};

// Each case gets a database of a single record, so a difference belongs to one case. The report of
// the case before is still on disk, so each run also has to replace it.
TEST_F(UsageReportTest, EachRecordGivesItsTwoLines) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Checks the table itself first: a line typed with the wrong width would otherwise look like a
    // wrong report.
    ASSERT_EQ(c.line1.size(), 74u);
    ASSERT_EQ(c.line2.size(), 76u);
    tree.WriteFile(kDatabase, Record(c.player));
    WriteReports();
    EXPECT_EQ(tree.ReadFile(kReport), ReportFile({c.line1}, {c.line2}));
  }
}

// The column as the report shows it: the text left-aligned, cut or filled with spaces.
std::string Fit(const std::string& text, std::size_t width) {
  std::string fitted = text.substr(0, width);
  fitted.resize(width, ' ');
  return fitted;
}

// Every 16-bit value in every 16-bit column, and 32-bit values on both sides of the 16-bit
// range and of the widths of their columns, read as their decimal text.
TEST_F(UsageReportTest, EveryValueOfEveryNumberColumnIsItsDecimalText) {
  // The smallest value is written as a subtraction because 2147483648 does not fit a 32-bit int
  // and the minus sign is not part of the literal.
  const std::int32_t wide[] = {
      -2147483647 - 1, -1000000000, -999999999, -32769,    -32768,     -1,        0,
      32767,           32768,       99999999,   999999999, 1000000000, 2147483647};
  std::vector<Player> players;
  std::vector<std::string> lines1, lines2;
  for (int i = 0; i < 65536; ++i) {
    // Adding a constant modulo 65536 only rotates the values, so over the 65536 rows each column
    // still takes every 16-bit value once. The step of 7919 keeps the nine columns of a row
    // different, so swapped columns show. In row 0, column 1 holds 7919 and column 8 holds 63352,
    // which as a signed value is -2184.
    auto at = [&](int column) { return static_cast<std::int16_t>((i + 7919 * column) & 0xFFFF); };
    // The first 13 rows take `wide` forwards for wisdom and backwards for gold, so row 0 pairs
    // -2147483648 with 2147483647. After them wisdom runs from -39987 to 25535 and gold from 39987
    // to -25535, each leaving the 16-bit range on one side.
    Player p{.name = "P" + std::to_string(i),
             .visits_today = static_cast<std::uint8_t>(i),
             .wisdom_points = i < 13 ? wide[i] : i - 40000,
             .gold_coins = i < 13 ? wide[12 - i] : 40000 - i,
             .gems = at(0),
             .hit_points_gained = at(1),
             .max_hit_points = at(2),
             .strength_points = at(3),
             .defense_points = at(4),
             .charm_points = at(5),
             .lays = at(6),
             .kids_adopted = at(7),
             .forest_fights = at(8),
             .sleeping_at_inn = static_cast<std::uint8_t>(i % 2)};
    // The 8-bit visits are promoted to int here, so 65 becomes the text 65 and not a letter.
    auto n = [](auto v) { return std::to_string(v); };
    lines1.push_back(Fit(p.name, 22) + Fit(n(p.wisdom_points), 11) + Fit(n(p.max_hit_points), 7) +
                     Fit(n(p.strength_points), 7) + Fit(n(p.defense_points), 7) +
                     Fit(n(p.charm_points), 7) + Fit(n(p.gems), 7) + Fit(n(p.visits_today), 6));
    lines2.push_back(Fit(p.name, 22) + Fit(n(p.gold_coins), 11) + Fit(n(p.kids_adopted), 9) +
                     Fit(n(p.lays), 8) + Fit(n(p.forest_fights), 9) +
                     Fit(n(p.hit_points_gained), 9) + Fit(i % 2 ? "Sleeping" : "", 8));
    // Has to come after both lines are built, since the move may leave the name empty.
    players.push_back(std::move(p));
  }
  tree.WriteFile(kDatabase, Database(players));
  WriteReports();
  // Line by line, so that a difference names its line.
  const std::string got = tree.ReadFile(kReport);
  const std::string want = ReportFile(lines1, lines2);
  // The loop stops at the end of the shorter text, and the size check after it catches lines
  // missing or left over at the end. Comparing whole files at once would print megabytes on a
  // single difference.
  std::size_t at = 0;
  while (at < want.size() && at < got.size()) {
    const std::size_t end = want.find('\n', at);
    ASSERT_EQ(got.substr(at, end + 1 - at), want.substr(at, end + 1 - at));
    at = end + 1;
  }
  EXPECT_EQ(got.size(), want.size());
}

// With several records in one file, a field left over from the record before would show, for
// instance the long name of one player behind the empty name of another.
TEST_F(UsageReportTest, EveryRecordInFileOrderInBothReports) {
  std::vector<Player> players;
  std::vector<std::string> lines1, lines2;
  for (const Case& c : kCases) {
    players.push_back(c.player);
    lines1.push_back(c.line1);
    lines2.push_back(c.line2);
  }
  tree.WriteFile(kDatabase, Database(players));
  WriteReports();
  EXPECT_EQ(tree.ReadFile(kReport), ReportFile(lines1, lines2));
  // The exact listing also proves that neither lock file is left behind.
  EXPECT_EQ(FilesInModuleDir(), (std::vector<std::string>{"MF-USAGE.TXT", "MirePlay.dat"}));
}

// Zero bytes are a whole number of records, so this is a normal run and not the error 100 of a cut
// file.
TEST_F(UsageReportTest, EmptyDatabaseGivesTheHeadingsAlone) {
  tree.WriteFile(kDatabase, "");
  WriteReports();
  EXPECT_EQ(tree.ReadFile(kReport), ReportFile({}, {}));
}

// Two runs over an old report have to leave one fresh copy: appended text, or a tail of the 1200
// old bytes and their Ctrl-Z, would break the exact comparison. The listing shows that the
// lower-case file was reused and no second one made beside it.
TEST_F(UsageReportTest, RunsInARowRewriteAnOldFileUnderItsOwnSpelling) {
  const Case& red = kCases[0];
  tree.WriteFile(kDatabase, Record(red.player));
  std::string old_report;
  for (int i = 0; i < 40; ++i) old_report += "an older, longer report line\r\n";
  tree.WriteFile("DOORS/MIRE/mf-usage.txt", old_report + "\x1a");
  WriteReports();
  WriteReports();
  EXPECT_EQ(tree.ReadFile("DOORS/MIRE/mf-usage.txt"), ReportFile({red.line1}, {red.line2}));
  EXPECT_EQ(FilesInModuleDir(), (std::vector<std::string>{"MirePlay.dat", "mf-usage.txt"}));
}

TEST_F(UsageReportTest, DatabaseNotAWholeNumberOfRecordsEndsWithError100) {
  const std::string two = Record(kCases[0].player) + Record(kCases[1].player);
  // One byte short of a record, one byte over, and a single byte. With 116 the first record is
  // complete and the error comes from the lone byte behind it.
  for (std::size_t size : {std::size_t{114}, std::size_t{116}, std::size_t{1}}) {
    SCOPED_TRACE(size);
    tree.WriteFile(kDatabase, two.substr(0, size));
    EXPECT_EQ(Run(WriteUsageReports), 100);
    const std::vector<std::string>& errors = front_end.errors();
    ASSERT_GE(errors.size(), 2u);
    // The messages pile up over the three rounds, so the last two are taken; the size check above
    // keeps `end() - 2` inside the vector.
    EXPECT_EQ(std::vector<std::string>(errors.end() - 2, errors.end()),
              (std::vector<std::string>{
                  "Runtime error 100 at WriteUsageReports C:\\DOORS\\MIRE\\mireplay.dat.",
                  "MIRECFG.EXE: on this host " + tree.Host(kDatabase) +
                      ": it ended before all the data asked for, or could not be read."}));
    // The run stops at once: both locks stay behind, to be broken later as stale.
    EXPECT_TRUE(LockPresent(kDosReport));
    EXPECT_TRUE(LockPresent(kDosDatabase));
    // Cleared by hand, or the next size would start with both locks held and have to wait for them
    // to go stale.
    fs::remove(dos::ToHostPath(LockName(kDosReport).view()).path);
    fs::remove(dos::ToHostPath(LockName(kDosDatabase).view()).path);
  }
}

// The observer runs at the moment of each open and looks for both lock files on disk then, which a
// look after the run could not tell.
TEST_F(UsageReportTest, BothLocksHeldAtEveryOpenOfEachPass) {
  tree.WriteFile(kDatabase, Database({kCases[0].player, kCases[3].player}));
  std::vector<std::string> opened;
  std::vector<std::string> unguarded;
  dos::SetOpenObserver([&](std::string_view dos_name, const std::string&) {
    opened.emplace_back(dos_name);
    if (!LockPresent(kDosReport) || !LockPresent(kDosDatabase)) unguarded.emplace_back(dos_name);
  });
  WriteReports();
  // Two passes, each opening the report and then the database. The names are the DOS names as the
  // program spells them.
  EXPECT_EQ(opened, (std::vector<std::string>{kDosReport, kDosDatabase, kDosReport, kDosDatabase}));
  EXPECT_EQ(unguarded, std::vector<std::string>{});
  EXPECT_FALSE(LockPresent(kDosReport));
  EXPECT_FALSE(LockPresent(kDosDatabase));
}

TEST_F(UsageReportTest, ReportLockIsTakenBeforeTheDatabaseLock) {
  // A lock of the database left behind by a stopped program: the first pass waits for it to go
  // stale, and while it waits it must already hold the report file's lock.
  tree.WriteFile(kDatabase, Record(kCases[0].player));
  // This is the lock name of mireplay.dat, with X for the last letter. Nothing in the test removes
  // it, so the run has to break it by itself.
  tree.WriteFile("DOORS/MIRE/MIREPLAY.DAX", "");
  bool report_locked_during_wait = false;
  bool database_lock_still_there = false;
  // The second flag proves that the moment chosen falls inside the wait. If the callback came too
  // late, or never ran, that flag would be false and the first one would prove nothing.
  front_end.At(1000, [&] {
    report_locked_during_wait = LockPresent(kDosReport);
    database_lock_still_there = LockPresent(kDosDatabase);
  });
  WriteReports();
  EXPECT_TRUE(database_lock_still_there);
  EXPECT_TRUE(report_locked_during_wait);
  // After breaking the stale lock the run still has to write the complete report and release both
  // locks.
  EXPECT_EQ(tree.ReadFile(kReport), ReportFile({kCases[0].line1}, {kCases[0].line2}));
  EXPECT_FALSE(LockPresent(kDosReport));
  EXPECT_FALSE(LockPresent(kDosDatabase));
}

}  // namespace
