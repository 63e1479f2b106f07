// DOS names resolved to host paths: case-blind lookup, relative and rooted names against the
// current directory, missing or unmapped places on the way and the 79-character limit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "support/temp_tree.h"

namespace {

namespace dos = platform::dos;
using testing_support::TempTree;

class DosPathsTest : public ::testing::Test {
 protected:
  TempTree tree;
};

TEST_F(DosPathsTest, LookupIgnoresCaseAndPrefersTheExactSpelling) {
  tree.WriteFile("doors/Lord/3rdParty.dat", "");
  tree.WriteFile("doors/Lord/abc", "");
  tree.WriteFile("doors/Lord/Abc", "");
  tree.WriteFile("doors/Lord/ABC", "");
  struct Case {
    const char* dos_name;
    std::string host;
  };
  const Case cases[] = {
      {"C:\\DOORS\\LORD\\3RDPARTY.DAT", "doors/Lord/3rdParty.dat"},
      {"c:\\doors\\lord\\3rdparty.DAT", "doors/Lord/3rdParty.dat"},
      {"C:/Doors/LORD/3rdparty.dat", "doors/Lord/3rdParty.dat"},
      {"C:\\DOORS\\LORD\\Abc", "doors/Lord/Abc"},
      {"C:\\DOORS\\LORD\\abc", "doors/Lord/abc"},
      // No exact match: the first in sorted order.
      {"C:\\DOORS\\LORD\\aBC", "doors/Lord/ABC"},
      // Missing last component: spelled in upper case.
      {"C:\\DOORS\\LORD\\logNow.txt", "doors/Lord/LOGNOW.TXT"},
      {"C:\\doors\\newdir", "doors/NEWDIR"},
      {"C:\\", ""},
  };
  for (const Case& c : cases) {
    dos::HostPath host = dos::ToHostPath(c.dos_name);
    EXPECT_EQ(host.error, dos::kOk) << c.dos_name;
    EXPECT_EQ(host.path, tree.Host(c.host)) << c.dos_name;
  }
}

TEST_F(DosPathsTest, MissingOrUnmappedPlacesOnTheWayGivePathNotFound) {
  tree.WriteFile("doors/file.txt", "");
  const char* cases[] = {
      "C:\\MISSING\\FILE.TXT",
      "C:\\DOORS\\FILE.TXT\\X",  // a file is no directory
      "C:\\MISSING\\..\\DOORS\\FILE.TXT",
      "C:\\DOORS\\NEWDIR\\",  // a trailing backslash names a directory that must be there
      "E:\\FILE.TXT",         // no such drive
      "",
  };
  for (const char* name : cases) {
    EXPECT_EQ(dos::ToHostPath(name).error, dos::kPathNotFound) << name;
  }
  EXPECT_EQ(dos::ToHostPath(std::string_view("A\0B", 3)).error, dos::kPathNotFound);
}

TEST_F(DosPathsTest, RelativeAndRootedNamesFollowTheCurrentDirectory) {
  const std::string other = tree.Host("other");
  tree.MakeDir("other");
  tree.MakeDir("Doors/Mire");
  tree.MakeDir("Doors/Lord");
  dos::SetDriveMap({{'C', tree.root()}, {'D', other}});
  ASSERT_EQ(dos::SetCurrentHostDirectory(tree.Host("Doors/Mire")), std::nullopt);
  EXPECT_EQ(dos::CurrentDrive(), 'C');
  EXPECT_EQ(dos::CurrentDosDirectory(), "C:\\DOORS\\MIRE");
  struct Case {
    const char* dos_name;
    std::string host;
  };
  const Case cases[] = {
      {"MIREFEN.CFG", tree.Host("Doors/Mire/MIREFEN.CFG")},
      {".\\MIREFEN.CFG", tree.Host("Doors/Mire/MIREFEN.CFG")},
      {"..\\LORD\\3RDPARTY.DAT", tree.Host("Doors/Lord/3RDPARTY.DAT")},
      {"../lord/3rdparty.dat", tree.Host("Doors/Lord/3RDPARTY.DAT")},
      {"\\DOORS\\X", tree.Host("Doors/X")},
      {"/doors/x", tree.Host("Doors/X")},
      {"C:X", tree.Host("Doors/Mire/X")},
      {"c:..\\X", tree.Host("Doors/X")},
      {"C:\\X", tree.Host("X")},
      {"D:X", other + "/X"},  // another drive: its root
      {"D:\\X", other + "/X"},
      {"\\..\\..\\X", tree.Host("X")},  // never above the drive's root
      {".", tree.Host("Doors/Mire")},
  };
  for (const Case& c : cases) {
    dos::HostPath host = dos::ToHostPath(c.dos_name);
    EXPECT_EQ(host.error, dos::kOk) << c.dos_name;
    EXPECT_EQ(host.path, c.host) << c.dos_name;
  }
}

TEST_F(DosPathsTest, NamesOverSeventyNineCharactersAreRefusedNotCut) {
  tree.MakeDir("D");
  dos::SetCurrentHostDirectory(tree.Host("D"));
  const std::string name79 = "C:\\" + std::string(76, 'A');
  const std::string relative79(79, 'B');
  EXPECT_EQ(dos::ToHostPath(name79).error, dos::kOk);
  EXPECT_EQ(dos::ToHostPath(name79).path, tree.Host(std::string(76, 'A')));
  // The limit counts the name as given, not its expansion.
  EXPECT_EQ(dos::ToHostPath(relative79).path, tree.Host("D/" + relative79));
  EXPECT_EQ(dos::ToHostPath(name79 + "A").error, dos::kPathNotFound);
  EXPECT_EQ(dos::ToHostPath(relative79 + "B").error, dos::kPathNotFound);
}

}  // namespace
