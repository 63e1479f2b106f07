// Messages for standard error: control bytes shown escaped, text kept as it is; what the host
// saw of a failure, after a run-time error's report.
#include "platform/run_error.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "support/program_fixture.h"

namespace {

TEST(EscapeControls, ControlBytesAreShownAndTextIsKept) {
  struct Case {
    std::string message;
    std::string shown;
  };
  const Case cases[] = {
      {"Runtime error 3 at LockFile C:\\DOORS\\LORD\\3RDPARTY.DAX.",
       "Runtime error 3 at LockFile C:\\DOORS\\LORD\\3RDPARTY.DAX."},
      // A folder name that would retitle and clear the terminal.
      {"C:\\\x1b]0;owned\x07\x1b[2J\\MIREFEN.CFX", "C:\\\\x1b]0;owned\\x07\\x1b[2J\\MIREFEN.CFX"},
      {std::string("a\0b\tc\nd\re\x7f", 10), "a\\x00b\\x09c\\x0ad\\x0de\\x7f"},
      // C1 controls, alone (CSI 0x9b) and in UTF-8 (U+009B); printable UTF-8 stays.
      {"x\x9b"
       "2Jy",
       "x\\x9b2Jy"},
      {"x\xc2\x9b"
       "2Jy",
       "x\\xc2\\x9b2Jy"},
      {"Mire\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x90\x89", "Mire\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x90\x89"},
      // Bytes that are no UTF-8 at all: a stray continuation byte is a C1 control on a terminal
      // that reads bytes; the rest are shown as they are.
      {"\xe2\x94 \x82 \xa0\xff", "\xe2\\x94 \\x82 \xa0\xff"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::EscapeControls(c.message), c.shown) << c.shown;
}

}  // namespace

namespace {

namespace dos = platform::dos;

// What the host saw of a failed operation, as the line after a run-time error's report says it.
class HostFailureLineTest : public testing_support::ProgramTest {
 protected:
  // The line for the error an operation gave, at the place "Test NAME".
  std::string LineAfter(int error, const std::string& name) {
    return platform::HostFailureLine(error, "Test " + name);
  }
  // What the line says of who runs the program, and of a host file's owner and mode.
  static std::string Runner() { return "the program runs as "; }
  static std::string Mode(const std::string& host, const char* mode) {
    struct stat info;
    EXPECT_EQ(stat(host.c_str(), &info), 0) << host;
    return host + " belongs to " + getpwuid(info.st_uid)->pw_name + " (uid " +
           std::to_string(info.st_uid) + ") and group " + getgrgid(info.st_gid)->gr_name +
           " (gid " + std::to_string(info.st_gid) + "), mode " + mode;
  }
};

TEST_F(HostFailureLineTest, NamesTheHostPathAndTheSystemsReason) {
  tree.MakeDir("MIRE");
  tree.WriteFile("MIRE/SHORT.DAT", "12345");
  tree.MakeDir("MIRE/FOLDER.TXT");
  ASSERT_EQ(mkfifo(tree.Host("MIRE/PIPE.TXT").c_str(), 0644), 0);
  struct Case {
    const char* what;
    std::string name;
    std::function<int(const std::string&)> operation;
    int error;
    std::string line;
  };
  const auto read = [](const std::string& name) {
    dos::TextReader reader;
    return reader.Open(name);
  };
  const auto write = [](const std::string& name) {
    dos::TextWriter writer;
    return writer.Create(name);
  };
  const Case cases[] = {
      {"a file that is not there", "C:\\MIRE\\NONE.TXT", read, 2,
       "MIRECFG.EXE: on this host " + tree.Host("MIRE/NONE.TXT") + ": No such file or directory."},
      {"a folder on the way that is not there", "C:\\MIRE\\GONE\\X.TXT", read, 3,
       "MIRECFG.EXE: on this host " + tree.Host("MIRE/GONE") + ": No such file or directory."},
      {"a folder in a file's place", "C:\\MIRE\\FOLDER.TXT", write, 5,
       "MIRECFG.EXE: on this host " + tree.Host("MIRE/FOLDER.TXT") + ": Is a directory."},
      {"a FIFO in a file's place", "C:\\MIRE\\PIPE.TXT", read, 5,
       "MIRECFG.EXE: on this host " + tree.Host("MIRE/PIPE.TXT") + ": it is not a regular file."},
      {"a record file that ends inside a record", "C:\\MIRE\\SHORT.DAT",
       [](const std::string& name) {
         dos::RecordReader reader;
         std::uint8_t record[8];
         const int error = reader.Open(name, sizeof record);
         return error != dos::kOk ? error : reader.Read(record);
       },
       100,
       "MIRECFG.EXE: on this host " + tree.Host("MIRE/SHORT.DAT") +
           ": it ended before all the data asked for, or could not be read."},
      {"a name longer than DOS takes", "C:\\" + std::string(80, 'L'), read, 3,
       "MIRECFG.EXE: C:\\" + std::string(80, 'L') +
           " is longer than the 79 characters of a DOS name."},
      {"a drive that is not mapped", "Q:\\X.TXT", read, 3,
       "MIRECFG.EXE: Q:\\X.TXT lies on no drive of MIRECFG_DRIVES (C=" + tree.root() + ")."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.operation(c.name), c.error);
    EXPECT_EQ(LineAfter(c.error, c.name), c.line);
  }
}

TEST_F(HostFailureLineTest, APermissionRefusedNamesTheRunnerAndTheOwnersAndModes) {
  tree.MakeDir("MIRE");
  tree.WriteFile("MIRE/MIREFEN.CFG", "x\r\n");
  ASSERT_EQ(chmod(tree.Host("MIRE/MIREFEN.CFG").c_str(), 0444), 0);
  tree.MakeDir("LOCKED");
  ASSERT_EQ(chmod(tree.Host("LOCKED").c_str(), 0555), 0);
  struct Case {
    const char* what;
    std::function<int()> operation;
    std::string name;
    std::string path;     // the host path named
    std::string objects;  // what the line says of the files and folders
  };
  const Case cases[] = {
      // The lock cannot be made in a folder the runner may not write.
      {"a lock in a read-only folder", [] { return dos::CreateLock("C:\\LOCKED\\MIREFEN.CFX"); },
       "C:\\LOCKED\\MIREFEN.CFX", tree.Host("LOCKED"),
       "the folder " + Mode(tree.Host("LOCKED"), "dr-xr-xr-x")},
      {"a read-only file written anew",
       [] {
         dos::TextWriter writer;
         return writer.Create("C:\\MIRE\\MIREFEN.CFG");
       },
       "C:\\MIRE\\MIREFEN.CFG", tree.Host("MIRE/MIREFEN.CFG"),
       "the file " + Mode(tree.Host("MIRE/MIREFEN.CFG"), "-r--r--r--") + "; the folder " +
           Mode(tree.Host("MIRE"), "drwx------")},
  };
  ASSERT_EQ(chmod(tree.Host("MIRE").c_str(), 0700), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.operation(), 5);
    const std::string line = LineAfter(5, c.name);
    const std::string head = "MIRECFG.EXE: on this host " + c.path + ": Permission denied; " +
                             Runner() + getpwuid(geteuid())->pw_name + " (uid " +
                             std::to_string(geteuid()) + ", groups ";
    EXPECT_EQ(line.substr(0, head.size()), head) << line;
    const std::string tail = "); " + c.objects + ".";
    ASSERT_GE(line.size(), tail.size());
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
  }
}

// The failure named is the one reported: kept through the clean-up that works after it, but
// never one that a success the program checked has passed, nor one of another error; the
// reason is then the error's own.
TEST_F(HostFailureLineTest, TheFailureNamedIsTheOneReported) {
  tree.MakeDir("MIRE");
  tree.WriteFile("MIRE/THERE.TXT", "x\r\n");
  tree.WriteFile("MIRE/WORK.TXT", "new\r\n");
  tree.WriteFile("MIRE/LIST.TXT", "old\r\n");
  ASSERT_EQ(chmod(tree.Host("MIRE/LIST.TXT").c_str(), 0444), 0);
  // A work file that cannot take the list's place, and is erased before the report.
  ASSERT_EQ(dos::Rename("C:\\MIRE\\WORK.TXT", "C:\\MIRE\\LIST.TXT"), 5);
  ASSERT_EQ(dos::Erase("C:\\MIRE\\WORK.TXT"), dos::kOk);
  const std::string line = LineAfter(5, "C:\\MIRE\\WORK.TXT");
  const std::string head =
      "MIRECFG.EXE: on this host " + tree.Host("MIRE/LIST.TXT") + ": Permission denied; ";
  EXPECT_EQ(line.substr(0, head.size()), head) << line;
  EXPECT_NE(line.find("; the file " + Mode(tree.Host("MIRE/LIST.TXT"), "-r--r--r--") + "; "),
            std::string::npos)
      << line;

  dos::TextReader reader;
  ASSERT_EQ(reader.Open("C:\\MIRE\\NONE.TXT"), 2);
  platform::CheckIo(dos::kOk, "Test", "C:\\MIRE\\THERE.TXT");
  EXPECT_EQ(
      LineAfter(2, "C:\\MIRE\\THERE.TXT"),
      "MIRECFG.EXE: on this host " + tree.Host("MIRE/THERE.TXT") + ": No such file or directory.");
  ASSERT_EQ(reader.Open("C:\\MIRE\\NONE.TXT"), 2);
  EXPECT_EQ(LineAfter(101, "C:\\MIRE\\NONE.TXT"), "MIRECFG.EXE: on this host " +
                                                      tree.Host("MIRE/NONE.TXT") +
                                                      ": it could not be written whole.");
  // A place without a file (the heap) has nothing to add.
  EXPECT_EQ(LineAfter(203, ""), "");
  EXPECT_EQ(platform::HostFailureLine(203, "heap"), "");
}

// The whole report: the DOS line on the screen and standard error as ever, the host's line
// after it on standard error, and instead of it the reason of a refused name where there is one.
TEST_F(HostFailureLineTest, TheReportIsTheDosLineThenTheHostsLine) {
  tree.MakeDir("MIRE");
  EXPECT_EQ(Run([] {
              platform::CheckIo(dos::CreateLock("C:\\NOPE\\A.DAX"), "LockFile", "C:\\NOPE\\A.DAX");
            }),
            3);
  EXPECT_EQ(front_end.errors(),
            (std::vector<std::string>{"Runtime error 3 at LockFile C:\\NOPE\\A.DAX.",
                                      "MIRECFG.EXE: on this host " + tree.Host("NOPE") +
                                          ": No such file or directory."}));
}

}  // namespace
