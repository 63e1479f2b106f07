// DOS file operations on real files: error numbers, text lines read and appended, records,
// erase, rename, exclusive create and the open observer.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_facts.h"
#include "platform/dos/held_locks.h"
#include "support/temp_tree.h"

namespace {

namespace dos = platform::dos;
using testing_support::TempTree;

class DosFilesTest : public ::testing::Test {
 protected:
  void ChangeMode(const std::string& relative, mode_t mode) {
    ASSERT_EQ(chmod(tree.Host(relative).c_str(), mode), 0) << relative;
  }
  std::vector<std::string> Listing(const std::string& relative) { return tree.Names(relative); }

  TempTree tree;
};

int ReadOpen(std::string_view name) {
  dos::TextReader reader;
  return reader.Open(name);
}

int RecordOpen(std::string_view name) {
  dos::RecordReader reader;
  return reader.Open(name, 115);
}

int CreateText(std::string_view name) {
  dos::TextWriter writer;
  int error = writer.Create(name);
  return error != dos::kOk ? error : writer.Close();
}

int AppendText(std::string_view name) {
  dos::TextWriter writer;
  int error = writer.Append(name);
  return error != dos::kOk ? error : writer.Close();
}

int RenameFile(std::string_view name) {
  return dos::Rename(name, "C:\\LIST\\NEW.DAT");
}

int RenameOnto(std::string_view name) {
  return dos::Rename("C:\\LIST\\WORK.DEL", name);
}

int CreateNew(std::string_view name) {
  return dos::CreateExclusive(name);
}

TEST_F(DosFilesTest, FailuresGiveDosErrorNumbers) {
  tree.WriteFile("list/3rdparty.dat", "A\r\n");
  tree.WriteFile("list/work.del", "B\r\n");
  tree.WriteFile("list/readonly.dat", "R\r\n");
  tree.WriteFile("list/unreadable.dat", "U\r\n");
  tree.MakeDir("list/folder.dat");
  tree.WriteFile("locked/inside.dat", "I\r\n");
  ChangeMode("list/readonly.dat", 0444);
  ChangeMode("list/unreadable.dat", 0200);
  ChangeMode("locked", 0555);

  struct Case {
    const char* what;
    std::function<int(std::string_view)> operation;
    const char* name;
    int error;
  };
  const Case cases[] = {
      {"read", ReadOpen, "C:\\LIST\\MISSING.DAT", dos::kFileNotFound},
      {"read", ReadOpen, "C:\\NOWHERE\\3RDPARTY.DAT", dos::kPathNotFound},
      {"read", ReadOpen, "C:\\LIST\\FOLDER.DAT", dos::kAccessDenied},
      {"read", ReadOpen, "C:\\LIST\\UNREADABLE.DAT", dos::kAccessDenied},
      {"read", ReadOpen, "C:\\LIST\\READONLY.DAT", dos::kOk},
      {"read", ReadOpen, "C:\\LOCKED\\INSIDE.DAT", dos::kOk},
      {"records", RecordOpen, "C:\\LIST\\MISSING.DAT", dos::kFileNotFound},
      {"records", RecordOpen, "C:\\LIST\\FOLDER.DAT", dos::kAccessDenied},
      {"records", RecordOpen, "C:\\LIST\\UNREADABLE.DAT", dos::kAccessDenied},
      {"create", CreateText, "C:\\NOWHERE\\NEW.DAT", dos::kPathNotFound},
      {"create", CreateText, "C:\\LIST\\FOLDER.DAT", dos::kAccessDenied},
      {"create", CreateText, "C:\\LIST\\READONLY.DAT", dos::kAccessDenied},
      {"create", CreateText, "C:\\LOCKED\\NEW.DAT", dos::kAccessDenied},
      {"create", CreateText, "C:\\LOCKED\\INSIDE.DAT", dos::kAccessDenied},
      {"create", CreateText, "C:\\LIST\\UNREADABLE.DAT", dos::kOk},
      {"append", AppendText, "C:\\LIST\\MISSING.DAT", dos::kFileNotFound},
      {"append", AppendText, "C:\\NOWHERE\\X.DAT", dos::kPathNotFound},
      {"append", AppendText, "C:\\LIST\\FOLDER.DAT", dos::kAccessDenied},
      {"append", AppendText, "C:\\LIST\\READONLY.DAT", dos::kAccessDenied},
      {"append", AppendText, "C:\\LOCKED\\INSIDE.DAT", dos::kAccessDenied},
      {"erase", dos::Erase, "C:\\LIST\\MISSING.DAT", dos::kFileNotFound},
      {"erase", dos::Erase, "C:\\NOWHERE\\X.DAT", dos::kPathNotFound},
      {"erase", dos::Erase, "C:\\LIST\\FOLDER.DAT", dos::kAccessDenied},
      {"erase", dos::Erase, "C:\\LIST\\READONLY.DAT", dos::kAccessDenied},
      {"erase", dos::Erase, "C:\\LOCKED\\INSIDE.DAT", dos::kAccessDenied},
      {"rename from", RenameFile, "C:\\LIST\\MISSING.DAT", dos::kFileNotFound},
      {"rename from", RenameFile, "C:\\LIST\\FOLDER.DAT", dos::kAccessDenied},
      {"rename from", RenameFile, "C:\\LOCKED\\INSIDE.DAT", dos::kAccessDenied},
      {"rename onto", RenameOnto, "C:\\LIST\\FOLDER.DAT", dos::kAccessDenied},
      {"rename onto", RenameOnto, "C:\\LIST\\READONLY.DAT", dos::kAccessDenied},
      {"rename onto", RenameOnto, "C:\\LOCKED\\NEW.DAT", dos::kAccessDenied},
      {"rename onto", RenameOnto, "C:\\NOWHERE\\NEW.DAT", dos::kPathNotFound},
      {"exclusive", CreateNew, "C:\\LOCKED\\NEW.DAX", dos::kAccessDenied},
      {"exclusive", CreateNew, "C:\\NOWHERE\\NEW.DAX", dos::kPathNotFound},
      {"exclusive", CreateNew, "C:\\LIST\\FOLDER.DAT", dos::kFileExists},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.operation(c.name), c.error) << c.what << " " << c.name;
  }
  // Nothing refused was changed or made.
  EXPECT_EQ(tree.ReadFile("list/readonly.dat"), "R\r\n");
  EXPECT_EQ(tree.ReadFile("locked/inside.dat"), "I\r\n");
  EXPECT_EQ(tree.ReadFile("list/work.del"), "B\r\n");
  EXPECT_EQ(Listing("locked"), std::vector<std::string>{"inside.dat"});
  EXPECT_EQ(Listing("list"), (std::vector<std::string>{"3rdparty.dat", "folder.dat", "readonly.dat",
                                                       "unreadable.dat", "work.del"}));
}

