// The usage reports: MirePlay.dat read a block of records at a time, each record's line built
// in place and gathered into large writes.
#include "reports/usage_report.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "config/igm_config.h"
#include "console/text.h"
#include "files/file_locks.h"
#include "platform/dos/dos.h"
#include "platform/pc/console.h"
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

// The database is read this many records at a time, about 1 MiB.
constexpr std::size_t kRecordsPerBlock = (1 << 20) / kPlayerRecordSize;
// The report's bytes are gathered into blocks of this size, each written to the file at once.
constexpr std::size_t kReportBlockSize = 1 << 20;
// The longest line of either report with its CR LF: the heading lines of report 2.
constexpr std::size_t kLongestLine = 77 + 2;
// The byte that ends a DOS text file for every reader.
constexpr char kEndOfFileByte = 26;

// The bytes that would end a report's line, or the file, for a reader.
bool BreaksLine(char c) {
  return c == '\r' || c == '\n' || c == kEndOfFileByte;
}

// True when one of the bytes is below 27, as those that break a line are.
bool HasControlByte(const char* bytes, std::size_t size) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  std::size_t at = 0;
  for (; at + 8 <= size; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + at, 8);
    if (((word - kOnes * (kEndOfFileByte + 1)) & ~word & kHighBits) != 0) return true;
  }
  for (; at < size; ++at) {
    if (static_cast<unsigned char>(bytes[at]) <= kEndOfFileByte) return true;
  }
  return false;
}

// The longest text of a 16-bit number ("-32768").
constexpr std::size_t kShort16Text = 6;

// The text of every 16-bit number followed by spaces, 8 bytes each, by the number's bits: most of
// a line's columns are such numbers, and a table lookup is several times faster than writing
// the digits. Made at the first use (512 KiB, however large the database).
const std::array<std::array<char, 8>, 65536>& Short16Texts() {
  static const auto* const texts = [] {
    auto* table = new std::array<std::array<char, 8>, 65536>;
    for (int n = -32768; n <= 32767; ++n) {
      std::array<char, 8>& text = (*table)[static_cast<std::uint16_t>(n)];
      text.fill(' ');
      std::to_chars(text.data(), text.data() + text.size(), n);
    }
    return table;
  }();
  return *texts;
}

// The data lines are built in place, column by column: each column holds its text left-aligned,
// cut when longer and filled with spaces on the right, and numbers are written in decimal with a
// minus sign when negative, as FitText and NumberText give them. The reports format two lines
// for every record of a database that may hold millions, so the columns are written straight
// where the line goes, and no text is allocated.
class LineBuilder {
 public:
  // The line is laid on spaces first, so a column needs only its text written.
  explicit LineBuilder(char* start) : start_(start), end_(start) {
    std::memset(start_, ' ', kLongestLine);
  }

  void Column(std::string_view text, std::size_t width) {
    std::memcpy(end_, text.data(), std::min(text.size(), width));
    end_ += width;
  }
  // A player's name: as stored, but for the bytes that would end the report's line or the file
  // for a reader (CR, LF and Ctrl-Z), which are written as a "?" each, so that the report stays
  // a text of whole lines, one a player.
  void Name(std::string_view name, std::size_t width) {
    char* const start = end_;
    Column(name, width);
    // Nearly every name holds no control byte at all, which is told eight bytes at a time;
    // only a name that does is gone over byte by byte.
    if (HasControlByte(name.data(), std::min(name.size(), width)))
      std::replace_if(start, end_, BreaksLine, '?');
  }
  // A 16-bit number, of at most 6 characters, in a column of at least 6: its text and the
  // spaces after it are taken whole from a table of every such number.
  void Number(std::int16_t n, std::size_t width) {
    if (width < kShort16Text || end_ + 8 > start_ + kLongestLine) {
      WriteNumber(n, width);
      return;
    }
    std::memcpy(end_, Short16Texts()[static_cast<std::uint16_t>(n)].data(), 8);
    end_ += width;
  }
  void Number(std::int32_t n, std::size_t width) {
    if (n >= -32768 && n <= 32767) {
      Number(static_cast<std::int16_t>(n), width);
      return;
    }
    WriteNumber(n, width);
  }
  char* End() const { return end_; }

 private:
  // The number's digits written out, cut as a text is when wider than the column.
  void WriteNumber(std::int32_t n, std::size_t width) {
    if (std::to_chars(end_, end_ + width, n).ec == std::errc()) {
      end_ += width;
      return;
    }
    // Wider than its column: the number is cut as a text is.
    char digits[16];
    const auto whole = std::to_chars(digits, digits + sizeof digits, n);
    Column(std::string_view(digits, static_cast<std::size_t>(whole.ptr - digits)), width);
  }

  char* start_;
  char* end_;
};

