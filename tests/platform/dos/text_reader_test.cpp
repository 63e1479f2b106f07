// Text lines read from real files: line ends at CR, CR LF or a lone LF, byte 26 as the end of
// the file, lines cut to a length or read in pieces, one at a time or many at once; and in files
// larger than the reader's buffer, line ends, bytes 26 and cut lines that fall on a buffer's edge
// read as anywhere else, the reader set against the rules followed byte by byte over the whole
// file; a read that fails part-way is an error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "support/host_commands.h"
#include "support/temp_tree.h"

namespace {

namespace dos = platform::dos;

class TextReaderTest : public ::testing::Test {
 protected:
  testing_support::TempTree tree;
};

// What a reader of the rules yields, one byte at a time: a line ends at CR (an LF right after it
// goes with it) or a lone LF; byte 26 ends the file.
struct Expected {
  std::vector<std::string> lines;  // whole lines, however long
};

Expected FollowRules(const std::string& bytes) {
  Expected out;
  std::size_t at = 0;
  const std::size_t end = std::min(bytes.find('\x1a'), bytes.size());
  while (at < end) {
    std::string line;
    while (at < end && bytes[at] != '\r' && bytes[at] != '\n') line.push_back(bytes[at++]);
    if (at < end && bytes[at] == '\r') {
      ++at;
      if (at < end && bytes[at] == '\n') ++at;
    } else if (at < end) {
      ++at;
    }
    out.lines.push_back(line);
  }
  return out;
}

// Files whose line ends and bytes 26 lie on and around the edges of 64 KiB buffers.
std::vector<std::string> Files() {
  std::vector<std::string> files;
  constexpr std::size_t kEdge = 1 << 16;
  for (std::size_t before : {kEdge - 2, kEdge - 1, kEdge, kEdge + 1, 2 * kEdge - 1}) {
    for (const char* tail :
         {"\r\nnext\r\n", "\r", "\rnext", "\n\n", "\x1a\r\nhidden", "\r\x1a", "x\r\n", ""}) {
      files.push_back(std::string(before, 'a') + tail);
      // The same, after lines of many lengths.
      std::string lines;
      for (std::size_t n = 0; lines.size() < before; ++n)
        lines += std::string(n % 300, static_cast<char>('A' + n % 26)) + (n % 3 ? "\r\n" : "\n");
      lines.resize(before);
      files.push_back(lines + tail);
    }
  }
  // Random bytes with many line ends and a few tabs, controls and high bytes; no byte 26.
  std::mt19937 random(2024);
  for (int n = 0; n < 2; ++n) {
    std::string bytes;
    for (std::size_t i = 0; i < 3 * kEdge + 77; ++i) {
      const unsigned r = random() % 64;
      bytes.push_back(r == 0   ? '\r'
                      : r == 1 ? '\n'
                      : r == 2 ? '\t'
                      : r == 3 ? '\xe9'
                               : 'a' + r % 26);
    }
    files.push_back(bytes);
  }
  return files;
}

// Files past the first megabyte, from which a thread reads the buffers ahead of the reader:
// line ends and bytes 26 at the edge of the last buffer the reader reads itself and of the first
// two the thread reads, within lines of many lengths and one line longer than a buffer.
std::vector<std::string> LargeFiles() {
  constexpr std::size_t kEdge = 1 << 16;
  std::string lines;
  for (std::size_t n = 0; lines.size() < 20 * kEdge; ++n) {
    lines += std::string(n % 300, static_cast<char>('A' + n % 26)) + (n % 3 ? "\r\n" : "\n");
    if (n == 1000) lines += std::string(kEdge + 7, 'L') + "\r";
  }
  std::vector<std::string> files;
  for (std::size_t before : {16 * kEdge - 1, 17 * kEdge, 18 * kEdge - 1}) {
    for (const char* tail : {"\r\nnext\r\n", "\rnext", "\x1a\r\nhidden"}) {
      std::string bytes = lines.substr(0, before) + tail;
      if (std::string(tail) != "\x1a\r\nhidden") bytes += lines.substr(before);
      files.push_back(bytes);
    }
  }
  return files;
}

// Every line of the file through ReadLines, `batch` at a time: cut to max_length, or in pieces
// of max_length put together again. Each line is copied out before the next call.
std::vector<std::string> LinesInBatches(const std::string& name, std::size_t max_length,
                                        bool in_pieces, std::size_t batch) {
  dos::TextReader reader;
  EXPECT_EQ(reader.Open(name), dos::kOk);
  std::vector<std::string> lines;
  std::vector<dos::TextLine> views(batch);
  std::string line;
  bool within = false;
  for (std::size_t got; (got = reader.ReadLines(views, max_length, in_pieces)) > 0;) {
    for (std::size_t i = 0; i < got; ++i) {
      EXPECT_LE(views[i].text.size(), max_length);
      // Only the last piece of a line may be short.
      if (!views[i].ended) {
        EXPECT_EQ(views[i].text.size(), max_length);
      }
      if (!in_pieces) {
        EXPECT_TRUE(views[i].ended);
      }
      line.append(views[i].text);
      within = !views[i].ended;
      if (!within) {
        lines.push_back(line);
        line.clear();
      }
    }
  }
  EXPECT_FALSE(within) << "a line begun in pieces was never ended";
  EXPECT_EQ(reader.error(), dos::kOk);
  // After the end, there are no more lines, and no error.
  EXPECT_EQ(reader.ReadLines(views, max_length, in_pieces), 0u);
  EXPECT_EQ(reader.error(), dos::kOk);
  EXPECT_EQ(reader.Close(), dos::kOk);
  return lines;
}

std::vector<std::string> CutTo(std::vector<std::string> lines, std::size_t max_length) {
  for (std::string& line : lines) line.resize(std::min(line.size(), max_length));
  return lines;
}

TEST(TextReaderBuffers, LinesCutInPiecesAndInBatchesAgreeWithTheRulesAcrossBufferEdges) {
  testing_support::TempTree tree;
  int file_number = 0;
  for (const std::string& bytes : Files()) {
    SCOPED_TRACE("file " + std::to_string(file_number++) + " of " + std::to_string(bytes.size()) +
                 " bytes");
    tree.WriteFile("T.TXT", bytes);
    const Expected expected = FollowRules(bytes);

    // Whole lines (cut only past any length here), lines cut to 255 and to 1024 characters.
    for (std::size_t max : {std::string::npos, std::size_t{255}, std::size_t{1024}}) {
      dos::TextReader reader;
      ASSERT_EQ(reader.Open("T.TXT"), dos::kOk);
      std::vector<std::string> lines;
      std::string reused;
      for (bool into = false; !reader.AtEnd(); into = !into) {
        if (into) {
          reader.ReadLine(reused, max);
          lines.push_back(reused);
        } else {
          lines.push_back(reader.ReadLine(max));
        }
        ASSERT_EQ(reader.error(), dos::kOk);
      }
      ASSERT_EQ(lines.size(), expected.lines.size()) << "cut to " << max;
      for (std::size_t i = 0; i < lines.size(); ++i)
        ASSERT_EQ(lines[i], expected.lines[i].substr(0, max)) << "line " << i << ", cut to " << max;
      // After the end, every line is empty.
      EXPECT_EQ(reader.ReadLine(max), "");
      EXPECT_EQ(reader.Close(), dos::kOk);
    }

    // Lines in batches of a few sizes, cut and in pieces.
    for (std::size_t batch : {std::size_t{1}, std::size_t{3}, std::size_t{256}}) {
      for (std::size_t max : {std::size_t{7}, std::size_t{255}, std::size_t{1024}}) {
        SCOPED_TRACE(testing::Message() << "batches of " << batch << ", length " << max);
        ASSERT_EQ(LinesInBatches("T.TXT", max, false, batch), CutTo(expected.lines, max));
        ASSERT_EQ(LinesInBatches("T.TXT", max, true, batch), expected.lines);
      }
    }

    // Pieces of a few sizes, put together again into whole lines.
    for (std::size_t piece_size : {std::size_t{7}, std::size_t{1024}}) {
      dos::TextReader reader;
      ASSERT_EQ(reader.Open("T.TXT"), dos::kOk);
      std::vector<std::string> lines;
      std::string piece;
      while (!reader.AtEnd()) {
        std::string line;
        for (bool ended = false; !ended;) {
          ended = reader.ReadLinePiece(piece, piece_size);
          ASSERT_LE(piece.size(), piece_size);
          // Only the last piece of a line may be short.
          if (!ended) {
            ASSERT_EQ(piece.size(), piece_size);
          }
          line += piece;
        }
        lines.push_back(line);
      }
      ASSERT_EQ(lines, expected.lines) << "pieces of " << piece_size;
    }
  }
}

TEST(TextReaderBuffers, LinesOfFilesReadAheadAgreeWithTheRules) {
  testing_support::TempTree tree;
  int file_number = 0;
  for (const std::string& bytes : LargeFiles()) {
    SCOPED_TRACE("file " + std::to_string(file_number++) + " of " + std::to_string(bytes.size()) +
                 " bytes");
    tree.WriteFile("T.TXT", bytes);
    const Expected expected = FollowRules(bytes);
    dos::TextReader reader;
    ASSERT_EQ(reader.Open("T.TXT"), dos::kOk);
    std::vector<std::string> lines;
    while (!reader.AtEnd()) lines.push_back(reader.ReadLine(std::string::npos));
    EXPECT_EQ(reader.error(), dos::kOk);
    ASSERT_EQ(lines, expected.lines);
    ASSERT_EQ(LinesInBatches("T.TXT", 1024, false, 256), CutTo(expected.lines, 1024));
    ASSERT_EQ(LinesInBatches("T.TXT", 1024, true, 256), expected.lines);
  }
}

// Lines of the lengths that meet a 64 KiB buffer's edge, and line ends split across it, read
// the same in batches, cut and in pieces, as line by line.
TEST_F(TextReaderTest, LinesInBatchesAtEveryBufferEdgeAreTheLinesReadOneByOne) {
  constexpr std::size_t kBuffer = 1 << 16;
  const auto line_of = [](std::size_t length) { return std::string(length, 'q'); };
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"an empty line", "\r\n"},
      {"a line of 1", "x\r\n"},
      {"a line of buffer - 1", line_of(kBuffer - 1) + "\r\nnext\r\n"},
      {"a line of buffer", line_of(kBuffer) + "\r\nnext\r\n"},
      {"a line of buffer + 1", line_of(kBuffer + 1) + "\r\nnext\r\n"},
      {"CR LF split across the edge", line_of(kBuffer - 1) + "\r\nnext"},
      {"CR LF right after the edge", line_of(kBuffer) + "\r\n\r\n"},
      {"a lone CR at the edge", line_of(kBuffer - 1) + "\rnext\r"},
      {"a lone CR before an empty line", "a\r\rb\r\n\n"},
      {"no final line end", "first\r\n" + line_of(kBuffer + 5)},
      {"a byte 26 at the edge", line_of(kBuffer) + "\x1a\r\nhidden\r\n"},
      {"a byte 26 right after a CR at the edge", line_of(kBuffer - 1) + "\r\x1a" + "hidden"},
      {"a byte 26 first",
       "\x1a"
       "hidden\r\n"},
      {"an empty file", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tree.WriteFile("EDGE.TXT", c.bytes);
    for (std::size_t max : {std::size_t{255}, std::size_t{1024}}) {
      std::vector<std::string> one_by_one;
      dos::TextReader reader;
      ASSERT_EQ(reader.Open("EDGE.TXT"), dos::kOk);
      while (!reader.AtEnd()) one_by_one.push_back(reader.ReadLine(std::string::npos));
      EXPECT_EQ(one_by_one, FollowRules(c.bytes).lines);
      EXPECT_EQ(LinesInBatches("EDGE.TXT", max, false, 256), CutTo(one_by_one, max));
      EXPECT_EQ(LinesInBatches("EDGE.TXT", max, true, 256), one_by_one);
    }
  }
}

