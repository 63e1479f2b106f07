// The link rule on real files and links of other owners: a symbolic link in a folder that others
// may write is followed only when no one else could have planted it, for reads, appends,
// replaces, renames and the facts of a file alike; a lock is its name alone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "dos_test_support.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_facts.h"

namespace {

namespace dos = platform::dos;
using LinkRuleTest = dos_testing::DosFilesTest;
using dos_testing::ReadOpen;

// In a folder that others may write, a symbolic link is followed only when it is the runner's,
// root's or the folder's owner's; then the file it names is the one read, appended to or
// replaced, and the link stays. Any other link is refused with access denied, touching nothing.
// A link of another account than the runner or root is followed only to a file its owner could
// read, write and replace itself.
TEST_F(LinkRuleTest, ALinkIsFollowedOnlyWhereNoOneElseCouldHavePlantedIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the links other owners";
  constexpr uid_t kNode = 4711;
  struct Case {
    const char* what;
    mode_t folder_mode;
    uid_t folder_owner;
    uid_t link_owner;
    uid_t file_owner;  // of the file named and its folder
    bool followed;
    const char* note;  // why it is not, after the link's name
  };
  const char* const kPlanted =
      " is a symbolic link of uid 4711 in a folder that others may write; "
      "it is not followed.";
  const Case cases[] = {
      {"a node's link in a folder the nodes write", 0777, 0, kNode, kNode, false, kPlanted},
      {"a node's link in a group's folder", 02775, 0, kNode, kNode, false, kPlanted},
      {"the runner's link there", 0777, 0, 0, 0, true, ""},
      {"the folder owner's link there", 0777, kNode, kNode, kNode, true, ""},
      {"a node's link in a folder only its owner writes", 0755, 0, kNode, kNode, true, ""},
      {"the folder owner's link to a file beyond its reach", 0777, kNode, kNode, 0, false, ""},
  };
  const std::string shared = tree.Host("shared/3RDPARTY.DAT");
  ChangeMode("", 0755);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tree.WriteFile("shared/3RDPARTY.DAT", "OLD\r\n");
    ChangeMode("shared/3RDPARTY.DAT", 0640);
    ChangeMode("shared", 0755);
    ASSERT_EQ(chown(tree.Host("shared").c_str(), c.file_owner, 0), 0);
    ASSERT_EQ(chown(shared.c_str(), c.file_owner, 0), 0);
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
    if (!c.followed && *c.note != '\0') {
      EXPECT_EQ(dos::RefusalNote(), tree.Host("lord/3RDPARTY.DAT") + c.note);
    } else if (!c.followed) {
      EXPECT_EQ(dos::RefusalNote(), shared +
                                        " lies beyond the reach of uid 4711, whose configuration "
                                        "or link directs this run; it is not read on that "
                                        "account's behalf.");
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
TEST_F(LinkRuleTest, FactsFollowALinkOnlyWhereAReadWould) {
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

}  // namespace
