#include "reports/usage_report.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "config/igm_config.h"
#include "files/file_locks.h"
#include "platform/dos.h"
#include "platform/run_error.h"

namespace dos = platform::dos;

namespace {

constexpr char kRoutine[] = "WriteUsageReports";

// Where each field lies in a record of the module's player database.
constexpr std::size_t kNameLengthAt = 53;
constexpr std::size_t kNameAt = 54;
constexpr std::size_t kNameCapacity = 20;
constexpr std::size_t kVisitsTodayAt = 74;
constexpr std::size_t kWisdomPointsAt = 76;
constexpr std::size_t kGoldCoinsAt = 80;
constexpr std::size_t kGemsAt = 84;
constexpr std::size_t kHitPointsGainedAt = 86;
constexpr std::size_t kMaxHitPointsAt = 88;
constexpr std::size_t kStrengthPointsAt = 90;
constexpr std::size_t kDefensePointsAt = 92;
constexpr std::size_t kCharmPointsAt = 94;
constexpr std::size_t kLaysAt = 96;
constexpr std::size_t kKidsAdoptedAt = 98;
constexpr std::size_t kForestFightsAt = 100;
constexpr std::size_t kSleepingAtInnAt = 114;

using RecordBytes = std::span<const std::uint8_t, kPlayerRecordSize>;

std::int16_t Signed16At(RecordBytes bytes, std::size_t at) {
  const auto u = static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
  return static_cast<std::int16_t>(u);
}

std::int32_t Signed32At(RecordBytes bytes, std::size_t at) {
  std::uint32_t u = 0;
  for (std::size_t i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
  return static_cast<std::int32_t>(u);
}

const std::array<std::string_view, 5> kReport1Heading = {
    "          Mirefen IGM:   Visitors Info Report:    ",
    "===========================================================================",
    "                      Wisdom     Max    Str.   Def.   Charm         Visits ",
    "LORD Name             Points     HPs.   Pts.   Pts.   Pts.   Gems   Today  ",
    "===========================================================================",
};

// Report 2 starts after two one-space lines that part it from report 1.
const std::array<std::string_view, 7> kReport2Heading = {
    " ",
    " ",
    "           MIREFEN IGM:   Visitors Info Report #2:    ",
    "=============================================================================",
    "                      Gold       Kids             Forest   HPs      Lair Inn ",
    "LORD Name             Coins      Adopted  Lays    Fights   Gained   Status   ",
    "=============================================================================",
};

// The data lines are built in place, column by column: each column holds its text left-aligned,
// cut when longer and filled with spaces on the right, and numbers are written in decimal with a
// minus sign when negative, as FitText and NumberText give them. The reports format two lines
// for every record of a database that may hold millions, so no text is allocated per column.
class LineBuilder {
 public:
  void Column(std::string_view text, std::size_t width) {
    const std::size_t kept = std::min(text.size(), width);
    std::memcpy(end_, text.data(), kept);
    std::memset(end_ + kept, ' ', width - kept);
    end_ += width;
  }
  void Number(std::int32_t n, std::size_t width) {
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, n);
    Column(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)), width);
  }
  std::string_view Line() const {
    return std::string_view(line_, static_cast<std::size_t>(end_ - line_));
  }

 private:
  char line_[80];  // the longest data line has 76 characters
  char* end_ = line_;
};

std::string_view BuildVisitorsLine(const PlayerRecord& record, LineBuilder& line) {
  line.Column(record.PlayerName, 22);
  line.Number(record.WisdomPoints, 11);
  line.Number(record.MaxHitPoints, 7);
  line.Number(record.StrengthPoints, 7);
  line.Number(record.DefensePoints, 7);
  line.Number(record.CharmPoints, 7);
  line.Number(record.Gems, 7);
  line.Number(record.VisitsToday, 6);
  return line.Line();
}

