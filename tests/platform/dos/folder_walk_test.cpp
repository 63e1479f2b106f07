// The walk from a drive's root to a name: links on the way, relative, absolute and chained, and
// ".." in names and in links, each followed to the file they name; a missing folder on the way
// and a loop of links refuse the name; and a folder swapped for a link after the name was looked
// up is never entered: the folder the walk holds is the one read and written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "support/temp_tree.h"

namespace {

namespace dos = platform::dos;
namespace fs = std::filesystem;

class FolderWalkTest : public ::testing::Test {
 protected:
  FolderWalkTest() {
    tree.WriteFile("games/lord/FILE.TXT", "real\r\n");
    tree.WriteFile("games/other/FILE.TXT", "other\r\n");
    tree.MakeDir("games/sub");
    Link("games/lord", "ABS");
    Link("games/lord", "REL", /*relative=*/true);
    Link("REL", "CHAIN");
    Link("games/sub/../lord", "DOTS", true);
    Link("games/lord/FILE.TXT", "FILE.LNK", true);
    Link("LOOP2", "LOOP", true);
    Link("LOOP", "LOOP2", true);
    Link("games/gone", "DANGLING", true);
  }
  // A link at `name` in the tree's root to `target`: in the tree, or as given when relative.
  void Link(const std::string& target, const std::string& name, bool relative = false) {
    fs::create_symlink(relative ? target : tree.Host(target), tree.Host(name));
  }
  // The first line read through the DOS name, or the error of the open.
  static std::string Read(const std::string& name) {
    dos::TextReader reader;
    if (const int error = reader.Open(name); error != dos::kOk)
      return "error " + std::to_string(error);
    return reader.ReadLine();
  }

  testing_support::TempTree tree;
};

TEST_F(FolderWalkTest, LinksAndDotsOnTheWayLeadToTheFileTheyName) {
  struct Case {
    const char* name;
    std::string read;  // the first line, or the error
  };
  const Case cases[] = {
      {"C:\\GAMES\\LORD\\FILE.TXT", "real"},
      {"C:\\ABS\\FILE.TXT", "real"},
      {"C:\\REL\\FILE.TXT", "real"},
      {"C:\\CHAIN\\FILE.TXT", "real"},
      {"C:\\DOTS\\FILE.TXT", "real"},
      {"C:\\FILE.LNK", "real"},
      {"C:\\GAMES\\SUB\\..\\LORD\\FILE.TXT", "real"},
      {"C:\\ABS\\..\\OTHER\\FILE.TXT", "error 3"},  // ".." of a name goes back along the name
      {"C:\\GAMES\\OTHER\\..\\..\\GAMES\\OTHER\\FILE.TXT", "other"},
      {"C:\\NOPE\\FILE.TXT", "error 3"},
      {"C:\\GAMES\\NOPE\\FILE.TXT", "error 3"},
      {"C:\\LOOP\\FILE.TXT", "error 3"},
      {"C:\\DANGLING\\FILE.TXT", "error 3"},
      {"C:\\GAMES\\LORD\\FILE.TXT\\MORE", "error 3"},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.name), c.read) << c.name;
  // The host path of a name keeps its links; a name not there is spelled in upper case.
  EXPECT_EQ(dos::ToHostPath("C:\\abs\\file.txt").path, tree.Host("ABS/FILE.TXT"));
  EXPECT_EQ(dos::ToHostPath("C:\\dots\\new.txt").path, tree.Host("DOTS/NEW.TXT"));
}

// The folder is swapped for a link to another between the look-up and the open (from the open
// observer, which hears of the open once the name is resolved): the file read is the one in the
// folder the walk holds, and a file written goes there, whatever now stands under its name.
TEST_F(FolderWalkTest, AFolderSwappedAfterTheLookUpIsNeverEntered) {
  const std::string lord = tree.Host("games/lord");
  bool swapped = false;
  dos::SetOpenObserver([&](std::string_view, const std::string&) {
    if (swapped) return;
    swapped = true;
    fs::rename(lord, lord + ".moved");
    fs::create_symlink(tree.Host("games/other"), lord);
  });
  EXPECT_EQ(Read("C:\\GAMES\\LORD\\FILE.TXT"), "real");
  EXPECT_TRUE(swapped);
  fs::remove(lord);
  fs::rename(lord + ".moved", lord);
  swapped = false;
  {
    dos::TextWriter writer;
    ASSERT_EQ(writer.Create("C:\\GAMES\\LORD\\FILE.TXT"), dos::kOk);
    EXPECT_EQ(writer.WriteLine("new"), dos::kOk);
    EXPECT_EQ(writer.Close(), dos::kOk);
  }
  EXPECT_TRUE(swapped);
  dos::SetOpenObserver(nullptr);
  EXPECT_EQ(tree.ReadFile("games/lord.moved/FILE.TXT"), "new\r\n");
  EXPECT_EQ(tree.ReadFile("games/other/FILE.TXT"), "other\r\n");
  EXPECT_EQ(tree.Names("games/other"), std::vector<std::string>{"FILE.TXT"});
}

}  // namespace