TEST_F(TextReaderTest, LinesEndAtCrCrLfOrLoneLfAndTheFileAtCtrlZ) {
  const std::string long_line = std::string(255, 'a') + std::string(45, 'b');
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;  // read with ReadLine until AtEnd
  };
  const Case cases[] = {
      {"", {}},
      {"A\r\nB\r\n", {"A", "B"}},
      {"A\rB\rC", {"A", "B", "C"}},
      {"A\nB\n", {"A", "B"}},
      {"A\n\rB\r\r\nC", {"A", "", "B", "", "C"}},
      {"\r\n\r\n", {"", ""}},
      {"A\r\nB\x1a"
       "C\r\nD\r\n",
       {"A", "B"}},
      {"\x1a"
       "A\r\n",
       {}},
      {"A\r\n\x1a", {"A"}},
      {"A\r\n\n", {"A", ""}},
      {long_line + "\r\nNEXT\r\n", {std::string(255, 'a'), "NEXT"}},
      {long_line + "\nNEXT", {std::string(255, 'a'), "NEXT"}},
      {long_line + "\x1a", {std::string(255, 'a')}},
      {std::string("\x00\xff\x01\r\n", 5), {std::string("\x00\xff\x01", 3)}},
  };
  for (const Case& c : cases) {
    tree.WriteFile("TEXT.TXT", c.bytes);
    dos::TextReader reader;
    ASSERT_EQ(reader.Open("C:\\text.txt"), dos::kOk);
    std::vector<std::string> lines;
    while (!reader.AtEnd() && lines.size() < 10) lines.push_back(reader.ReadLine());
    EXPECT_EQ(lines, c.lines) << testing::PrintToString(c.bytes);
    // Past the end every line is empty, without error.
    EXPECT_EQ(reader.ReadLine(), "");
    EXPECT_EQ(reader.ReadLine(), "");
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(reader.error(), dos::kOk);
    EXPECT_EQ(reader.Close(), dos::kOk);
  }
}

