// How often each action goes over LORD's add-on list: the search that lists the entries, and
// at most one more pass under the lock where the action changes the list (Install's check before
// its append, Un-Install's copy). A list of millions of entries costs a read each time.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "lord/install.h"
#include "lord/uninstall.h"
#include "lord_test_support.h"

namespace {

using lord_test::kHeader;
using lord_test::kList;
using lord_test::kModuleLine;
using testing_support::Lines;

const std::string kAlpha = Lines({"C:\\LORD\\A.EXE", "`2Alpha"});
const std::string kModule = Lines({kModuleLine, "`#Mirefen"});

struct PassCase {
  const char* what;
  std::string list;
  void (*action)();
  std::string keys;
  std::string list_after;
  long opens;  // of the list's name: for reading, or by the writer that appends or replaces it
};

class ListPassesTest : public lord_test::LordTest {};

TEST_F(ListPassesTest, EachActionReadsTheListOnceAndOnceMoreOnlyWhereItChangesIt) {
  const PassCase cases[] = {
      {"Install into a list without the entry: the search, the check under the lock and the "
       "append",
       kHeader + kAlpha, InstallIgm, "\rnx", kHeader + kAlpha + kModule, 3},
      {"Install where the entry is there: the search alone", kHeader + kAlpha + kModule, InstallIgm,
       "x", kHeader + kAlpha + kModule, 1},
      {"Install where the last entry lacks its name line: the search alone",
       kHeader + kAlpha + Lines({"C:\\LORD\\B.EXE"}), InstallIgm, "x",
       kHeader + kAlpha + Lines({"C:\\LORD\\B.EXE"}), 1},
      {"Un-Install of the entry: the search, the copy and the copy put in the list's place",
       kHeader + kModule + kAlpha, UninstallIgm, "x", kHeader + kAlpha, 3},
      {"Un-Install where the entry is not there: the search alone", kHeader + kAlpha, UninstallIgm,
       "x", kHeader + kAlpha, 1},
  };
  for (const PassCase& c : cases) {
    SCOPED_TRACE(c.what);
    tree.WriteFile(kList, c.list);
    const std::size_t before = watch.opened().size();
    ASSERT_EQ(Run(c.action, c.keys), std::nullopt);
    EXPECT_EQ(front_end.KeysLeft(), 0u);
    EXPECT_EQ(tree.ReadFile(kList), c.list_after);
    EXPECT_EQ(std::count(watch.opened().begin() + static_cast<long>(before), watch.opened().end(),
                         "C:\\DOORS\\LORD\\3RDPARTY.DAT"),
              c.opens);
  }
}

}  // namespace
