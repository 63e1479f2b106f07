// The check of the list, which reads it as bits, held against a pass of ListReader over the
// same bytes: the same answer for named lists and for many random ones whose line ends, bytes
// 26, comment lines and the module's program lines fall anywhere, also on the edges of the
// reader's 64 KiB buffer; and a read that fails part-way ends the program.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "files/file_locks.h"
#include "lord/add_on_list.h"
#include "lord_test_support.h"
#include "support/host_commands.h"

namespace {

using lord_test::kHeader;
using lord_test::kList;
using lord_test::kModuleLine;
using lord_test::kStartDirLine;
using lord_test::PadTo;

constexpr std::size_t kBuffer = lord_test::kReaderBuffer;
const std::string kModule = kModuleLine;
const std::string kStartDir = kStartDirLine;

// What a pass of ListReader tells of the list, as the check did before it read bits.
ListCheck CheckByLines(const std::string& name) {
  ListCheck check;
  ListReader list(name, "InstallIgm", ListReader::LongLines::kInPieces);
  std::int64_t igm_entry = 0;
  list.VisitLines([&](const ListLine& line) {
    if (line.role == ListLineRole::kProgramLine && IsIgmProgramLine(line.text)) {
      if (!check.holds_igm_entry) {
        check.igm_program_line = line.text;
        igm_entry = line.entry;
      }
      check.holds_igm_entry = true;
    }
    if (line.role == ListLineRole::kNameLine) {
      ++check.entries;
      if (line.entry == igm_entry && line.ended) check.igm_name_line = std::string(line.text);
      if (line.entry == igm_entry && !line.ended) check.igm_name_line_long = true;
    }
  });
  check.lacks_last_name = list.AwaitsNameLine();
  return check;
}

std::string Shown(const ListCheck& check) {
  std::string shown = std::string(check.holds_igm_entry ? "holds the entry" : "no entry") +
                      (check.lacks_last_name ? ", lacks the last name" : "") + ", " +
                      std::to_string(check.entries) + " entries";
  if (check.holds_igm_entry) shown += ", program line \"" + check.igm_program_line + "\"";
  if (check.igm_name_line) shown += ", name line \"" + *check.igm_name_line + "\"";
  if (check.igm_name_line_long) shown += ", a long name line";
  return shown;
}

class ListCheckTest : public lord_test::LordTest {
 protected:
  // Writes the list and reads it both ways: the check's answer, the reference's.
  std::pair<ListCheck, ListCheck> BothOf(const std::string& bytes) {
    tree.WriteFile(kList, bytes);
    ThirdPartyFile = "C:\\DOORS\\LORD\\3RDPARTY.DAT";
    ListCheck bits;
    ListCheck lines;
    EXPECT_EQ(Run([&] {
                LockFile(ThirdPartyFile);
                bits = CheckList(ThirdPartyFile, "InstallIgm");
                lines = CheckByLines(ThirdPartyFile.str());
                UnlockFile(ThirdPartyFile);
              }),
              std::nullopt);
    return {bits, lines};
  }
};

struct NamedCase {
  const char* name;
  std::string bytes;
  bool holds;
  bool lacks;
};

TEST_F(ListCheckTest, NamedListsGiveTheirState) {
  const std::string long_line(70'000, 'L');
  // A list whose CR falls on the last byte of the first buffer and its LF on the next one's first.
  std::string split = kHeader + "A.EXE\r\n";
  split += PadTo(split, kBuffer, 1, 'x') + "\r\n" + kModule + "\r\n";
  // The module's program line over the first buffer's end.
  std::string across = kHeader + "A.EXE\r\n";
  across += PadTo(across, kBuffer, 10, 'x') + "\r\n" + kModule + "\r\nname\r\n";
  // The same as the last line of the list, without a line end, ending at the buffer's end.
  std::string last_at_edge = kHeader + "A.EXE\r\n";
  last_at_edge += PadTo(last_at_edge, kBuffer, kModule.size() + 2, 'x') + "\r\n" + kModule;
  // A program line that begins 5 bytes before the first buffer's end, fills the next buffer
  // and ends with the module's line.
  std::string over_a_buffer = kHeader + "A.EXE\r\nAlpha\r\n";
  over_a_buffer +=
      PadTo(over_a_buffer, kBuffer, 7, ';') + "\r\n" + std::string(kBuffer, 'L') + kModule + "\r\n";
  const NamedCase cases[] = {
      {"empty file", "", false, false},
      {"header only", kHeader, false, false},
      {"module as a program line, CR LF",
       kHeader + "A.EXE\r\nAlpha\r\n" + kModule + "\r\n`#Mirefen\r\n", true, false},
      {"module as a program line, StartDir", kStartDir + "\r\n`#Mirefen\r\n", true, false},
      {"module as a name line", "A.EXE\r\n" + kModule + "\r\n", false, false},
      {"module as a name line past comment and empty lines",
       "A.EXE\r\n;note\r\n\r\n\n" + kStartDir + "\r\n", false, false},
      {"lone LFs", "A.EXE\nAlpha\n" + kModule + "\n", true, true},
      {"lone CRs", "A.EXE\rAlpha\r" + kModule + "\rname\r", true, false},
      {"CR CR LF: an empty line between", "A.EXE\r\r\nAlpha\r" + kModule + "\r", true, true},
      {"last line without a line end", "A.EXE\r\nAlpha\r\nB.EXE", false, true},
      {"module last, without a line end", "A.EXE\r\nAlpha\r\n" + kModule, true, true},
      {"module with a character more", kModule + "X\r\nname\r\n", false, false},
      {"module with a character less", kModule.substr(1) + "\r\nname\r\n", false, false},
      {"comment line that holds the module", ";" + kModule + "\r\n", false, false},
      {"byte 26 after the module's line", kModule + "\x1a\r\nname\r\n", true, true},
      {"byte 26 right after a CR", "A.EXE\r\nAlpha\r\n" + kModule + "\r\x1a", true, true},
      {"byte 26 hides the module", "A.EXE\r\nAlpha\r\n\x1a" + kModule + "\r\n", false, false},
      {"byte 26 first", "\x1a" + kModule + "\r\n", false, false},
      {"byte 26 between CR and LF", "A.EXE\r\x1a\nAlpha\r\n", false, true},
      {"CR LF over the buffer's end", split, true, true},
      {"module's line over the buffer's end", across, true, false},
      {"module's line last, at the buffer's end", last_at_edge, true, true},
      {"line longer than a buffer, ending with the module's line", over_a_buffer, false, true},
      {"line longer than the buffer", "A.EXE\r\n" + long_line + "\r\n" + kModule + "\r\n", true,
       true},
      {"comment line longer than the buffer", ";" + long_line + "\r\n" + kStartDir + "\r\nname\r\n",
       true, false},
      {"module after a line longer than the buffer, without a line end",
       "A.EXE\r\n" + long_line + "\r\nB.EXE\r\n" + long_line + kModule, false, false},
  };
  for (const NamedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [bits, lines] = BothOf(c.bytes);
    EXPECT_EQ(Shown(bits), Shown(lines));
    EXPECT_EQ(bits.holds_igm_entry, c.holds);
    EXPECT_EQ(bits.lacks_last_name, c.lacks);
  }
}

struct NameLineCase {
  const char* name;
  std::string bytes;
  std::int64_t entries;
  std::optional<std::string> name_line;
  bool long_name_line;
};

// The module's entry and the entries counted, as the status tells them: the name line after
// the first of the module's program lines, wherever it ends and however long it is.
TEST_F(ListCheckTest, TheModulesNameLineAndTheEntries) {
  const std::string line_1024(1024, 'n');
  // The name line over the first buffer's end, past a comment line.
  std::string over_edge = kHeader + "A.EXE\r\nAlpha\r\n";
  over_edge += PadTo(over_edge, kBuffer, 40, ';') + "\r\n" + kModule + "\r\n;c\r\n`#Mirefen\r\n";
  // A name line that begins in the first buffer and fills the next one.
  std::string over_a_buffer = kHeader + "A.EXE\r\nAlpha\r\n";
  over_a_buffer += PadTo(over_a_buffer, kBuffer, kModule.size() + 12, ';') + "\r\n" + kModule +
                   "\r\n" + std::string(kBuffer + 5, 'N') + "\r\n";
  const NameLineCase cases[] = {
      {"no module", kHeader + "A.EXE\r\nAlpha\r\nB.EXE\r\nBeta\r\n", 2, std::nullopt, false},
      {"module's entry", "A.EXE\r\nAlpha\r\n" + kModule + "\r\n`#Mirefen\r\n", 2, "`#Mirefen",
       false},
      {"past comment and empty lines", kModule + "\r\n;x\r\n\r\n\n`#Mirefen\r\nB\r\n", 1,
       "`#Mirefen", false},
      {"the first of two", kModule + "\r\none\r\n" + kStartDir + "\r\ntwo\r\n", 2, "one", false},
      {"last, no line end", "A.EXE\r\nAlpha\r\n" + kModule + "\r\nlast", 2, "last", false},
      {"ended by byte 26", kModule + "\r\nname\x1a\r\nB.EXE\r\n", 1, "name", false},
      {"the list ends first", "A.EXE\r\nAlpha\r\n" + kModule + "\r\n;c\r\n", 1, std::nullopt,
       false},
      {"as long as a line is read", kModule + "\r\n" + line_1024 + "\r\n", 1, line_1024, false},
      {"a character longer", kModule + "\r\n" + line_1024 + "x\r\n", 1, std::nullopt, true},
      {"over the buffer's end", over_edge, 2, "`#Mirefen", false},
      {"longer than a buffer", over_a_buffer, 2, std::nullopt, true},
  };
  for (const NameLineCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [bits, lines] = BothOf(c.bytes);
    EXPECT_EQ(Shown(bits), Shown(lines));
    EXPECT_EQ(bits.entries, c.entries);
    EXPECT_EQ(bits.igm_name_line, c.name_line);
    EXPECT_EQ(bits.igm_name_line_long, c.long_name_line);
  }
}

// A random list from pieces rich in what tells lines apart, the module's program lines among
// them as often as the list draws; now and then a line longer than the buffer, or a run of
// bytes that brings the next piece to a buffer's or a block's edge.
std::string RandomList(std::mt19937& random) {
  const std::vector<std::string> pieces = {"\r",
                                           "\n",
                                           "\r\n",
                                           "\r\n",
                                           "\r\n",
                                           ";",
                                           "a",
                                           "A.EXE",
                                           " ",
                                           "*",
                                           "`2Name",
                                           "MIREFEN *",
                                           "C:\\DOORS\\LORD\\MIREFEN\\"};
  return lord_test::RandomList(
      random, pieces, 400, 3, 14, [&](std::string& list, int roll, std::size_t) {
        if (roll < 8)
          list += std::string(70'000, 'L');
        else
          list +=
              PadTo(list, kBuffer, std::uniform_int_distribution<std::size_t>(0, 40)(random), 'p');
      });
}

TEST_F(ListCheckTest, RandomListsGiveWhatAPassOfTheLinesGives) {
  std::mt19937 random(20240611);
  for (int list = 0; list < 400; ++list) {
    const std::string bytes = RandomList(random);
    const auto [bits, lines] = BothOf(bytes);
    ASSERT_EQ(Shown(bits), Shown(lines)) << "list " << list << " of " << bytes.size() << " bytes";
  }
}

// A read that fails part-way is an error, never the end of the list, also after the module's
// line was found: the program ends with the run-time error. The read is failed by strace in a
// process of its own: every read of the list after its first block.
TEST_F(ListCheckTest, AReadThatFailsPartWayEndsTheProgram) {
  const std::string strace = testing_support::FindProgram("strace");
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  std::string bytes = kModule + "\r\n`#Mirefen\r\n";
  while (bytes.size() < 3 * kBuffer) bytes += "C:\\DOORS\\G.EXE *\r\n`2Game\r\n";
  tree.WriteFile("LIST.DAT", bytes);
  const std::string helper = std::string(MIRECFG_TEST_PROGRAMS_DIR) + "/list_check";
  const std::string log = tree.root() + "/LOG.TXT";
  // Leak checking needs ptrace, which strace holds.
  const std::vector<std::string> env = {"ASAN_OPTIONS=detect_leaks=0"};
  for (const char* failing : {"", "2+"}) {
    SCOPED_TRACE(failing);
    std::vector<std::string> argv = {
        strace, "-qq", "-o", "/dev/null", "-P", tree.Host("LIST.DAT"), "-e", "trace=read"};
    if (*failing != '\0') {
      argv.push_back("-e");
      argv.push_back(std::string("inject=read:error=EIO:when=") + failing);
    }
    argv.insert(argv.end(), {helper, tree.root(), "C:\\LIST.DAT"});
    const testing_support::CommandResult run = testing_support::RunCommand(argv, log, "", env);
    if (*failing == '\0') {
      EXPECT_EQ(run.status, 0) << run.output;
      EXPECT_NE(run.output.find("holds the entry\n"), std::string::npos) << run.output;
      continue;
    }
    EXPECT_EQ(run.status, 100) << run.output;
    EXPECT_NE(run.output.find("Runtime error 100 at InstallIgm C:\\LIST.DAT."), std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("holds the entry"), std::string::npos) << run.output;
  }
}

}  // namespace