// A record's fields as the report passes read them, its name seen where it lies in the block of
// records read, so that it is copied once, into the line.
struct RecordView {
  std::string_view PlayerName;  // at most 20 characters
  std::uint8_t VisitsToday = 0;
  std::int32_t WisdomPoints = 0;
  std::int32_t GoldCoins = 0;
  std::int16_t Gems = 0;
  std::int16_t HitPointsGained = 0;
  std::int16_t MaxHitPoints = 0;
  std::int16_t StrengthPoints = 0;
  std::int16_t DefensePoints = 0;
  std::int16_t CharmPoints = 0;
  std::int16_t Lays = 0;
  std::int16_t KidsAdopted = 0;
  std::int16_t ForestFights = 0;
  std::uint8_t SleepingAtInn = 0;
};

using BuildLine = void (*)(const RecordView&, LineBuilder&);

void BuildVisitorsLine(const RecordView& record, LineBuilder& line) {
  line.Name(record.PlayerName, 22);
  line.Number(record.WisdomPoints, 11);
  line.Number(record.MaxHitPoints, 7);
  line.Number(record.StrengthPoints, 7);
  line.Number(record.DefensePoints, 7);
  line.Number(record.CharmPoints, 7);
  line.Number(record.Gems, 7);
  line.Number(record.VisitsToday, 6);
}

void BuildVisitorsLine2(const RecordView& record, LineBuilder& line) {
  line.Name(record.PlayerName, 22);
  line.Number(record.GoldCoins, 11);
  line.Number(record.KidsAdopted, 9);
  line.Number(record.Lays, 8);
  line.Number(record.ForestFights, 9);
  line.Number(record.HitPointsGained, 9);
  line.Column(record.SleepingAtInn != 0 ? "Sleeping" : "", 8);
}

// The lines of a report, gathered into one large block that goes to the file with a single
// write whenever it is full, and at the end of the pass.
class ReportBlock {
 public:
  ReportBlock(dos::TextWriter& report, const Text255& name)
      : report_(report), name_(name), bytes_(new char[kReportBlockSize]) {}

  // Room for one more line of at most kLongestLine bytes, with its line end.
  char* LineRoom() {
    if (kReportBlockSize - used_ < kLongestLine) Flush();
    return bytes_.get() + used_;
  }
  // Ends the line that was put at LineRoom() and ends at `end`.
  void EndLine(char* end) {
    end[0] = '\r';
    end[1] = '\n';
    used_ = static_cast<std::size_t>(end + 2 - bytes_.get());
  }
  void AddLine(std::string_view line) {
    char* room = LineRoom();
    std::memcpy(room, line.data(), line.size());
    EndLine(room + line.size());
  }
  // Hands what has been gathered to the file.
  void Flush() {
    if (used_ == 0) return;
    platform::CheckIo(report_.Write(std::string_view(bytes_.get(), used_)), kRoutine, name_);
    used_ = 0;
  }

 private:
  dos::TextWriter& report_;
  const Text255& name_;
  std::unique_ptr<char[]> bytes_;
  std::size_t used_ = 0;
};

// Reads a record field by field from its bytes (little-endian, two's complement) into `record`,
// whose name is seen in the bytes.
void DecodeInto(RecordBytes bytes, RecordView& record) {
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
}

// One pass over the database under both locks: the headings, then a data line per record. The
// database is read a block of records at a time; a short piece at its end stops the program
// after the lines of every whole record before it have gone to the file.
// The line builder is a template argument, so that it is compiled into the loop over the
// records.
template <BuildLine build_line, std::size_t HeadingLines>
void WriteReport(const Text255& report_file, const Text255& database, bool append,
                 const std::array<std::string_view, HeadingLines>& heading) {
  LockFile(report_file);
  LockFile(database);
  dos::TextWriter report;
  platform::CheckIo(append ? report.Append(report_file) : report.Create(report_file), kRoutine,
                    report_file);
  dos::RecordReader players;
  platform::CheckIo(players.Open(database, kPlayerRecordSize), kRoutine, database);

  ReportBlock lines(report, report_file);
  for (std::string_view line : heading) lines.AddLine(line);
  std::vector<std::uint8_t> block(kRecordsPerBlock * kPlayerRecordSize);
  RecordView record;
  while (!players.AtEnd()) {
    std::size_t records = 0;
    const int read_error = players.ReadRecords(block, records);
    for (std::size_t i = 0; i < records; ++i) {
      DecodeInto(RecordBytes(block.data() + i * kPlayerRecordSize, kPlayerRecordSize), record);
      LineBuilder line(lines.LineRoom());
      build_line(record, line);
      lines.EndLine(line.End());
      // The screen is kept up while a large database is gone through.
      platform::console::NoteWork();
    }
    if (read_error != dos::kOk) {
      lines.Flush();
      platform::CheckIo(read_error, kRoutine, database);
    }
  }
  lines.Flush();

  platform::CheckIo(players.Close(), kRoutine, database);
  UnlockFile(database);
  platform::CheckIo(report.Close(), kRoutine, report_file);
  UnlockFile(report_file);
}

}  // namespace

void WriteUsageReports() {
  const Text255 report_file = IgmPath + "MF-Usage.txt";
  const Text255 database = IgmPath + "mireplay.dat";
  WriteReport<BuildVisitorsLine>(report_file, database, false, kReport1Heading);
  WriteReport<BuildVisitorsLine2>(report_file, database, true, kReport2Heading);
}