TEST_F(DosFilesTest, ReadingPresenceFollowsTheFile) {
  tree.WriteFile("Mire/MirePlay.dat", "x");
  tree.WriteFile("Mire/closed.dat", "x");
  tree.MakeDir("Mire/LORD.EXE");
  ChangeMode("Mire/closed.dat", 0222);
  EXPECT_TRUE(dos::CanOpenForReading("C:\\MIRE\\MIREPLAY.DAT"));
  EXPECT_TRUE(dos::CanOpenForReading("c:\\mire\\mireplay.dat"));
  EXPECT_FALSE(dos::CanOpenForReading("C:\\MIRE\\CLOSED.DAT"));
  EXPECT_FALSE(dos::CanOpenForReading("C:\\MIRE\\LORD.EXE"));
  EXPECT_FALSE(dos::CanOpenForReading("C:\\MIRE\\MISSING.DAT"));
  EXPECT_FALSE(dos::CanOpenForReading("C:\\NOWHERE\\MIREPLAY.DAT"));
}

// With no descriptor left, neither a file nor its folder can be opened: whether a name is there
// cannot be told, and the presence test says so with the error instead of "missing".
TEST_F(DosFilesTest, APresenceTestThatCannotLookIsNotTakenForMissing) {
  tree.WriteFile("Lord/3RDPARTY.DAT", "list");
  tree.WriteFile("Lord/lognow.txt", "news");
  struct Answer {
    int error;
    bool present;
  };
  const char* const names[] = {"C:\\LORD\\3RDPARTY.DAT", "C:\\LORD\\LOGNOW.TXT",
                               "C:\\LORD\\MISSING.DAT"};
  auto probe_all = [&names] {
    std::vector<Answer> answers;
    for (const char* name : names) {
      Answer answer{};
      answer.error = dos::ProbeReadable(name, &answer.present);
      answers.push_back(answer);
    }
    return answers;
  };
  std::vector<Answer> starved;
  {
    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old_limit), 0);
    const int lowest_free = dup(0);
    ASSERT_GE(lowest_free, 0);
    close(lowest_free);
    rlimit no_more = old_limit;
    no_more.rlim_cur = static_cast<rlim_t>(lowest_free);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &no_more), 0);
    starved = probe_all();
    setrlimit(RLIMIT_NOFILE, &old_limit);
  }
  for (std::size_t i = 0; i < starved.size(); ++i) {
    EXPECT_EQ(starved[i].error, dos::kTooManyOpenFiles) << names[i];
    EXPECT_FALSE(starved[i].present) << names[i];
  }
  const std::vector<Answer> answers = probe_all();
  const bool present[] = {true, true, false};
  for (std::size_t i = 0; i < answers.size(); ++i) {
    EXPECT_EQ(answers[i].error, dos::kOk) << names[i];
    EXPECT_EQ(answers[i].present, present[i]) << names[i];
  }
}

// A listing of one folder that fails after its first entry, as readdir does with EOVERFLOW where
// the host cannot describe an entry (a 32-bit build without large files, on a file system with
// 64-bit inode numbers or directory offsets); every other folder lists as usual.
ino_t failing_folder = 0;
dirent* ReadFailingPartWay(DIR* dir) {
  struct stat info;
  if (fstat(dirfd(dir), &info) != 0 || info.st_ino != failing_folder) return readdir(dir);
  // The first entry is given, the next read fails: glibc's listing position is 0 before it.
  if (telldir(dir) == 0) return readdir(dir);
  errno = EOVERFLOW;
  return nullptr;
}