TEST_F(TextReaderTest, LinesAreCutToTheAskedLengthOrReadInPieces) {
  const std::string long_line = std::string(255, 'a') + std::string(45, 'b');
  tree.WriteFile("OUT.7", long_line + "\r\n" + long_line + "\r\nTHIRD\r\n");
  dos::TextReader reader;
  ASSERT_EQ(reader.Open("OUT.7"), dos::kOk);
  EXPECT_EQ(reader.ReadLine(10), "aaaaaaaaaa");
  std::string pieces;
  bool line_ended = false;
  for (int n = 0; n < 5 && !line_ended; ++n) pieces += reader.ReadLinePiece(100, &line_ended);
  EXPECT_TRUE(line_ended);
  EXPECT_EQ(pieces, long_line);
  EXPECT_EQ(reader.ReadLine(), "THIRD");
  EXPECT_TRUE(reader.AtEnd());
}

// A line read in pieces of four: each piece, and whether the line ended with it. A line end
// right after a full piece ends the line with that piece; the reading rules stay as for lines.
TEST_F(TextReaderTest, PiecesOfALineEndWhereTheLineEnds) {
  using Piece = std::pair<std::string, bool>;
  struct Case {
    std::string bytes;
    std::vector<Piece> pieces;  // read until AtEnd
  };
  const Case cases[] = {
      {"ABCDEFGH\r\nIJ\r\n", {{"ABCD", false}, {"EFGH", true}, {"IJ", true}}},
      {"ABCDE\nF", {{"ABCD", false}, {"E", true}, {"F", true}}},
      {"ABCDEFGH\rX", {{"ABCD", false}, {"EFGH", true}, {"X", true}}},
      {"ABCD\x1a"
       "EFGH\r\n",
       {{"ABCD", true}}},
      {"ABCDE\x1a", {{"ABCD", false}, {"E", true}}},
      {"\r\n\r\nAB", {{"", true}, {"", true}, {"AB", true}}},
      {"ABCDEFG", {{"ABCD", false}, {"EFG", true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    tree.WriteFile("TEXT.TXT", c.bytes);
    dos::TextReader reader;
    ASSERT_EQ(reader.Open("C:\\text.txt"), dos::kOk);
    std::vector<Piece> pieces;
    while (!reader.AtEnd() && pieces.size() < 10) {
      bool line_ended = false;
      std::string piece = reader.ReadLinePiece(4, &line_ended);
      pieces.emplace_back(piece, line_ended);
    }
    EXPECT_EQ(pieces, c.pieces);
    bool line_ended = false;
    EXPECT_EQ(reader.ReadLinePiece(4, &line_ended), "");
    EXPECT_TRUE(line_ended);
    EXPECT_EQ(reader.error(), dos::kOk);
  }
}

// Lines of 12 bytes, "line 00000" on, up to at least `size` bytes.
std::string NumberedLines(std::size_t size) {
  std::string bytes;
  for (int n = 0; bytes.size() < size; ++n) {
    char line[24];
    std::snprintf(line, sizeof line, "line %05d\r\n", n % 100000);
    bytes += line;
  }
  return bytes;
}

// The test program that reads a file's lines (in batches or one at a time) and says how many
// it read and how the reading ended.
std::vector<std::string> TextLinesRun(const std::string& root, const std::string& name,
                                      const char* how) {
  return {std::string(MIRECFG_TEST_PROGRAMS_DIR) + "/text_lines", root, name, how};
}

// Leak checking needs ptrace, which strace holds.
const std::vector<std::string> kUntracedLeaks = {"ASAN_OPTIONS=detect_leaks=0"};

// A read that fails part-way through a file is an error, never the file's end: the lines before it
// are given, then the error, whether the lines are taken in batches or one at a time. The read is
// failed by strace in a process of its own, at the second block of the file.
TEST_F(TextReaderTest, AReadThatFailsPartWayIsAnErrorNeverTheEnd) {
  const std::string strace = testing_support::FindProgram("strace");
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  // Lines of 12 bytes: 5461 of them end within the first 64 KiB.
  tree.WriteFile("FAULTY.TXT", NumberedLines(3 * (1 << 16)));
  const std::string trace = tree.root() + "/TRACE.TXT";
  const std::string log = tree.root() + "/LOG.TXT";
  for (const char* how : {"batches", "lines"}) {
    SCOPED_TRACE(how);
    const std::vector<std::string> run = TextLinesRun(tree.root(), "C:\\FAULTY.TXT", how);
    // The reads of a clean run, to find the first block of the file among them.
    std::vector<std::string> argv = {strace, "-qq", "-e", "trace=read", "-o", trace};
    argv.insert(argv.end(), run.begin(), run.end());
    const testing_support::CommandResult clean =
        testing_support::RunCommand(argv, log, "", kUntracedLeaks);
    ASSERT_EQ(clean.status, 0) << clean.output;
    EXPECT_NE(clean.output.find("lines 16384\nend\n"), std::string::npos) << clean.output;
    std::ifstream reads(trace);
    int read_number = 0;
    int first_block = 0;
    for (std::string line; first_block == 0 && std::getline(reads, line);) {
      if (line.starts_with("read(")) ++read_number;
      if (line.find(", 65536) = 65536") != std::string::npos) first_block = read_number;
    }
    ASSERT_GT(first_block, 0) << "no read of a whole block in the trace";

    // Every read from the file's second block on fails.
    argv = {strace, "-qq",
            "-o",   "/dev/null",
            "-e",   "trace=read",
            "-e",   "inject=read:error=EIO:when=" + std::to_string(first_block + 1) + "+"};
    argv.insert(argv.end(), run.begin(), run.end());
    const testing_support::CommandResult failed =
        testing_support::RunCommand(argv, log, "", kUntracedLeaks);
    ASSERT_EQ(failed.status, 0) << failed.output;
    EXPECT_NE(failed.output.find("lines 5461\nerror 100\n"), std::string::npos) << failed.output;
  }
}

// Past a file's first megabyte a thread reads the next buffers ahead of the reader. A read of
// that thread that fails is the same error at the same place: the lines wholly before the failed
// read are given, then the error, and nothing is taken for the file's end. strace (following
// threads, counting each thread's reads on their own) fails that thread's reads from a number
// on that the reader's own thread never reaches.
TEST_F(TextReaderTest, AReadThatFailsAheadOfTheReaderIsAnErrorAtItsPlace) {
  const std::string strace = testing_support::FindProgram("strace");
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  constexpr std::size_t kBlock = 1 << 16;
  constexpr std::size_t kLine = 12;
  const std::string bytes = NumberedLines(100 * kBlock);
  tree.WriteFile("LARGE.TXT", bytes);
  const std::string trace = tree.root() + "/TRACE.TXT";
  const std::string log = tree.root() + "/LOG.TXT";
  for (const char* how : {"batches", "lines"}) {
    SCOPED_TRACE(how);
    const std::vector<std::string> run = TextLinesRun(tree.root(), "C:\\LARGE.TXT", how);
    // A clean run: the reads of the program's own thread, the whole blocks of the file among
    // them, and those of the thread that reads ahead.
    std::vector<std::string> argv = {strace, "-f", "-qq", "-e", "trace=read", "-o", trace};
    argv.insert(argv.end(), run.begin(), run.end());
    const testing_support::CommandResult clean =
        testing_support::RunCommand(argv, log, "", kUntracedLeaks);
    ASSERT_EQ(clean.status, 0) << clean.output;
    EXPECT_NE(clean.output.find("lines " + std::to_string(bytes.size() / kLine) + "\nend\n"),
              std::string::npos)
        << clean.output;
    std::ifstream reads(trace);
    std::string main_thread;
    int own_reads = 0;
    int own_blocks = 0;
    int ahead_reads = 0;
    for (std::string line; std::getline(reads, line);) {
      const std::string thread = line.substr(0, line.find(' '));
      if (main_thread.empty()) main_thread = thread;
      if (line.find(" read(") == std::string::npos) continue;
      if (thread != main_thread) {
        ++ahead_reads;
        continue;
      }
      ++own_reads;
      if (line.find(", 65536) = 65536") != std::string::npos) ++own_blocks;
    }
    ASSERT_GT(own_blocks, 0);
    // The thread read the rest of the file, more reads than the program's own.
    const int failing = own_reads + 10;
    ASSERT_GT(ahead_reads, failing) << "the file was not read ahead";

    argv = {
        strace,       "-f",        "-qq",
        "-o",         "/dev/null", "-e",
        "trace=read", "-e",        "inject=read:error=EIO:when=" + std::to_string(failing) + "+"};
    argv.insert(argv.end(), run.begin(), run.end());
    const testing_support::CommandResult failed =
        testing_support::RunCommand(argv, log, "", kUntracedLeaks);
    ASSERT_EQ(failed.status, 0) << failed.output;
    const std::size_t read_whole =
        (static_cast<std::size_t>(own_blocks) + static_cast<std::size_t>(failing) - 1) * kBlock;
    EXPECT_NE(failed.output.find("lines " + std::to_string(read_whole / kLine) + "\nerror 100\n"),
              std::string::npos)
        << failed.output;
  }
}

}  // namespace
