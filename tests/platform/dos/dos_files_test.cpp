// DOS file operations on real files: error numbers, the presence tests, erase, rename and the
// open observer.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dos_test_support.h"
#include "platform/dos/dos.h"
#include "support/temp_tree.h"

namespace {

namespace dos = platform::dos;
using DosFilesTest = dos_testing::DosFilesTest;
using dos_testing::ReadOpen;

// This and the helpers below bring each operation to one shape, DOS name in and error number out,
// so that a table can hold them all. 115 is the record length to open with.
int RecordOpen(std::string_view name) {
  dos::RecordReader reader;
  return reader.Open(name, 115);
}

// When the creation works, the result of Close is returned, so an error met only on closing isn't
// lost.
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

// The target is a free name in an ordinary folder, so a failure comes from the source.
int RenameFile(std::string_view name) {
  return dos::Rename(name, "C:\\LIST\\NEW.DAT");
}

// Here the source is good and the name under test is the target. WORK.DEL is still there for the
// next case only because each of them is refused.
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
  // The modes are set after the files are written, since a folder with 0555 takes no new files.
  // 0200 allows writing but not reading, so UNREADABLE.DAT can be created anew but not opened for
  // reading. The refusals hold for an ordinary user; root isn't bound by these bits.
  ChangeMode("list/readonly.dat", 0444);
  ChangeMode("list/unreadable.dat", 0200);
  ChangeMode("locked", 0555);

  struct Case {
    const char* what;
    std::function<int(std::string_view)> operation;
    const char* name;
    int error;
  };
  // A missing name gives kFileNotFound where its folder exists and kPathNotFound where the folder
  // is missing. A folder in a file's place gives kAccessDenied, but kFileExists for the exclusive
  // creation, which needs the name to be free. INSIDE.DAT can be read in its locked folder, yet
  // creating, appending, erasing and renaming there are refused.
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
  // 0222 takes the right to read away. The unreadable file, the folder named LORD.EXE, the missing
  // file and the missing folder get the same answer, false: this call doesn't tell the reasons
  // apart.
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
  // Run twice with the same names, first without and then with free descriptors, so that the
  // difference lies in the descriptors alone.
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
    // dup returns the lowest free number, which becomes the limit. With 0 to 4 in use it is 5, a
    // limit of 5 allows the numbers 0 to 4, and so the next open fails.
    const int lowest_free = dup(0);
    ASSERT_GE(lowest_free, 0);
    close(lowest_free);
    // The copy keeps the hard limit, so the soft one may be raised again afterwards.
    rlimit no_more = old_limit;
    no_more.rlim_cur = static_cast<rlim_t>(lowest_free);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &no_more), 0);
    // The answers are only stored here and judged after the limit is restored, when reporting a
    // failure has descriptors to use.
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
    // Missing is an answer and not an error: MISSING.DAT gives kOk with present false.
    EXPECT_EQ(answers[i].error, dos::kOk) << names[i];
    EXPECT_EQ(answers[i].present, present[i]) << names[i];
  }
}

// A listing of one folder that fails after its first entry, as readdir does with EOVERFLOW where
// the host cannot describe an entry (a 32-bit build without large files, on a file system with
// 64-bit inode numbers or directory offsets); every other folder lists as usual.
ino_t failing_folder = 0;
// Takes the place of readdir, so it has the same signature. The folder is recognised by the inode
// number of its open descriptor, as the call gets no name.
dirent* ReadFailingPartWay(DIR* dir) {
  struct stat info;
  if (fstat(dirfd(dir), &info) != 0 || info.st_ino != failing_folder) return readdir(dir);
  // The first entry is given, the next read fails: glibc's listing position is 0 before it.
  if (telldir(dir) == 0) return readdir(dir);
  // readdir returns null at the end and on failure alike; only errno tells the two apart.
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
  // Gives -1 for a file that is there, else the error. present starts as true, so a probe that
  // fails without clearing it returns -1 and is noticed.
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
  // The last value is the answer when the folder lists. With the failing listing each case must
  // give kAccessDenied instead, also the missing file (else kOk) and the erase (else
  // kFileNotFound). The create new case is refused both times, the second time because
  // 3rdParty.dat exists.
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
  // The failing round comes first, because it must change nothing; the later round does, emptying
  // 3rdParty.dat and making 3RDPARTY.DAX.
  for (const Case& c : cases) {
    EXPECT_EQ(c.run(), dos::kAccessDenied) << c.what;
    EXPECT_EQ(Listing("LORD"), before) << c.what;
  }
  // This answer has no room for an error, so a name that can't be looked up counts as unreadable.
  EXPECT_FALSE(dos::CanOpenForReading("C:\\LORD\\MIREPLAY.DAT"));
  dos::SetReadFolderEntryForTests(nullptr);
  // With the real listing back the same calls give their usual answers, so the failure isn't
  // remembered.
  for (const Case& c : cases) EXPECT_EQ(c.run(), c.listed) << c.what;
  EXPECT_TRUE(dos::CanOpenForReading("C:\\LORD\\MIREPLAY.DAT"));
}

