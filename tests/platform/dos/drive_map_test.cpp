// The drive map: parsing it, the current directory on it, the DOS form of host paths and the
// reset to the start values.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "support/temp_tree.h"

namespace {

namespace dos = platform::dos;
using testing_support::TempTree;

class DriveMapTest : public ::testing::Test {
 protected:
  TempTree tree;
};

// The parser hands back upper-case letters and tidied roots: a root ending in //games/.. comes out
// as the tree's root, with no trailing slash. The games folder is made first because a root that
// does not exist is refused.
TEST_F(DriveMapTest, DriveMapParserAcceptsWellFormedMaps) {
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
    // Plain pairs can be compared as a whole, which checks the number and the order of the
    // mappings too.
    for (const dos::DriveMapping& d : out) got.emplace_back(d.letter, d.host_root);
    EXPECT_EQ(got, c.expected) << c.map;
  }
}

TEST_F(DriveMapTest, DriveMapParserNamesTheBadEntry) {
  tree.WriteFile("plain.txt", "x");
  const std::string root = tree.root();
  struct Case {
    std::string map;
    std::string bad_entry;
    std::string problem;
  };
  // A semicolon separates entries, so one at the end leaves an empty last entry, which is refused.
  // Letters are compared without regard to case: after C=/ the entry c= is a second C:, and the
  // message quotes it as it was typed.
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
    // The mapping of Q: is a marker: if the parser touched the map before it found the bad entry,
    // the checks below would show it.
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
  // An empty map is an error too, not a map without drives.
  EXPECT_TRUE(dos::ParseDriveMap("", out).has_value());
}

// Roots match by whole path components after the dots are resolved: bbs/gamesX is not under D:'s
// root bbs/games and so falls to C:. The paths themselves need not exist.
TEST_F(DriveMapTest, HostPathsInDosFormUseTheLongestMatchingRoot) {
  tree.MakeDir("bbs/games");
  // D:'s root lies inside C:'s, so bbs/games/lord/Lord.exe fits both, and the longer root makes it
  // D:\LORD\LORD.EXE.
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

TEST_F(DriveMapTest, CurrentDirectoryOffTheMapIsRefused) {
  tree.MakeDir("mire");
  ASSERT_EQ(dos::SetCurrentHostDirectory(tree.Host("mire")), std::nullopt);
  // A refusal comes back as a message and leaves the directory set before in force, which the next
  // check confirms.
  EXPECT_TRUE(dos::SetCurrentHostDirectory(tree.root() + "-elsewhere").has_value());
  EXPECT_EQ(dos::CurrentDosDirectory(), "C:\\MIRE");
}

TEST_F(DriveMapTest, ResetGoesBackToDriveCAtTheHostRootAndTheRealCurrentDirectory) {
  tree.ChangeDir("");
  dos::SetCurrentHostDirectory("/");
  dos::SetOwnFullPath("C:\\X\\MIRECFG.EXE");
  dos::ResetForTests();
  ASSERT_EQ(dos::DriveMap().size(), 1u);
  EXPECT_EQ(dos::DriveMap()[0].letter, 'C');
  EXPECT_EQ(dos::DriveMap()[0].host_root, "/");
  // With C: at the host's root, an absolute path such as /tmp/x has a DOS form, C:\TMP\X, so there
  // is a value to dereference here.
  EXPECT_EQ(dos::CurrentDosDirectory(), *dos::ToDosPath(std::filesystem::current_path().string()));
  EXPECT_EQ(dos::OwnFullPath(), "");
}

}  // namespace