std::string_view BuildVisitorsLine2(const PlayerRecord& record, LineBuilder& line) {
  line.Column(record.PlayerName, 22);
  line.Number(record.GoldCoins, 11);
  line.Number(record.KidsAdopted, 9);
  line.Number(record.Lays, 8);
  line.Number(record.ForestFights, 9);
  line.Number(record.HitPointsGained, 9);
  line.Column(record.SleepingAtInn != 0 ? "Sleeping" : "", 8);
  return line.Line();
}

// One pass over the database under both locks: the headings, then a data line per record.
template <std::size_t HeadingLines>
void WriteReport(const Text255& report_file, const Text255& database, bool append,
                 const std::array<std::string_view, HeadingLines>& heading,
                 std::string_view (*build_line)(const PlayerRecord&, LineBuilder&)) {
  LockFile(report_file);
  LockFile(database);
  dos::TextWriter report;
  platform::CheckIo(append ? report.Append(report_file) : report.Create(report_file), kRoutine,
                    report_file);
  dos::RecordReader players;
  platform::CheckIo(players.Open(database, kPlayerRecordSize), kRoutine, database);

  for (std::string_view line : heading)
    platform::CheckIo(report.WriteLine(line), kRoutine, report_file);
  std::array<std::uint8_t, kPlayerRecordSize> bytes;
  while (!players.AtEnd()) {
    platform::CheckIo(players.Read(bytes), kRoutine, database);
    LineBuilder line;
    platform::CheckIo(report.WriteLine(build_line(DecodePlayerRecord(bytes), line)), kRoutine,
                      report_file);
  }

  platform::CheckIo(players.Close(), kRoutine, database);
  UnlockFile(database);
  platform::CheckIo(report.Close(), kRoutine, report_file);
  UnlockFile(report_file);
}

}  // namespace

PlayerRecord DecodePlayerRecord(std::span<const std::uint8_t, kPlayerRecordSize> bytes) {
  PlayerRecord record;
  // The field holds 20 characters; a larger length byte cannot be right, so at most 20 are taken.
  std::size_t length = bytes[kNameLengthAt];
  if (length > kNameCapacity) length = kNameCapacity;
  record.PlayerName =
      std::string_view(reinterpret_cast<const char*>(bytes.data() + kNameAt), length);
  record.VisitsToday = bytes[kVisitsTodayAt];
  record.WisdomPoints = Signed32At(bytes, kWisdomPointsAt);
  record.GoldCoins = Signed32At(bytes, kGoldCoinsAt);
  record.Gems = Signed16At(bytes, kGemsAt);
  record.HitPointsGained = Signed16At(bytes, kHitPointsGainedAt);
  record.MaxHitPoints = Signed16At(bytes, kMaxHitPointsAt);
  record.StrengthPoints = Signed16At(bytes, kStrengthPointsAt);
  record.DefensePoints = Signed16At(bytes, kDefensePointsAt);
  record.CharmPoints = Signed16At(bytes, kCharmPointsAt);
  record.Lays = Signed16At(bytes, kLaysAt);
  record.KidsAdopted = Signed16At(bytes, kKidsAdoptedAt);
  record.ForestFights = Signed16At(bytes, kForestFightsAt);
  record.SleepingAtInn = bytes[kSleepingAtInnAt];
  return record;
}

Text255 VisitorsLine(const PlayerRecord& record) {
  LineBuilder line;
  return Text255(BuildVisitorsLine(record, line));
}

Text255 VisitorsLine2(const PlayerRecord& record) {
  LineBuilder line;
  return Text255(BuildVisitorsLine2(record, line));
}

void WriteUsageReports() {
  const Text255 report_file = IgmPath + "MF-Usage.txt";
  const Text255 database = IgmPath + "mireplay.dat";
  WriteReport(report_file, database, false, kReport1Heading, BuildVisitorsLine);
  WriteReport(report_file, database, true, kReport2Heading, BuildVisitorsLine2);
}