// A folder whose listing fails part-way leaves every name in it unknown: each operation that
// needs the listing stops with an error and touches nothing, where taking the failure for the end
// of the listing would find a file missing or a name free.
TEST_F(DosFilesTest, AListingThatFailsPartWayLeavesTheNameUnknown) {
  tree.WriteFile("LORD/MirePlay.dat", "players");
  tree.WriteFile("LORD/3rdParty.dat", "list");
  tree.WriteFile("LORD/LORD.EXE", "");
  const std::vector<std::string> before = Listing("LORD");
  auto probe = [](std::string_view name) {
    bool present = true;
    const int error = dos::ProbeReadable(name, &present);
    return present ? -1 : error;
  };
  auto create_new = [](std::string_view name) {
    dos::TextWriter writer;
    int error = writer.CreateNew(name);
    return error != dos::kOk ? error : writer.Close();
  };
  struct Case {
    const char* what;
    std::function<int()> run;
    int listed;  // the answer when the folder lists
  };
  const Case cases[] = {
      {"probe", [&] { return probe("C:\\LORD\\MIREPLAY.DAT"); }, -1},
      {"probe missing", [&] { return probe("C:\\LORD\\LOGNOW.TXT"); }, dos::kOk},
      {"read", [] { return ReadOpen("C:\\LORD\\MIREPLAY.DAT"); }, dos::kOk},
      {"records", [] { return RecordOpen("C:\\LORD\\MIREPLAY.DAT"); }, dos::kOk},
      {"create", [] { return CreateText("C:\\LORD\\3RDPARTY.DAT"); }, dos::kOk},
      {"create new", [&] { return create_new("C:\\LORD\\3RDPARTY.DAT"); }, dos::kAccessDenied},
      {"exclusive", [] { return CreateNew("C:\\LORD\\3RDPARTY.DAX"); }, dos::kOk},
      {"erase", [] { return dos::Erase("C:\\LORD\\OUT.1"); }, dos::kFileNotFound},
  };
  struct stat info;
  ASSERT_EQ(stat(tree.Host("LORD").c_str(), &info), 0);
  failing_folder = info.st_ino;
  dos::SetReadFolderEntryForTests(ReadFailingPartWay);
  for (const Case& c : cases) {
    EXPECT_EQ(c.run(), dos::kAccessDenied) << c.what;
    EXPECT_EQ(Listing("LORD"), before) << c.what;
  }
  EXPECT_FALSE(dos::CanOpenForReading("C:\\LORD\\MIREPLAY.DAT"));
  dos::SetReadFolderEntryForTests(nullptr);
  for (const Case& c : cases) EXPECT_EQ(c.run(), c.listed) << c.what;
  EXPECT_TRUE(dos::CanOpenForReading("C:\\LORD\\MIREPLAY.DAT"));
}

