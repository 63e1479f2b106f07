// Text files written anew or appended to on real files: CR LF lines under one spelling, the cut
// at a byte 26 near the end, a file made only where the name is free, and a file whole or as it
// was after a failing write, a writer given up, a stop from outside or a replace that keeps the
// old file's owner, group and mode.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dos_test_support.h"
#include "platform/dos/dos.h"
#include "platform/dos/held_locks.h"

namespace {

namespace dos = platform::dos;
using TextWriterTest = dos_testing::DosFilesTest;

TEST_F(TextWriterTest, CreateWritesCrLfLinesUnderOneSpelling) {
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

TEST_F(TextWriterTest, AFailingWriteOrFlushIsADiskWriteErrorAndLeavesTheFileAsItWas) {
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
TEST_F(TextWriterTest, AWriterNotClosedLeavesTheFileAsItWas) {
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
TEST_F(TextWriterTest, CreateNewRefusesANameThatIsThere) {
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

TEST_F(TextWriterTest, AppendCutsAtCtrlZNearTheEndAndStartsANewLine) {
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

// A file written anew, or renamed over another, takes the old one's place as it stood: owner,
// group and mode (set-uid and set-gid bits too). Its work file is of its own, never a name that
// was there, and no one else may read it on the way.
TEST_F(TextWriterTest, AFileReplacedKeepsItsOwnerGroupAndMode) {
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

// A run stopped from outside (a signal, a closed output) while it appends puts the file back
// as it was, also after more text than a buffer holds has reached it; an append that is done
// stays.
TEST_F(TextWriterTest, AnAppendStoppedFromOutsideIsPutBack) {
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
TEST_F(TextWriterTest, AbandonedWorkFilesGoUnderTheLock) {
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
  ASSERT_EQ(dos::CreateLock("C:\\MIRE\\MIREFEN.CFX"), dos::kOk);
  {
    dos::TextWriter writer;
    ASSERT_EQ(writer.Create("C:\\MIRE\\MIREFEN.CFG"), dos::kOk);
    EXPECT_EQ(writer.Close(), dos::kOk);
  }
  EXPECT_EQ(Listing("mire"), (std::vector<std::string>{"MF-USAGE.TXT.mirecfg-new.12345678",
                                                       "MIREFEN.CFG", "MIREFEN.CFX"}));
  EXPECT_EQ(dos::RemoveOwnLock("C:\\MIRE\\MIREFEN.CFX"), dos::kOk);
  EXPECT_FALSE(tree.Exists("mire/MIREFEN.CFX"));
}

}  // namespace
