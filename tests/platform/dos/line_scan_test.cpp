// A text file scanned as bits, held against the rules followed byte by byte: every line's end
// where it lies in the file, which lines are marked (empty, or the mark first) and sized, and
// the text of every line no longer than the scan reaches, in random files whose line ends, bytes
// 26 and lines of the sizes asked for fall anywhere, also over the edges of the reader's blocks
// and buffers; and the head of every line, however long, also one begun buffers before it
// ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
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
  std::string head;  // its first characters, as many as the longest scanned line's length
  bool operator==(const Line&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Line& line) {
  return out << "{end " << line.end << (line.marked ? ", marked" : "")
             << (line.sized ? ", sized" : "") << ", \"" << line.text.substr(0, 40) << "\" ("
             << line.text.size() << "), head \"" << line.head.substr(0, 40) << "\" ("
             << line.head.size() << ")}";
}

Line LineOf(std::size_t end, const std::string& text) {
  const bool sized =
      std::find(std::begin(kLengths), std::end(kLengths), text.size()) != std::end(kLengths);
  return {end, text.empty() || text.front() == kMark, sized,
          text.size() <= dos::TextReader::kLongestScannedLine ? text : "",
          text.substr(0, dos::TextReader::kLongestScannedLine)};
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
                  (blocks[b].sized & one) != 0, "", ""};
        line.text = std::string(reader.ScannedLine(b, bit));
        line.head = std::string(reader.ScannedLineHead(b, bit));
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

// A line's bytes that differ from place to place, so that a head taken from the wrong place
// shows: none ends a line or is the mark.
std::string Patterned(std::size_t length, std::size_t seed) {
  std::string text(length, ' ');
  for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>('A' + (i * 7 + seed) % 53);
  return text;
}

// The head of a line over one, two, three and four buffers, begun right at the file's start or
// a buffer's edge, just before one or far before it, and ended by each kind of line end, by a
// byte 26 or by the file's end; and the lines after it.
TEST_F(LineScanTest, TheHeadOfALongLineIsKeptOverTheBuffersItSpans) {
  constexpr std::size_t kLongest = dos::TextReader::kLongestScannedLine;
  const std::size_t lengths[] = {kLongest - 1, kLongest,        kLongest + 1,
                                 5000,         kBuffer - 1,     kBuffer,
                                 kBuffer + 1,  2 * kBuffer + 7, 3 * kBuffer - 3};
  // Where the line begins: at the file's start, or this many bytes before the first buffer's end.
  const std::optional<std::size_t> starts[] = {std::nullopt, 0,   1, kLongest - 1, kLongest,
                                               kLongest + 1, 2000};
  const char* const ends[] = {"\r\n", "\r", "\n", "\x1a", ""};
  std::size_t seed = 0;
  for (const std::size_t length : lengths) {
    for (const std::optional<std::size_t> before : starts) {
      for (const char* end : ends) {
        std::string bytes;
        if (before) {
          bytes = "first\r\n";
          bytes += PadTo(bytes, kBuffer, *before + 2) + "\r\n";
        }
        const std::size_t begins = bytes.size();
        bytes += Patterned(length, ++seed) + end;
        if (*end != '\0') bytes += "next\r\n" + Patterned(70, seed) + "\r\n";
        SCOPED_TRACE("a line of " + std::to_string(length) + " bytes from byte " +
                     std::to_string(begins) + ", ended by " + testing::PrintToString(end));
        const std::vector<Line> lines = ScanOf(bytes);
        ASSERT_EQ(lines, FollowRules(bytes));
        // The long line itself, whichever it is.
        const auto line = std::find_if(lines.begin(), lines.end(),
                                       [&](const Line& one) { return one.end == begins + length; });
        ASSERT_NE(line, lines.end());
        EXPECT_EQ(line->head, bytes.substr(begins, std::min(length, kLongest)));
      }
    }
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

// Files of many buffers, past the first megabyte from which a thread reads the next buffers
// ahead of the scan: the lines are those of the rules over the whole file, up to a byte 26 near
// its end.
TEST_F(LineScanTest, FilesOfManyBuffersGiveTheLinesOfTheRules) {
  std::mt19937 random(2612);
  for (int file = 0; file < 3; ++file) {
    std::string bytes;
    while (bytes.size() < 24 * kBuffer) bytes += RandomFile(random);
    std::erase(bytes, '\x1a');
    if (file == 1) bytes.insert(bytes.size() - kBuffer / 2, "\x1a");
    ASSERT_EQ(ScanOf(bytes), FollowRules(bytes))
        << "file " << file << " of " << bytes.size() << " bytes";
  }
}

}  // namespace