TEST_F(DosFilesTest, LinesEndAtCrCrLfOrLoneLfAndTheFileAtCtrlZ) {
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

TEST_F(DosFilesTest, LinesAreCutToTheAskedLengthOrReadInPieces) {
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
TEST_F(DosFilesTest, PiecesOfALineEndWhereTheLineEnds) {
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

TEST_F(DosFilesTest, CreateWritesCrLfLinesUnderOneSpelling) {
  tree.WriteFile("Lord/LogNow.txt", "old contents that go\r\n");
  struct Case {
    const char* dos_name;
    std::string host;
  };
  const Case cases[] = {
      {"C:\\LORD\\LOGNOW.TXT", "Lord/LogNow.txt"},
      {"C:\\lord\\3rdparty.dat", "Lord/3RDPARTY.DAT"},
  };
  for (const Case& c : cases) {
    dos::TextWriter writer;
    ASSERT_EQ(writer.Create(c.dos_name), dos::kOk);
    EXPECT_EQ(writer.WriteLine("`2First"), dos::kOk);
    EXPECT_EQ(writer.Write("no end "), dos::kOk);
    EXPECT_EQ(writer.WriteLine(""), dos::kOk);
    EXPECT_EQ(writer.WriteLine(std::string("\x00\xdb", 2)), dos::kOk);
    EXPECT_EQ(writer.Close(), dos::kOk);
    EXPECT_EQ(tree.ReadFile(c.host), std::string("`2First\r\nno end \r\n\x00\xdb\r\n", 22))
        << c.dos_name;
  }
  EXPECT_EQ(Listing("Lord"), (std::vector<std::string>{"3RDPARTY.DAT", "LogNow.txt"}));
}

// A disk with room for `bytes` more: files can grow no larger (a write past it is cut short,
// the next one fails), as long as the guard lives.
class FullDisk {
 public:
  explicit FullDisk(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit{bytes, old_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FullDisk() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  sighandler_t old_handler_ = SIG_DFL;
};

TEST_F(DosFilesTest, AFailingWriteOrFlushIsADiskWriteErrorAndLeavesTheFileAsItWas) {
  const std::string old_text = "old text\r\n";
  tree.WriteFile("OLD.TXT", old_text);
  const std::string line(20, 'n');
  {
    FullDisk disk(old_text.size() + 6);
    for (auto open : {&dos::TextWriter::Create, &dos::TextWriter::Append}) {
      {
        // Held in the buffer at first: the failure shows when the file is closed.
        dos::TextWriter writer;
        ASSERT_EQ((writer.*open)("C:\\OLD.TXT"), dos::kOk);
        EXPECT_EQ(writer.WriteLine(line), dos::kOk);
        EXPECT_EQ(writer.Close(), dos::kDiskWriteError);
      }
      {
        dos::TextWriter writer;
        ASSERT_EQ((writer.*open)("C:\\OLD.TXT"), dos::kOk);
        EXPECT_EQ(writer.Write(std::string(1 << 20, 'x')), dos::kDiskWriteError);
        EXPECT_EQ(writer.WriteLine("after"), dos::kDiskWriteError);
        EXPECT_EQ(writer.Close(), dos::kDiskWriteError);
      }
    }
  }
  EXPECT_EQ(tree.ReadFile("OLD.TXT"), old_text);
  EXPECT_EQ(Listing(""), std::vector<std::string>{"OLD.TXT"});
}

// A writer given up before Close leaves no trace: the old file, or no file, and no work file.
TEST_F(DosFilesTest, AWriterNotClosedLeavesTheFileAsItWas) {
  tree.WriteFile("NEWS.TXT", "old news\r\n\x1a\x1a");
  {
    dos::TextWriter appended, replaced, made;
    ASSERT_EQ(appended.Append("C:\\NEWS.TXT"), dos::kOk);
    ASSERT_EQ(replaced.Create("C:\\NEWS.TXT"), dos::kOk);
    ASSERT_EQ(made.CreateNew("C:\\MADE.TXT"), dos::kOk);
    for (dos::TextWriter* writer : {&appended, &replaced, &made})
      EXPECT_EQ(writer->WriteLine(std::string(100000, 'y')), dos::kOk);
    dos::AbandonOpenWriters();
    EXPECT_EQ(appended.Close(), dos::kOk);  // nothing left to close
  }
  EXPECT_EQ(tree.ReadFile("NEWS.TXT"), "old news\r\n\x1a\x1a");
  EXPECT_EQ(Listing(""), std::vector<std::string>{"NEWS.TXT"});
}

// A file made only where the name is free refuses a name taken in any spelling, also one that
// is taken while it is written, and changes nothing.
TEST_F(DosFilesTest, CreateNewRefusesANameThatIsThere) {
  tree.WriteFile("Lord/LogNow.txt", "news\r\n");
  dos::TextWriter early;
  EXPECT_EQ(early.CreateNew("C:\\LORD\\LOGNOW.TXT"), dos::kAccessDenied);
  dos::TextWriter late;
  ASSERT_EQ(late.CreateNew("C:\\LORD\\NEW.TXT"), dos::kOk);
  EXPECT_EQ(late.WriteLine("mine"), dos::kOk);
  tree.WriteFile("Lord/NEW.TXT", "theirs");
  EXPECT_EQ(late.Close(), dos::kAccessDenied);
  EXPECT_EQ(tree.ReadFile("Lord/NEW.TXT"), "theirs");
  EXPECT_EQ(Listing("Lord"), (std::vector<std::string>{"LogNow.txt", "NEW.TXT"}));
}

TEST_F(DosFilesTest, AppendCutsAtCtrlZNearTheEndAndStartsANewLine) {
  const std::string filler(200, 'f');
  struct Case {
    const char* what;
    std::string before;
    std::string after;  // after appending the line "NEW"
  };
  const Case cases[] = {
      {"ended line", "A\r\n", "A\r\nNEW\r\n"},
      {"empty file", "", "NEW\r\n"},
      {"last line without end", "A\r\nB", "A\r\nB\r\nNEW\r\n"},
      {"lone LF end", "A\n", "A\nNEW\r\n"},
      {"lone CR end", "A\r", "A\rNEW\r\n"},
      {"Ctrl-Z after an ended line", "A\r\n\x1a", "A\r\nNEW\r\n"},
      {"Ctrl-Z after an open line", "A\r\nB\x1a", "A\r\nB\r\nNEW\r\n"},
      {"first Ctrl-Z of several",
       "A\r\n\x1a"
       "junk\x1a\r\n",
       "A\r\nNEW\r\n"},
      {"Ctrl-Z alone", "\x1a", "NEW\r\n"},
      {"Ctrl-Z first of the last 128 bytes", "A\r\n" + std::string("\x1a") + std::string(127, 'z'),
       "A\r\nNEW\r\n"},
      {"Ctrl-Z just before the last 128 bytes", "A\x1a" + std::string(128, 'z'),
       "A\x1a" + std::string(128, 'z') + "\r\nNEW\r\n"},
      {"Ctrl-Z early in a long file", "\x1a" + filler + "\r\n", "\x1a" + filler + "\r\nNEW\r\n"},
  };
  for (const Case& c : cases) {
    tree.WriteFile("Lord/LOGNOW.TXT", c.before);
    dos::TextWriter writer;
    ASSERT_EQ(writer.Append("C:\\LORD\\lognow.txt"), dos::kOk) << c.what;
    EXPECT_EQ(writer.WriteLine("NEW"), dos::kOk) << c.what;
    EXPECT_EQ(writer.Close(), dos::kOk) << c.what;
    EXPECT_EQ(tree.ReadFile("Lord/LOGNOW.TXT"), c.after) << c.what;
  }
}

TEST_F(DosFilesTest, RecordsAreReadWholeAndAShortTailIsAnError) {
  std::string bytes;
  for (int i = 0; i < 2 * 115 + 10; ++i) bytes.push_back(static_cast<char>(i % 251));
  struct Case {
    std::size_t size;
    int whole_records;
    bool short_tail;
  };
  const Case cases[] = {
      {0, 0, false}, {115, 1, false}, {230, 2, false}, {240, 2, true}, {50, 0, true}};
  for (const Case& c : cases) {
    tree.WriteFile("mire/MirePlay.dat", bytes.substr(0, c.size));
    dos::RecordReader reader;
    ASSERT_EQ(reader.Open("C:\\MIRE\\MIREPLAY.DAT", 115), dos::kOk);
    std::array<std::uint8_t, 115> record{};
    for (int r = 0; r < c.whole_records; ++r) {
      ASSERT_FALSE(reader.AtEnd()) << c.size;
      ASSERT_EQ(reader.Read(record), dos::kOk) << c.size;
      EXPECT_EQ(std::string(record.begin(), record.end()), bytes.substr(r * 115, 115));
    }
    EXPECT_EQ(reader.AtEnd(), !c.short_tail) << c.size;
    if (c.short_tail) {
      EXPECT_EQ(reader.Read(record), dos::kReadPastEnd) << c.size;
      EXPECT_TRUE(reader.AtEnd());
    }
    EXPECT_EQ(reader.Close(), dos::kOk);
  }
}

TEST_F(DosFilesTest, BlocksOfRecordsAreReadWholeAndAShortTailIsAnError) {
  constexpr std::size_t kRecord = 115;
  std::string bytes;
  for (std::size_t i = 0; i < 5 * kRecord + 10; ++i) bytes.push_back(static_cast<char>(i % 251));
  struct Read {
    std::size_t records;
    int error;
    bool operator==(const Read&) const = default;
  };
  struct Case {
    std::size_t size;
    std::size_t block;  // bytes
    std::vector<Read> reads;
  };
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
    while (!reader.AtEnd() && reads.size() < 10) {
      Read read{};
      read.error = reader.ReadRecords(block, read.records);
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

TEST_F(DosFilesTest, RenameReplacesTheTargetUnderItsOwnSpelling) {
  tree.WriteFile("lord/3rdparty.dat", "OLD\r\n");
  tree.WriteFile("lord/MIREFEN.DEL", "NEW\r\n");
  ASSERT_EQ(dos::Rename("C:\\LORD\\mirefen.del", "C:\\LORD\\3RDPARTY.DAT"), dos::kOk);
  EXPECT_EQ(Listing("lord"), std::vector<std::string>{"3rdparty.dat"});
  EXPECT_EQ(tree.ReadFile("lord/3rdparty.dat"), "NEW\r\n");
  // A new name is made in upper case.
  ASSERT_EQ(dos::Rename("C:\\LORD\\3RDPARTY.DAT", "C:\\LORD\\list.bak"), dos::kOk);
  EXPECT_EQ(Listing("lord"), std::vector<std::string>{"LIST.BAK"});
}

// A file written anew, or renamed over another, takes the old one's place as it stood: owner,
// group and mode (set-uid and set-gid bits too). Its work file is of its own, never a name that
// was there, and no one else may read it on the way.
TEST_F(DosFilesTest, AFileReplacedKeepsItsOwnerGroupAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the files other owners";
  struct Case {
    mode_t mode;
    uid_t owner;
    gid_t group;
  };
  const Case cases[] = {{0640, 4711, 4712}, {02770, 0, 4712}, {04755, 4711, 0}, {0600, 0, 0}};
  tree.WriteFile("victim", "victim\r\n");
  for (const Case& c : cases) {
    for (bool by_rename : {false, true}) {
      SCOPED_TRACE(testing::Message() << std::oct << c.mode << " rename " << by_rename);
      tree.WriteFile("lord/3RDPARTY.DAT", "OLD\r\n");
      const std::string list = tree.Host("lord/3RDPARTY.DAT");
      ASSERT_EQ(chown(list.c_str(), c.owner, c.group), 0);
      ASSERT_EQ(chmod(list.c_str(), c.mode), 0);
      // What an earlier version named its work file, planted as a link to a file elsewhere.
      std::filesystem::remove(tree.Host("lord/3RDPARTY.DAT.mirecfg-new"));
      std::filesystem::create_symlink(tree.Host("victim"),
                                      tree.Host("lord/3RDPARTY.DAT.mirecfg-new"));
      if (by_rename) {
        tree.WriteFile("lord/MIREFEN.DEL", "NEW\r\n");
        ASSERT_EQ(dos::Rename("C:\\LORD\\MIREFEN.DEL", "C:\\LORD\\3RDPARTY.DAT"), dos::kOk);
      } else {
        dos::TextWriter writer;
        ASSERT_EQ(writer.Create("C:\\LORD\\3RDPARTY.DAT"), dos::kOk);
        EXPECT_EQ(writer.WriteLine("NEW"), dos::kOk);
        std::vector<std::string> names = Listing("lord");
        ASSERT_EQ(names.size(), 3u);
        EXPECT_TRUE(names[2].starts_with("3RDPARTY.DAT.mirecfg-new.")) << names[2];
        struct stat work;
        ASSERT_EQ(lstat(tree.Host("lord/" + names[2]).c_str(), &work), 0);
        EXPECT_TRUE(S_ISREG(work.st_mode));
        EXPECT_EQ(work.st_mode & 07777, 0600u);
        EXPECT_EQ(writer.Close(), dos::kOk);
      }
      struct stat info;
      ASSERT_EQ(lstat(list.c_str(), &info), 0);
      EXPECT_EQ(tree.ReadFile("lord/3RDPARTY.DAT"), "NEW\r\n");
      EXPECT_EQ(info.st_mode & 07777, c.mode);
      EXPECT_EQ(info.st_uid, c.owner);
      EXPECT_EQ(info.st_gid, c.group);
      EXPECT_EQ(Listing("lord"),
                (std::vector<std::string>{"3RDPARTY.DAT", "3RDPARTY.DAT.mirecfg-new"}));
    }
  }
  EXPECT_EQ(tree.ReadFile("victim"), "victim\r\n");
}

// In a folder that others may write, a symbolic link is followed only when it is the runner's,
// root's or the folder's owner's; then the file it names is the one read, appended to or
// replaced, and the link stays. Any other link is refused with access denied, touching nothing.
TEST_F(DosFilesTest, ALinkIsFollowedOnlyWhereNoOneElseCouldHavePlantedIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the links other owners";
  constexpr uid_t kNode = 4711;
  struct Case {
    const char* what;
    mode_t folder_mode;
    uid_t folder_owner;
    uid_t link_owner;
    bool followed;
  };
  const Case cases[] = {
      {"a node's link in a folder the nodes write", 0777, 0, kNode, false},
      {"a node's link in a group's folder", 02775, 0, kNode, false},
      {"the runner's link there", 0777, 0, 0, true},
      {"the folder owner's link there", 0777, kNode, kNode, true},
      {"a node's link in a folder only its owner writes", 0755, 0, kNode, true},
  };
  const std::string shared = tree.Host("shared/3RDPARTY.DAT");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tree.WriteFile("shared/3RDPARTY.DAT", "OLD\r\n");
    tree.MakeDir("lord");
    std::filesystem::remove(tree.Host("lord/3RDPARTY.DAT"));
    std::filesystem::create_symlink(shared, tree.Host("lord/3RDPARTY.DAT"));
    ASSERT_EQ(lchown(tree.Host("lord/3RDPARTY.DAT").c_str(), c.link_owner, 0), 0);
    ASSERT_EQ(chown(tree.Host("lord").c_str(), c.folder_owner, 0), 0);
    ChangeMode("lord", c.folder_mode);
    const int expected = c.followed ? dos::kOk : dos::kAccessDenied;
    bool present = false;
    EXPECT_EQ(dos::ProbeReadable("C:\\LORD\\3RDPARTY.DAT", &present), expected);
    EXPECT_EQ(present, c.followed);
    if (!c.followed) {
      EXPECT_EQ(dos::RefusalNote(), tree.Host("lord/3RDPARTY.DAT") +
                                        " is a symbolic link of uid 4711 in a folder that others "
                                        "may write; it is not followed.");
    }
    EXPECT_EQ(ReadOpen("C:\\LORD\\3RDPARTY.DAT"), expected);
    {
      dos::TextWriter writer;
      ASSERT_EQ(writer.Append("C:\\LORD\\3RDPARTY.DAT"), expected);
      EXPECT_EQ(writer.WriteLine("ADDED"), c.followed ? dos::kOk : dos::kDiskWriteError);
      EXPECT_EQ(writer.Close(), dos::kOk);
    }
    EXPECT_EQ(tree.ReadFile("shared/3RDPARTY.DAT"), c.followed ? "OLD\r\nADDED\r\n" : "OLD\r\n");
    {
      dos::TextWriter writer;
      ASSERT_EQ(writer.Create("C:\\LORD\\3RDPARTY.DAT"), expected);
      writer.WriteLine("NEW");
      EXPECT_EQ(writer.Close(), dos::kOk);
    }
    tree.WriteFile("lord/MIREFEN.DEL", "RENAMED\r\n");
    EXPECT_EQ(dos::Rename("C:\\LORD\\MIREFEN.DEL", "C:\\LORD\\3RDPARTY.DAT"), expected);
    EXPECT_EQ(tree.ReadFile("shared/3RDPARTY.DAT"), c.followed ? "RENAMED\r\n" : "OLD\r\n");
    EXPECT_TRUE(std::filesystem::is_symlink(tree.Host("lord/3RDPARTY.DAT")));
    EXPECT_EQ(Listing("shared"), std::vector<std::string>{"3RDPARTY.DAT"});
    std::filesystem::remove(tree.Host("lord/MIREFEN.DEL"));
  }
}

// The facts of a file (sizes and times of the status) are looked at as the file is read: a link
// that may not be followed tells nothing of the file it names. A lock is its name alone, so that
// a link there, dangling or not, is the lock that is there, as the lock routines find it.
TEST_F(DosFilesTest, FactsFollowALinkOnlyWhereAReadWould) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the links other owners";
  constexpr uid_t kNode = 4711;
  struct Case {
    const char* what;
    uid_t link_owner;
    bool dangling;
    bool lock;
    int error;
    bool exists;
    std::uint64_t size;
  };
  const Case cases[] = {
      {"a node's link to a file", kNode, false, false, dos::kAccessDenied, false, 0},
      {"the runner's link to a file", 0, false, false, dos::kOk, true, 12},
      {"the runner's dangling link", 0, true, false, dos::kOk, false, 0},
      {"a node's link as a lock", kNode, false, true, dos::kOk, true, 0},
      {"a dangling link as a lock", kNode, true, true, dos::kOk, true, 0},
  };
  tree.WriteFile("hidden/SECRET", "twelve bytes");
  tree.MakeDir("mire");
  ChangeMode("mire", 0777);
  const std::string link = tree.Host("mire/MIREPLAY.DAT");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(link);
    std::filesystem::create_symlink(tree.Host(c.dangling ? "hidden/GONE" : "hidden/SECRET"), link);
    ASSERT_EQ(lchown(link.c_str(), c.link_owner, 0), 0);
    const dos::FileFacts facts = c.lock ? dos::LookUpLock("C:\\MIRE\\MIREPLAY.DAT")
                                        : dos::LookUpFile("C:\\MIRE\\MIREPLAY.DAT");
    EXPECT_EQ(facts.error, c.error);
    EXPECT_EQ(facts.exists, c.exists);
    EXPECT_EQ(facts.regular, c.exists && !c.lock);
    if (!c.lock) {
      EXPECT_EQ(facts.size, c.size);
    }
  }
}

// A followed link may name a file on another file system, which no rename reaches: the file
// renamed onto the link is copied there whole, through a work file beside that file.
TEST_F(DosFilesTest, ARenameOntoALinkToAnotherFileSystemPutsTheFileThere) {
  struct stat here, there;
  if (stat(tree.root().c_str(), &here) != 0 || stat("/dev/shm", &there) != 0 ||
      here.st_dev == there.st_dev)
    GTEST_SKIP() << "needs /dev/shm on a file system of its own";
  std::string folder = "/dev/shm/mirecfg-test-XXXXXX";
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  const std::string list = folder + "/3RDPARTY.DAT";
  std::ofstream(list, std::ios::binary) << "OLD\r\n";
  ASSERT_EQ(chmod(list.c_str(), 0640), 0);
  tree.MakeDir("lord");
  std::filesystem::create_symlink(list, tree.Host("lord/3RDPARTY.DAT"));
  tree.WriteFile("lord/MIREFEN.DEL", "NEW\r\n");
  EXPECT_EQ(dos::Rename("C:\\LORD\\MIREFEN.DEL", "C:\\LORD\\3RDPARTY.DAT"), dos::kOk);
  EXPECT_EQ(testing_support::ReadHostFile(list), "NEW\r\n");
  struct stat info;
  ASSERT_EQ(stat(list.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(Listing("lord"), std::vector<std::string>{"3RDPARTY.DAT"});
  EXPECT_TRUE(std::filesystem::is_symlink(tree.Host("lord/3RDPARTY.DAT")));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                          std::filesystem::directory_iterator()),
            1);
  std::filesystem::remove_all(folder);
}

// Where a file is expected, a FIFO is refused at once, never waited on; so is a folder.
TEST_F(DosFilesTest, AFifoOrFolderInAFilesPlaceIsRefusedWithoutWaiting) {
  tree.MakeDir("mire/MF-USAGE.TXT");
  ASSERT_EQ(mkfifo(tree.Host("mire/MIREPLAY.DAT").c_str(), 0666), 0);
  for (const char* name : {"C:\\MIRE\\MIREPLAY.DAT", "C:\\MIRE\\MF-USAGE.TXT"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadOpen(name), dos::kAccessDenied);
    EXPECT_EQ(RecordOpen(name), dos::kAccessDenied);
    EXPECT_EQ(AppendText(name), dos::kAccessDenied);
    EXPECT_EQ(CreateText(name), dos::kAccessDenied);
  }
}

// A run stopped from outside (a signal, a closed output) while it appends puts the file back
// as it was, also after more text than a buffer holds has reached it; an append that is done
// stays.
TEST_F(DosFilesTest, AnAppendStoppedFromOutsideIsPutBack) {
  const std::string old_text =
      "report\r\nend\x1a"
      "after the end";
  const std::string text(200000, 'x');
  for (const bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "closed, then stopped" : "stopped while appending");
    tree.WriteFile("mire/MF-USAGE.TXT", old_text);
    dos::TextWriter writer;
    ASSERT_EQ(writer.Append("C:\\MIRE\\MF-USAGE.TXT"), dos::kOk);
    ASSERT_EQ(writer.Write(text), dos::kOk);
    if (closed) {
      ASSERT_EQ(writer.Close(), dos::kOk);
    }
    platform::RemoveHeldLocks();
    EXPECT_EQ(tree.ReadFile("mire/MF-USAGE.TXT"), closed ? "report\r\nend\r\n" + text : old_text);
  }
}

// A work file that a killed run left behind is cleared away by the next run that holds the
// file's lock, and only then: without the lock it may be another run's, still being written.
TEST_F(DosFilesTest, AbandonedWorkFilesGoUnderTheLock) {
  tree.WriteFile("mire/MIREFEN.CFG", "old\r\n");
  tree.WriteFile("mire/MIREFEN.CFG.mirecfg-new.0badf00d", "left by a killed run");
  tree.WriteFile("mire/mirefen.cfg.mirecfg-new", "left by an older version");
  tree.WriteFile("mire/MF-USAGE.TXT.mirecfg-new.12345678", "another file's");
  const std::vector<std::string> before = Listing("mire");
  {
    dos::TextWriter writer;
    ASSERT_EQ(writer.Create("C:\\MIRE\\MIREFEN.CFG"), dos::kOk);
    EXPECT_EQ(writer.Close(), dos::kOk);
  }
  EXPECT_EQ(Listing("mire"), before);
  std::string lock;
  int fd = -1;
  ASSERT_EQ(dos::CreateExclusive("C:\\MIRE\\MIREFEN.CFX", &lock, &fd), dos::kOk);
  platform::NoteLockTaken(lock, fd);
  {
    dos::TextWriter writer;
    ASSERT_EQ(writer.Create("C:\\MIRE\\MIREFEN.CFG"), dos::kOk);
    EXPECT_EQ(writer.Close(), dos::kOk);
  }
  EXPECT_EQ(Listing("mire"), (std::vector<std::string>{"MF-USAGE.TXT.mirecfg-new.12345678",
                                                       "MIREFEN.CFG", "MIREFEN.CFX"}));
  EXPECT_EQ(platform::ReleaseLock(lock), 0);
}

TEST_F(DosFilesTest, EraseRemovesTheFileInAnySpelling) {
  tree.WriteFile("Lord/Out.12", "x");
  EXPECT_EQ(dos::Erase("C:\\LORD\\OUT.12"), dos::kOk);
  EXPECT_FALSE(tree.Exists("Lord/Out.12"));
  EXPECT_EQ(dos::Erase("C:\\LORD\\OUT.12"), dos::kFileNotFound);
}

TEST_F(DosFilesTest, ExclusiveCreateSeesTheLockInAnySpelling) {
  tree.MakeDir("lord");
  std::string host;
  ASSERT_EQ(dos::CreateExclusive("C:\\LORD\\3rdParty.daX", &host), dos::kOk);
  EXPECT_EQ(host, tree.Host("lord/3RDPARTY.DAX"));
  EXPECT_EQ(tree.ReadFile("lord/3RDPARTY.DAX"), "");
  EXPECT_EQ(dos::CreateExclusive("C:\\LORD\\3RDPARTY.DAX"), dos::kFileExists);
  tree.WriteFile("lord/lognow.txx", "");
  EXPECT_EQ(dos::CreateExclusive("C:\\LORD\\LOGNOW.TXX"), dos::kFileExists);
  EXPECT_EQ(Listing("lord"), (std::vector<std::string>{"3RDPARTY.DAX", "lognow.txx"}));
}

TEST_F(DosFilesTest, TheObserverSeesEveryOpenButNoPresenceTest) {
  tree.WriteFile("mire/MIREFEN.CFG", "A\r\n");
  std::vector<std::string> seen;
  dos::SetOpenObserver([&seen](std::string_view dos_name, const std::string& host) {
    seen.push_back(std::string(dos_name) + " " + host);
  });
  dos::CanOpenForReading("C:\\MIRE\\MIREFEN.CFG");
  dos::CreateExclusive("C:\\MIRE\\MIREFEN.CFX");
  {
    dos::TextReader reader;
    reader.Open("C:\\MIRE\\mirefen.cfg");
    reader.Open("C:\\MIRE\\MISSING.CFG");
    dos::TextWriter writer;
    writer.Append("C:\\MIRE\\MIREFEN.CFG");
    writer.Create("C:\\MIRE\\MF-Usage.txt");
    dos::RecordReader records;
    records.Open("C:\\MIRE\\MIREFEN.CFG", 115);
  }
  dos::SetOpenObserver(nullptr);
  const std::string mire = tree.Host("mire/");
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "C:\\MIRE\\mirefen.cfg " + mire + "MIREFEN.CFG",
                      "C:\\MIRE\\MISSING.CFG " + mire + "MISSING.CFG",
                      "C:\\MIRE\\MIREFEN.CFG " + mire + "MIREFEN.CFG",
                      "C:\\MIRE\\MF-Usage.txt " + mire + "MF-USAGE.TXT",
                      "C:\\MIRE\\MIREFEN.CFG " + mire + "MIREFEN.CFG",
                  }));
}

}  // namespace
