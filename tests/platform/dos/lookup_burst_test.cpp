// Bursts of lookups in one folder: the same answers as lookups one by one, whatever another
// process does to the folder between two of them, a folder that cannot be listed still an error,
// and one listing for the burst.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "support/temp_tree.h"

namespace {

namespace dos = platform::dos;
using testing_support::TempTree;

// What a lookup tells: missing, or the spelling found (the last part of the host path).
std::string Answer(std::string_view dos_name) {
  bool present = false;
  const int error = dos::ProbeReadable(dos_name, &present);
  if (error != dos::kOk) return "error " + std::to_string(error);
  if (!present) return "missing";
  const dos::HostPath host = dos::ToHostPath(dos_name);
  return host.path.substr(host.path.rfind('/') + 1);
}

// Runs a shell command as another process would, beside the program.
void ByAnotherProcess(const std::string& command) {
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// The folder listings ended so far, counted at the read that finds no more entries.
int listings_ended = 0;
dirent* CountingRead(DIR* dir) {
  dirent* entry = readdir(dir);
  if (entry == nullptr) ++listings_ended;
  return entry;
}

class LookupBurstTest : public ::testing::Test {
 protected:
  LookupBurstTest() {
    tree.MakeDir("LORD");
    for (int i = 0; i < 50; ++i) tree.WriteFile("LORD/OTHER" + std::to_string(i) + ".TXT", "");
  }
  ~LookupBurstTest() override {
    dos::SetReadFolderEntryForTests(nullptr);
    dos::SetFolderWatchesForTests(true);
  }
  std::string Host(const std::string& name) const { return "'" + tree.Host("LORD/" + name) + "'"; }
  // Another process makes, renames and removes spellings of OUT.7 between lookups in a burst:
  // each lookup finds what a listing would find then.
  void ExpectEveryChangeSeen() {
    struct Step {
      std::string command;  // run by another process before the lookup
      std::string answer;   // for C:\LORD\OUT.7
    };
    const Step steps[] = {
        {"true", "missing"},
        {"touch " + Host("out.7"), "out.7"},
        {"touch " + Host("oUt.7"), "oUt.7"},
        {"rm " + Host("oUt.7"), "out.7"},
        {"mv " + Host("out.7") + " " + Host("Out.7"), "Out.7"},
        {"touch " + Host("OUT.7"), "OUT.7"},
        {"rm " + Host("OUT.7") + " " + Host("Out.7"), "missing"},
        {"touch " + Host("ouT.7"), "ouT.7"},
        {"rm " + Host("ouT.7") + " && mkdir " + Host("oUT.7"), "missing"},
    };
    for (const Step& step : steps) {
      ByAnotherProcess(step.command);
      EXPECT_EQ(Answer("C:\\LORD\\OUT.7"), step.answer) << "after: " << step.command;
      // A long name in the same folder is looked up by a listing, as ever.
      EXPECT_EQ(Answer("C:\\LORD\\LOGNOW.TXT"), "missing");
    }
    ByAnotherProcess("touch " + Host("LogNow.Txt"));
    EXPECT_EQ(Answer("C:\\LORD\\LOGNOW.TXT"), "LogNow.Txt");
  }

  TempTree tree;
};

TEST_F(LookupBurstTest, GivesTheAnswersOfLookupsOneByOne) {
  // Short names in several spellings at once, a long one, names with digits and no letters.
  for (const char* name : {"out.5", "Out.5", "oUT.7", "out.7", "OUT.8", "Ab", "aB", "12.3",
                           "MireFen.Dat", "lognow.txt"})
    tree.WriteFile(std::string("LORD/") + name, "x");
  tree.MakeDir("LORD/Sub");
  const std::vector<std::string> names = {
      "C:\\LORD\\OUT.5",      "C:\\LORD\\out.7", "C:\\LORD\\OUT.8",       "C:\\LORD\\out.8",
      "C:\\LORD\\OUT.9",      "C:\\LORD\\AB",    "C:\\LORD\\12.3",        "C:\\LORD\\45.6",
      "C:\\LORD\\SUB",        "C:\\LORD\\OUT.X", "C:\\LORD\\MIREFEN.DAT", "C:\\LORD\\LOGNOW.TXT",
      "C:\\LORD\\MISSING.TXT"};
  std::vector<std::string> one_by_one;
  for (const std::string& name : names) one_by_one.push_back(Answer(name));
  // The sorted order of the spellings decides, upper case first at each letter from the left.
  EXPECT_EQ(one_by_one, (std::vector<std::string>{"Out.5", "out.7", "OUT.8", "OUT.8", "missing",
                                                  "Ab", "12.3", "missing", "missing", "missing",
                                                  "MireFen.Dat", "lognow.txt", "missing"}));
  const dos::LookupBurst burst;
  // Twice: the first pass lists the folder, the second asks for the spellings.
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<std::string> in_burst;
    for (const std::string& name : names) in_burst.push_back(Answer(name));
    EXPECT_EQ(in_burst, one_by_one) << "pass " << pass;
  }
}

TEST_F(LookupBurstTest, SeesEveryNameAnotherProcessMakesOrRemovesBetweenTwoLookups) {
  const dos::LookupBurst burst;
  ExpectEveryChangeSeen();
}

// Where no watch tells of the folder's changes (a network file system), a burst asks for each
// spelling of a short name by its exact name after one listing: the same answers, whatever
// another process does between two lookups, and one listing for the short names of a burst.
TEST_F(LookupBurstTest, WithoutAWatchTheSpellingsAreAskedForOneByOne) {
  dos::SetFolderWatchesForTests(false);
  {
    const dos::LookupBurst burst;
    ExpectEveryChangeSeen();
  }
  dos::SetReadFolderEntryForTests(CountingRead);
  listings_ended = 0;
  const dos::LookupBurst burst;
  for (int n = 0; n <= 150; ++n) EXPECT_EQ(Answer("C:\\LORD\\OUT." + std::to_string(n)), "missing");
  EXPECT_EQ(listings_ended, 1);
}

TEST_F(LookupBurstTest, ListsTheFolderOnceForTheWholeBurst) {
  dos::SetReadFolderEntryForTests(CountingRead);
  listings_ended = 0;
  for (int n = 0; n <= 150; ++n) EXPECT_EQ(Answer("C:\\LORD\\OUT." + std::to_string(n)), "missing");
  EXPECT_GE(listings_ended, 151);
  listings_ended = 0;
  {
    const dos::LookupBurst burst;
    for (int n = 0; n <= 150; ++n)
      EXPECT_EQ(Answer("C:\\LORD\\OUT." + std::to_string(n)), "missing");
  }
  EXPECT_EQ(listings_ended, 1);
  // After the burst, each lookup lists again.
  listings_ended = 0;
  EXPECT_EQ(Answer("C:\\LORD\\OUT.1"), "missing");
  EXPECT_EQ(listings_ended, 1);
}

// A folder whose listing fails leaves the name unknown in a burst too.
dirent* AlwaysFailing(DIR*) {
  errno = EIO;
  return nullptr;
}

TEST_F(LookupBurstTest, AFolderThatCannotBeListedIsAnErrorInABurstToo) {
  const dos::LookupBurst burst;
  dos::SetReadFolderEntryForTests(AlwaysFailing);
  EXPECT_EQ(Answer("C:\\LORD\\OUT.1"), "error 5");
  EXPECT_EQ(Answer("C:\\LORD\\OUT.2"), "error 5");
  EXPECT_EQ(dos::Erase("C:\\LORD\\OUT.3"), dos::kAccessDenied);
}

}  // namespace
