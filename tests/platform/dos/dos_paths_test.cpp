// DOS names through the drive map: parsing the map, the current directory, case-blind lookup,
// relative and rooted names, the 79-character limit and the DOS form of host paths.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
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

TEST_F(DosPathsTest, DriveMapParserAcceptsWellFormedMaps) {
  tree.MakeDir("games");
  const std::string root = tree.root();
  struct Case {
    std::string map;
    std::vector<std::pair<char, std::string>> expected;
  };
  const Case cases[] = {
      {"C=/", {{'C', "/"}}},
      {"c=" + root, {{'C', root}}},
      {"C=" + root + "/;d=" + root + "/./games", {{'C', root}, {'D', root + "/games"}}},
      {"Z=" + root + "//games/..", {{'Z', root}}},
  };
  for (const Case& c : cases) {
    std::vector<dos::DriveMapping> out;
    EXPECT_EQ(dos::ParseDriveMap(c.map, out), std::nullopt) << c.map;
    std::vector<std::pair<char, std::string>> got;
    for (const dos::DriveMapping& d : out) got.emplace_back(d.letter, d.host_root);
    EXPECT_EQ(got, c.expected) << c.map;
  }
}

TEST_F(DosPathsTest, DriveMapParserNamesTheBadEntry) {
  tree.WriteFile("plain.txt", "x");
  const std::string root = tree.root();
  struct Case {
    std::string map;
    std::string bad_entry;
    std::string problem;
  };
  const Case cases[] = {
      {"C=" + root + ";", "", "is empty"},
      {"C=" + root + ";;D=/", "", "is empty"},
      {"1=/", "1=/", "does not start with a drive letter"},
      {"CD=/", "CD=/", "does not start with a drive letter"},
      {"C:/", "C:/", "does not start with a drive letter"},
      {"=/", "=/", "does not start with a drive letter"},
      {"C=", "C=", "does not name an absolute host directory"},
      {"C=relative/dir", "C=relative/dir", "does not name an absolute host directory"},
      {"C=/;c=" + root, "c=" + root, "maps drive C: a second time"},
      {"C=" + root + "/missing", "C=" + root + "/missing", "does not exist"},
      {"C=" + root + "/plain.txt", "C=" + root + "/plain.txt", "is not a directory"},
  };
  for (const Case& c : cases) {
    std::vector<dos::DriveMapping> out = {{'Q', "/"}};
    std::optional<std::string> message = dos::ParseDriveMap(c.map, out);
    ASSERT_TRUE(message.has_value()) << c.map;
    EXPECT_NE(message->find("\"" + c.bad_entry + "\""), std::string::npos) << *message;
    EXPECT_NE(message->find(c.problem), std::string::npos) << *message;
    // A refused map leaves the caller's map as it was.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].letter, 'Q');
  }
  std::vector<dos::DriveMapping> out;
  EXPECT_TRUE(dos::ParseDriveMap("", out).has_value());
}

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

TEST_F(DosPathsTest, HostPathsInDosFormUseTheLongestMatchingRoot) {
  tree.MakeDir("bbs/games");
  dos::SetDriveMap({{'C', tree.root()}, {'D', tree.Host("bbs/games")}});
  struct Case {
    std::string host;
    std::optional<std::string> dos;
  };
  const Case cases[] = {
      {tree.root(), "C:\\"},
      {tree.root() + "/", "C:\\"},
      {tree.Host("bbs/Mire"), "C:\\BBS\\MIRE"},
      {tree.Host("bbs/./x/../Mire/"), "C:\\BBS\\MIRE"},
      {tree.Host("bbs/games"), "D:\\"},
      {tree.Host("bbs/games/lord/Lord.exe"), "D:\\LORD\\LORD.EXE"},
      {tree.Host("bbs/gamesX"), "C:\\BBS\\GAMESX"},
      {tree.root() + "-sibling", std::nullopt},
      {"/", std::nullopt},
      {"relative/path", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(dos::ToDosPath(c.host), c.dos) << c.host;
}

TEST_F(DosPathsTest, CurrentDirectoryOffTheMapIsRefused) {
  tree.MakeDir("mire");
  ASSERT_EQ(dos::SetCurrentHostDirectory(tree.Host("mire")), std::nullopt);
  EXPECT_TRUE(dos::SetCurrentHostDirectory(tree.root() + "-elsewhere").has_value());
  EXPECT_EQ(dos::CurrentDosDirectory(), "C:\\MIRE");
}

TEST_F(DosPathsTest, ResetGoesBackToDriveCAtTheHostRootAndTheRealCurrentDirectory) {
  tree.ChangeDir("");
  dos::SetCurrentHostDirectory("/");
  dos::SetOwnFullPath("C:\\X\\MIRECFG.EXE");
  dos::ResetForTests();
  ASSERT_EQ(dos::DriveMap().size(), 1u);
  EXPECT_EQ(dos::DriveMap()[0].letter, 'C');
  EXPECT_EQ(dos::DriveMap()[0].host_root, "/");
  EXPECT_EQ(dos::CurrentDosDirectory(), *dos::ToDosPath(std::filesystem::current_path().string()));
  EXPECT_EQ(dos::OwnFullPath(), "");
}

}  // namespace
