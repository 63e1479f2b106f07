#include "reports/usage_report.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/igm_config.h"
#include "console/text_utils.h"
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

void AppendColumn(std::string& line, const Text255& text, std::uint8_t width) {
  line.append(FitText(text, width, ' ').view());
}

void AppendNumber(std::string& line, std::int32_t n, std::uint8_t width) {
  AppendColumn(line, NumberText(n), width);
}

// One pass over the database under both locks: the headings, then a data line per record.
template <std::size_t HeadingLines>
void WriteReport(const Text255& report_file, const Text255& database, bool append,
                 const std::array<std::string_view, HeadingLines>& heading,
                 Text255 (*data_line)(const PlayerRecord&)) {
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
    platform::CheckIo(report.WriteLine(data_line(DecodePlayerRecord(bytes)).view()), kRoutine,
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
  std::string line;
  line.reserve(74);
  AppendColumn(line, record.PlayerName, 22);
  AppendNumber(line, record.WisdomPoints, 11);
  AppendNumber(line, record.MaxHitPoints, 7);
  AppendNumber(line, record.StrengthPoints, 7);
  AppendNumber(line, record.DefensePoints, 7);
  AppendNumber(line, record.CharmPoints, 7);
  AppendNumber(line, record.Gems, 7);
  AppendNumber(line, record.VisitsToday, 6);
  return Text255(line);
}

Text255 VisitorsLine2(const PlayerRecord& record) {
  std::string line;
  line.reserve(76);
  AppendColumn(line, record.PlayerName, 22);
  AppendNumber(line, record.GoldCoins, 11);
  AppendNumber(line, record.KidsAdopted, 9);
  AppendNumber(line, record.Lays, 8);
  AppendNumber(line, record.ForestFights, 9);
  AppendNumber(line, record.HitPointsGained, 9);
  AppendColumn(line, record.SleepingAtInn != 0 ? "Sleeping" : "", 8);
  return Text255(line);
}

void WriteUsageReports() {
  const Text255 report_file = IgmPath + "MF-Usage.txt";
  const Text255 database = IgmPath + "mireplay.dat";
  WriteReport(report_file, database, false, kReport1Heading, VisitorsLine);
  WriteReport(report_file, database, true, kReport2Heading, VisitorsLine2);
}