TEST_F(DosFilesTest, RenameReplacesTheTargetUnderItsOwnSpelling) {
  tree.WriteFile("lord/3rdparty.dat", "OLD\r\n");
  tree.WriteFile("lord/MIREFEN.DEL", "NEW\r\n");
  // The source is found although it is spelt in capitals on the host, and the target keeps the
  // small letters it had there.
  ASSERT_EQ(dos::Rename("C:\\LORD\\mirefen.del", "C:\\LORD\\3RDPARTY.DAT"), dos::kOk);
  EXPECT_EQ(Listing("lord"), std::vector<std::string>{"3rdparty.dat"});
  EXPECT_EQ(tree.ReadFile("lord/3rdparty.dat"), "NEW\r\n");
  // A new name is made in upper case.
  ASSERT_EQ(dos::Rename("C:\\LORD\\3RDPARTY.DAT", "C:\\LORD\\list.bak"), dos::kOk);
  EXPECT_EQ(Listing("lord"), std::vector<std::string>{"LIST.BAK"});
}

// A followed link may name a file on another file system, which no rename reaches: the file
// renamed onto the link is copied there whole, through a work file beside that file.
TEST_F(DosFilesTest, ARenameOntoALinkToAnotherFileSystemPutsTheFileThere) {
  struct stat here, there;
  // On one file system a plain rename would reach the file and the copy wouldn't be tested.
  if (stat(tree.root().c_str(), &here) != 0 || stat("/dev/shm", &there) != 0 ||
      here.st_dev == there.st_dev)
    GTEST_SKIP() << "needs /dev/shm on a file system of its own";
  // mkdtemp writes the name it chose over the six X's, hence a string that can be changed.
  std::string folder = "/dev/shm/mirecfg-test-XXXXXX";
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  const std::string list = folder + "/3RDPARTY.DAT";
  std::ofstream(list, std::ios::binary) << "OLD\r\n";
  // A mode unlike the usual default, so that a copy which lost the old file's mode would be
  // noticed.
  ASSERT_EQ(chmod(list.c_str(), 0640), 0);
  tree.MakeDir("lord");
  std::filesystem::create_symlink(list, tree.Host("lord/3RDPARTY.DAT"));
  tree.WriteFile("lord/MIREFEN.DEL", "NEW\r\n");
  EXPECT_EQ(dos::Rename("C:\\LORD\\MIREFEN.DEL", "C:\\LORD\\3RDPARTY.DAT"), dos::kOk);
  EXPECT_EQ(testing_support::ReadHostFile(list), "NEW\r\n");
  struct stat info;
  ASSERT_EQ(stat(list.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  // MIREFEN.DEL is gone, as after a plain rename.
  EXPECT_EQ(Listing("lord"), std::vector<std::string>{"3RDPARTY.DAT"});
  EXPECT_TRUE(std::filesystem::is_symlink(tree.Host("lord/3RDPARTY.DAT")));
  // A single file in the folder means that the work file used for the copy is no longer there.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                          std::filesystem::directory_iterator()),
            1);
  std::filesystem::remove_all(folder);
}

// Where a file is expected, a FIFO is refused at once, never waited on; so is a folder.
TEST_F(DosFilesTest, AFifoOrFolderInAFilesPlaceIsRefusedWithoutWaiting) {
  tree.MakeDir("mire/MF-USAGE.TXT");
  // A plain open of a FIFO for reading waits until someone opens it for writing, and here nobody
  // does, so a wait would hang the test.
  ASSERT_EQ(mkfifo(tree.Host("mire/MIREPLAY.DAT").c_str(), 0666), 0);
  for (const char* name : {"C:\\MIRE\\MIREPLAY.DAT", "C:\\MIRE\\MF-USAGE.TXT"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadOpen(name), dos::kAccessDenied);
    EXPECT_EQ(RecordOpen(name), dos::kAccessDenied);
    EXPECT_EQ(AppendText(name), dos::kAccessDenied);
    EXPECT_EQ(CreateText(name), dos::kAccessDenied);
  }
}

TEST_F(DosFilesTest, EraseRemovesTheFileInAnySpelling) {
  tree.WriteFile("Lord/Out.12", "x");
  EXPECT_EQ(dos::Erase("C:\\LORD\\OUT.12"), dos::kOk);
  EXPECT_FALSE(tree.Exists("Lord/Out.12"));
  EXPECT_EQ(dos::Erase("C:\\LORD\\OUT.12"), dos::kFileNotFound);
}

TEST_F(DosFilesTest, TheObserverSeesEveryOpenButNoPresenceTest) {
  tree.WriteFile("mire/MIREFEN.CFG", "A\r\n");
  std::vector<std::string> seen;
  dos::SetOpenObserver([&seen](std::string_view dos_name, const std::string& host) {
    seen.push_back(std::string(dos_name) + " " + host);
  });
  // Neither this presence test nor the exclusive creation after it may appear in seen.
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
  // The DOS name comes as the caller spelt it, the host name as the file is spelt on disk, or in
  // capitals where there is none yet. MISSING.CFG shows that an open is reported even when it
  // fails.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "C:\\MIRE\\mirefen.cfg " + mire + "MIREFEN.CFG",
                      "C:\\MIRE\\MISSING.CFG " + mire + "MISSING.CFG",
                      "C:\\MIRE\\MIREFEN.CFG " + mire + "MIREFEN.CFG",
                      "C:\\MIRE\\MF-Usage.txt " + mire + "MF-USAGE.TXT",
                      "C:\\MIRE\\MIREFEN.CFG " + mire + "MIREFEN.CFG",
                  }));
}

}  // namespace
