// The program's own path, PATH seen as DOS, the DOS file search, full-path expansion and the
// split of a path.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "support/scoped_path.h"
#include "support/temp_tree.h"

namespace {

namespace dos = platform::dos;
using testing_support::TempTree;

using testing_support::ScopedPath;

// Each row stands in C:\BBS\NODE. The bare name is tried there first, then each list entry joined
// with the name, and the first plain file wins. The result is the joined text as the list spells
// it, not a full path, so a hit through \LORD comes back without a drive letter.
TEST(DosSearchTest, FileSearchTriesTheNameAloneThenEachEntryInOrder) {
  const std::string list = "C:\\DOS;C:\\UTIL\\;\\LORD;;C:\\;C:\\BBS\\;C:\\BBS\\LORD\\";
  struct Case {
    std::vector<std::string> files;
    std::vector<std::string> folders;  // named like the file, never a match
    std::string found;
  };
  const Case cases[] = {
      {{"bbs/node/lord.exe", "dos/LORD.EXE"}, {}, "LORD.EXE"},
      {{"dos/LORD.EXE", "util/lord.exe"}, {}, "C:\\DOS\\LORD.EXE"},
      {{"util/Lord.Exe", "lord/LORD.EXE"}, {}, "C:\\UTIL\\LORD.EXE"},
      {{"lord/LORD.EXE", "LORD.EXE"}, {"dos/LORD.EXE", "util/LORD.EXE"}, "\\LORD\\LORD.EXE"},
      {{"LORD.EXE", "bbs/LORD.EXE"}, {}, "\\LORD.EXE"},
      {{"bbs/lord/LORD.EXE"}, {"bbs/node/LORD.EXE", "LORD/LORD.EXE"}, "C:\\BBS\\LORD\\LORD.EXE"},
      {{"bbs/node/LORD.EXE.BAK", "elsewhere/LORD.EXE"}, {"bbs/LORD.EXE"}, ""},
  };
  for (const Case& c : cases) {
    TempTree tree;
    // Not every row puts something in this folder, yet the ChangeDir below needs it.
    tree.MakeDir("bbs/node");
    for (const std::string& file : c.files) tree.WriteFile(file, "MZ");
    for (const std::string& folder : c.folders) tree.MakeDir(folder);
    tree.ChangeDir("bbs/node");
    EXPECT_EQ(dos::FileSearch("LORD.EXE", list), c.found) << c.found;
  }
}

TEST(DosSearchTest, FileSearchJoinsEntriesOnlyWhereNeeded) {
  TempTree tree;
  tree.WriteFile("d/LORD.EXE", "MZ");
  tree.WriteFile("c/games/LORD.EXE", "MZ");
  dos::SetDriveMap({{'C', tree.Host("c")}, {'D', tree.Host("d")}});
  tree.ChangeDir("c");
  // No backslash goes in after a colon, so the name stays relative to drive D:. The current
  // directory is on C:, so that means D:'s root.
  EXPECT_EQ(dos::FileSearch("LORD.EXE", "D:"), "D:LORD.EXE");
  EXPECT_EQ(dos::FileSearch("lord.exe", "C:\\;games"), "games\\lord.exe");
  // Neither entry can match: E: is not mapped, and 75 characters, a backslash and the 8 of
  // LORD.EXE make 84, over the limit of 79.
  EXPECT_EQ(dos::FileSearch("LORD.EXE", "E:\\;" + std::string(75, 'X')), "");
  EXPECT_EQ(dos::FileSearch("", "C:\\GAMES"), "");
}

// The expansion needs nothing on disk: there is no lord folder and no drive E: here, and both
// still get a full path. A closing separator is kept, while ".." stops at the drive's root.
TEST(DosSearchTest, FullPathAddsDriveAndDirectoryAndResolvesDots) {
  TempTree tree;
  tree.MakeDir("c/Doors/Mire");
  tree.MakeDir("d");
  dos::SetDriveMap({{'C', tree.Host("c")}, {'D', tree.Host("d")}});
  tree.ChangeDir("c/Doors/Mire");
  struct Case {
    const char* name;
    const char* full;
  };
  const Case cases[] = {
      {"lord.exe", "C:\\DOORS\\MIRE\\LORD.EXE"},
      {"..\\lord\\lord.exe", "C:\\DOORS\\LORD\\LORD.EXE"},
      {"\\lord\\lord.exe", "C:\\LORD\\LORD.EXE"},
      {"C:lord.exe", "C:\\DOORS\\MIRE\\LORD.EXE"},
      {"d:lord.exe", "D:\\LORD.EXE"},
      {"d:..\\x", "D:\\X"},
      {"e:\\Games\\x", "E:\\GAMES\\X"},
      {"C:\\a\\.\\b\\..\\c", "C:\\A\\C"},
      {"c:/bbs/lord/", "C:\\BBS\\LORD\\"},
      {"\\..\\..\\x", "C:\\X"},
      {".", "C:\\DOORS\\MIRE"},
      {"..\\..\\..", "C:\\"},
      {"C:\\", "C:\\"},
      {"C:", "C:\\DOORS\\MIRE"},
      {"", "C:\\DOORS\\MIRE"},
  };
  for (const Case& c : cases) EXPECT_EQ(dos::FullPath(c.name), c.full) << c.name;
}

// In each row the three parts joined give the path back, so the separator stays with the directory
// and the dot with the extension. Only a dot after the last separator counts: C:\A.B\NAME has no
// extension.
TEST(DosSearchTest, SplitPathCutsAtTheLastBackslashOrColonAndTheLastDot) {
  // This directory has 104 characters, and the whole path in the last row 178: the split neither
  // applies the limit of 79 nor cuts long parts.
  const std::string deep = "C:\\" + std::string(100, 'D') + "\\";
  struct Case {
    std::string path;
    std::string directory;
    std::string name;
    std::string extension;
  };
  const Case cases[] = {
      {"C:\\BBS\\LORD\\LORD.EXE", "C:\\BBS\\LORD\\", "LORD", ".EXE"},
      {"LORD.EXE", "", "LORD", ".EXE"},
      {"C:LORD.EXE", "C:", "LORD", ".EXE"},
      {"C:\\BBS\\LORD\\", "C:\\BBS\\LORD\\", "", ""},
      {"C:\\A.B\\NAME", "C:\\A.B\\", "NAME", ""},
      {"ARCHIVE.TAR.GZ", "", "ARCHIVE.TAR", ".GZ"},
      {"OUT.", "", "OUT", "."},
      {"", "", "", ""},
      {deep + std::string(70, 'N') + ".EXT", deep, std::string(70, 'N'), ".EXT"},
  };
  for (const Case& c : cases) {
    dos::PathParts parts = dos::SplitPath(c.path);
    EXPECT_EQ(parts.directory, c.directory) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
    EXPECT_EQ(parts.extension, c.extension) << c.path;
  }
}

// Dots and doubled slashes are taken out of the text alone. That is why /a need not exist, and why
// the link in mire is not replaced by its target in build.
TEST(DosSearchTest, OwnPathIsMadeAbsoluteLexicallyAndKeepsLinks) {
  TempTree tree;
  tree.WriteFile("build/real-program", "ELF");
  tree.MakeDir("mire");
  std::filesystem::create_symlink(tree.Host("build/real-program"), tree.Host("mire/MIRECFG.EXE"));
  tree.ChangeDir("");
  // Taken after the change of directory, since current_path gives a path with its links resolved,
  // which may differ from the tree's own spelling.
  const std::string here = std::filesystem::current_path().string();
  struct Case {
    std::string argv0;
    std::string host;
  };
  const Case cases[] = {
      {"/a/./b/../MIRECFG.EXE", "/a/MIRECFG.EXE"},
      {"mire/MIRECFG.EXE", here + "/mire/MIRECFG.EXE"},
      {"./mire/../mire//MIRECFG.EXE", here + "/mire/MIRECFG.EXE"},
      {"../" + std::filesystem::path(here).filename().string() + "/mire/MIRECFG.EXE",
       here + "/mire/MIRECFG.EXE"},
  };
  for (const Case& c : cases) EXPECT_EQ(dos::HostPathOfProgram(c.argv0.c_str()), c.host) << c.argv0;
  EXPECT_EQ(dos::HostPathOfProgram(""), std::nullopt);
  EXPECT_EQ(dos::HostPathOfProgram(nullptr), std::nullopt);
}

TEST(DosSearchTest, OwnPathWithoutSlashIsLookedUpAlongPath) {
  TempTree tree;
  tree.WriteFile("noexec/MIRECFG.EXE", "ELF");
  tree.MakeDir("folder/MIRECFG.EXE");
  tree.WriteFile("bin/MIRECFG.EXE", "ELF");
  tree.WriteFile("later/MIRECFG.EXE", "ELF");
  tree.WriteFile("here/MIRECFG.EXE", "ELF");
  // The modes are set outright because the look-up goes by them: without the execute bit a file is
  // passed over, as the one in noexec is.
  for (const char* file : {"bin/MIRECFG.EXE", "later/MIRECFG.EXE", "here/MIRECFG.EXE"})
    ASSERT_EQ(chmod(tree.Host(file).c_str(), 0755), 0);
  ASSERT_EQ(chmod(tree.Host("noexec/MIRECFG.EXE").c_str(), 0644), 0);
  tree.ChangeDir("here");
  const std::string here = std::filesystem::current_path().string();
  const std::string root = std::filesystem::path(here).parent_path().string();
  {
    const std::string path = root + "/missing:" + root + "/noexec:" + root + "/folder:" + root +
                             "/bin:" + root + "/later";
    ScopedPath scoped(path.c_str());
    // A missing folder, a file that cannot be run and a folder of the same name are passed over,
    // and bin comes before later. The runnable file in the current directory does not count, as no
    // entry leads there.
    EXPECT_EQ(dos::HostPathOfProgram("MIRECFG.EXE"), root + "/bin/MIRECFG.EXE");
    EXPECT_EQ(dos::HostPathOfProgram("OTHER.EXE"), std::nullopt);
  }
  {
    // An empty entry is the current directory, as in a shell.
    const std::string path = root + "/noexec::" + root + "/bin";
    ScopedPath scoped(path.c_str());
    EXPECT_EQ(dos::HostPathOfProgram("MIRECFG.EXE"), here + "/MIRECFG.EXE");
  }
}

TEST(DosSearchTest, PathVariableKeepsTheEntriesOnMappedDrivesInDosForm) {
  TempTree tree;
  tree.MakeDir("c/dos");
  tree.MakeDir("d/util");
  dos::SetDriveMap({{'C', tree.Host("c")}, {'D', tree.Host("d")}});
  tree.ChangeDir("c/dos");
  {
    // Entries outside both drives are dropped, even elsewhere, which is in the tree but under
    // neither root. The relative entry sub is taken from the current directory and becomes
    // C:\DOS\SUB, although no such folder exists.
    const std::string path = "/usr/bin:" + tree.Host("c/dos") + ":" + tree.Host("d/Util/") + ":" +
                             tree.Host("c") + ":sub:" + tree.Host("elsewhere");
    ScopedPath scoped(path.c_str());
    EXPECT_EQ(dos::DosPathVariable(), "C:\\DOS;D:\\UTIL;C:\\;C:\\DOS\\SUB");
  }
  {
    ScopedPath scoped("/usr/bin:/bin");
    EXPECT_EQ(dos::DosPathVariable(), "");
  }
  {
    ScopedPath scoped(std::nullopt);
    EXPECT_EQ(dos::DosPathVariable(), "");
  }
}

}  // namespace
