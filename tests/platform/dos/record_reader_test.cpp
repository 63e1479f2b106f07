// Fixed-size records read from real files, one at a time and in blocks: whole records, and a
// short piece at the end that is an error, never the end.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dos_test_support.h"
#include "platform/dos/dos.h"

namespace {

namespace dos = platform::dos;
using RecordReaderTest = dos_testing::DosFilesTest;

TEST_F(RecordReaderTest, RecordsAreReadWholeAndAShortTailIsAnError) {
  std::string bytes;
  // The values repeat every 251 bytes, not every 115, so the records begin with 0, 115 and 230,
  // and one read from the wrong offset does not compare equal.
  for (int i = 0; i < 2 * 115 + 10; ++i) bytes.push_back(static_cast<char>(i % 251));
  struct Case {
    std::size_t size;
    int whole_records;
    bool short_tail;
  };
  // 240 bytes are two records and 10 bytes over; 50 bytes are less than one record, so the first
  // read already fails.
  const Case cases[] = {
      {0, 0, false}, {115, 1, false}, {230, 2, false}, {240, 2, true}, {50, 0, true}};
  for (const Case& c : cases) {
    // Written in mixed case and opened in upper case, so the open also depends on a lookup that
    // ignores case.
    tree.WriteFile("mire/MirePlay.dat", bytes.substr(0, c.size));
    dos::RecordReader reader;
    ASSERT_EQ(reader.Open("C:\\MIRE\\MIREPLAY.DAT", 115), dos::kOk);
    std::array<std::uint8_t, 115> record{};
    for (int r = 0; r < c.whole_records; ++r) {
      ASSERT_FALSE(reader.AtEnd()) << c.size;
      ASSERT_EQ(reader.Read(record), dos::kOk) << c.size;
      EXPECT_EQ(std::string(record.begin(), record.end()), bytes.substr(r * 115, 115));
    }
    // A short tail still counts as something to read: the end is reported only after the read that
    // fails on it.
    EXPECT_EQ(reader.AtEnd(), !c.short_tail) << c.size;
    if (c.short_tail) {
      EXPECT_EQ(reader.Read(record), dos::kReadPastEnd) << c.size;
      EXPECT_TRUE(reader.AtEnd());
    }
    EXPECT_EQ(reader.Close(), dos::kOk);
  }
}

TEST_F(RecordReaderTest, BlocksOfRecordsAreReadWholeAndAShortTailIsAnError) {
  constexpr std::size_t kRecord = 115;
  std::string bytes;
  for (std::size_t i = 0; i < 5 * kRecord + 10; ++i) bytes.push_back(static_cast<char>(i % 251));
  struct Read {
    std::size_t records;
    // One call can give both whole records and an error, so the two are compared together.
    int error;
    bool operator==(const Read&) const = default;
  };
  struct Case {
    std::size_t size;
    std::size_t block;  // bytes
    std::vector<Read> reads;
  };
  // With 585 bytes in blocks of 230, two reads take 460 bytes; the 125 left give one record and
  // the error in the same call. A block of 114 bytes holds no record, so it fails even on a whole
  // one.
  const Case cases[] = {
      {0, 2 * kRecord, {}},
      {4 * kRecord, 2 * kRecord, {{2, dos::kOk}, {2, dos::kOk}}},
      // A block that is not a whole number of records takes the whole ones it holds.
      {5 * kRecord, 2 * kRecord + 50, {{2, dos::kOk}, {2, dos::kOk}, {1, dos::kOk}}},
      {5 * kRecord + 10, 2 * kRecord, {{2, dos::kOk}, {2, dos::kOk}, {1, dos::kReadPastEnd}}},
      {5 * kRecord + 10, 8 * kRecord, {{5, dos::kReadPastEnd}}},
      {10, 2 * kRecord, {{0, dos::kReadPastEnd}}},
      {kRecord, kRecord - 1, {{0, dos::kReadPastEnd}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes in blocks of " << c.block);
    tree.WriteFile("mire/MirePlay.dat", bytes.substr(0, c.size));
    dos::RecordReader reader;
    ASSERT_EQ(reader.Open("C:\\MIRE\\MIREPLAY.DAT", kRecord), dos::kOk);
    std::vector<std::uint8_t> block(c.block);
    std::vector<Read> reads;
    std::string records_read;
    // The bound ends the loop if the reader never reaches its end; the longest case takes three
    // reads.
    while (!reader.AtEnd() && reads.size() < 10) {
      Read read{};
      read.error = reader.ReadRecords(block, read.records);
      // Appended before the error is looked at, so that records that came with it are compared
      // too.
      records_read.append(block.begin(), block.begin() + read.records * kRecord);
      reads.push_back(read);
      if (read.error != dos::kOk) break;
    }
    EXPECT_EQ(reads, c.reads);
    std::size_t records = 0;
    for (const Read& read : c.reads) records += read.records;
    EXPECT_EQ(records_read, bytes.substr(0, records * kRecord));
    EXPECT_EQ(reader.Close(), dos::kOk);
  }
}

}  // namespace
