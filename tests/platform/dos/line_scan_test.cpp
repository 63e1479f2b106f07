// A text file scanned as bits, held against the rules followed byte by byte: every line's end
// where it lies in the file, which lines are marked (empty, or the mark first) and sized, and
// the text of every line no longer than the scan reaches, in random files whose line ends, bytes
// 26 and lines of the sizes asked for fall anywhere, also over the edges of the reader's blocks
// and buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "support/temp_tree.h"

namespace {

namespace dos = platform::dos;

constexpr std::size_t kBuffer = 1 << 16;
constexpr char kMark = ';';
constexpr std::size_t kLengths[] = {1, 5, 63, 64, 65, 200, dos::TextReader::kLongestScannedLine};

struct Line {
  std::size_t end = 0;  // where it ends in the file
  bool marked = false;
  bool sized = false;
  std::string text;  // of a line of at most the longest scanned line's length, empty past it
  bool operator==(const Line&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Line& line) {
  return out << "{end " << line.end << (line.marked ? ", marked" : "")
             << (line.sized ? ", sized" : "") << ", \"" << line.text << "\"}";
}

Line LineOf(std::size_t end, const std::string& text) {
  const bool sized =
      std::find(std::begin(kLengths), std::end(kLengths), text.size()) != std::end(kLengths);
  return {end, text.empty() || text.front() == kMark, sized,
          text.size() <= dos::TextReader::kLongestScannedLine ? text : ""};
}

// The lines as the rules give them, a byte at a time: a line ends at CR (an LF right after it
// goes with it) or at a lone LF, byte 26 ends the file, a last line without a line end ends at
// the file's end.
std::vector<Line> FollowRules(const std::string& bytes) {
  std::vector<Line> lines;
  const std::size_t end = std::min(bytes.find('\x1a'), bytes.size());
  std::size_t at = 0;
  while (at < end) {
    const std::size_t stop = std::min(bytes.find_first_of("\r\n", at), end);
    lines.push_back(LineOf(stop, bytes.substr(at, stop - at)));
    at = stop + 1;
    if (stop < end && bytes[stop] == '\r' && at < end && bytes[at] == '\n') ++at;
  }
  return lines;
}

std::vector<Line> Scan(dos::TextReader& reader, std::size_t size) {
  std::vector<Line> lines;
  // Every buffer but the last is whole; a last line without a line end may end in a block of
  // its own, at the file's end.
  for (std::size_t buffer = 0;; ++buffer) {
    const std::span<const dos::LineBits> blocks = reader.ScanLines(kMark, kLengths);
    if (blocks.empty()) break;
    const std::size_t base = std::min(buffer * kBuffer, size);
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      EXPECT_EQ(blocks[b].marked & ~blocks[b].ends, 0u);
      EXPECT_EQ(blocks[b].sized & ~blocks[b].ends, 0u);
      for (std::uint64_t ends = blocks[b].ends; ends != 0; ends &= ends - 1) {
        const int bit = __builtin_ctzll(ends);
        const std::uint64_t one = std::uint64_t{1} << bit;
        Line line{base + 64 * b + static_cast<std::size_t>(bit), (blocks[b].marked & one) != 0,
                  (blocks[b].sized & one) != 0, ""};
        line.text = std::string(reader.ScannedLine(b, bit));
        lines.push_back(line);
      }
    }
  }
  return lines;
}

// Bytes that bring a text up to `before` bytes short of the next multiple of `edge`.
std::string PadTo(const std::string& text, std::size_t edge, std::size_t before) {
  const std::size_t at = (text.size() + before) % edge;
  return std::string(at == 0 ? 0 : edge - at, 'p');
}

std::string RandomFile(std::mt19937& random) {
  const std::vector<std::string> pieces = {"\r", "\n", "\r\n", ";", "a", "bcd", "\r\n;"};
  std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
  std::uniform_int_distribution<int> per_mille(0, 999);
  std::uniform_int_distribution<std::size_t> count(0, 300);
  std::uniform_int_distribution<std::size_t> length(0, std::size(kLengths) - 1);
  std::uniform_int_distribution<std::size_t> short_of(0, 70);
  std::string file;
  for (std::size_t n = count(random); n > 0; --n) {
    const int roll = per_mille(random);
    if (roll < 3) {
      file += '\x1a';
    } else if (roll < 8) {
      file += std::string(70'000, 'L');
    } else if (roll < 16) {
      file += PadTo(file, kBuffer, short_of(random));
    } else if (roll < 60) {
      file += PadTo(file, 64, short_of(random) % 8);
    } else if (roll < 200) {
      // A line of a length asked for, or one character off it.
      const std::size_t size = kLengths[length(random)] + short_of(random) % 3 - 1;
      file += "\r\n" + std::string(size, 's') + "\r";
    } else {
      file += pieces[piece(random)];
    }
  }
  return file;
}

class LineScanTest : public ::testing::Test {
 protected:
  std::vector<Line> ScanOf(const std::string& bytes) {
    tree.WriteFile("TEXT.TXT", bytes);
    dos::TextReader reader;
    EXPECT_EQ(reader.Open("C:\\TEXT.TXT"), dos::kOk);
    std::vector<Line> lines = Scan(reader, bytes.size());
    EXPECT_EQ(reader.error(), dos::kOk);
    EXPECT_EQ(reader.Close(), dos::kOk);
    return lines;
  }

  testing_support::TempTree tree;
};

TEST_F(LineScanTest, NamedFilesGiveTheLinesOfTheRules) {
  const std::string cases[] = {
      "",
      "abcde",
      "\r\n\r\n;\n\r\r",
      "abcde\r\x1a\nx\r\n",
      "\x1a"
      "abcde\r\n",
      std::string(kBuffer - 1, 'a') + "\r\nabcde",
      std::string(kBuffer - 3, 'a') + "\r\nabcde",
      std::string(kBuffer - 1020, ';') + "\r\n" + std::string(1024, 'b'),
      std::string(2 * kBuffer + 5, 'L') + "\r\nabcde\r\n",
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(testing::PrintToString(bytes.substr(0, 40)) + " of " +
                 std::to_string(bytes.size()) + " bytes");
    EXPECT_EQ(ScanOf(bytes), FollowRules(bytes));
  }
}

TEST_F(LineScanTest, RandomFilesGiveTheLinesOfTheRules) {
  std::mt19937 random(7351);
  for (int file = 0; file < 200; ++file) {
    const std::string bytes = RandomFile(random);
    ASSERT_EQ(ScanOf(bytes), FollowRules(bytes))
        << "file " << file << " of " << bytes.size() << " bytes";
  }
}

}  // namespace
