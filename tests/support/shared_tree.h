// Game folders that other Unix accounts share, as on a multi-node BBS: the nodes' accounts write
// in LORD's folder and the module's, and the sysop runs the set-up as root or as a member of the
// BBS group. Run as root, the tests make the accounts and the group they need (mirecfgt-shsysop,
// mirecfgt-shnode, mirecfgt-shbbs) and run the program as them; elsewhere they are skipped.
//
// Here: the accounts, a sample tree whose game folders the group shares, the program run in it
// as root or as an account, and the writing flows with the names each one writes.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/sample_tree.h"
#include "support/temp_tree.h"

namespace testing_support {

inline constexpr char kBbsGroup[] = "mirecfgt-shbbs";
inline constexpr char kSysopAccount[] = "mirecfgt-shsysop";
inline constexpr char kNodeAccount[] = "mirecfgt-shnode";

// Makes the group and the two accounts where they are missing. Empty when they are there, else
// why the tests cannot run.
std::string WhyNoAccounts();

#define REQUIRE_ACCOUNTS()                                                  \
  do {                                                                      \
    if (std::string why = testing_support::WhyNoAccounts(); !why.empty()) { \
      GTEST_SKIP() << why;                                                  \
    }                                                                       \
  } while (false)

uid_t UidOf(const char* user);
gid_t BbsGid();

// A file's mode, owner and group, as "2664 uid:gid" ("missing" when there is none), and the same
// text for the attributes given.
std::string Attributes(const std::string& path);
std::string Attributes(mode_t mode, uid_t owner, gid_t group);
void SetAttributes(const std::string& path, mode_t mode, uid_t owner, gid_t group);

// A sample tree that other accounts can reach, its game folders shared with the BBS group as a
// multi-node BBS has them: the sysop's, group-writable and set-group-ID; the module's folder,
// which holds the configuration, also sticky (mode 3775), so that nodes may make files there but
// only replace or remove their own; LORD's folder without it (mode 2775), so that a member may
// install and uninstall.
struct SharedTree {
  explicit SharedTree(const std::vector<std::string>& options = {"--config"});
  void Share(const std::string& folder, mode_t mode = 03775) const;
  std::string Host(const std::string& relative) const { return tree.Host(relative); }
  // The names in a folder of the tree that a run may leave: none but those given.
  std::vector<std::string> Names(const std::string& relative) const { return tree.Names(relative); }
  TempTree tree;
};

struct SharedRun {
  std::string keys;
  std::optional<std::string> user;     // an account to run as, with its groups; root otherwise
  std::vector<std::string> prefix;     // a command the program runs under (strace)
  std::vector<std::string> arguments;  // the program's own (a command and its options)
  std::string module = kModuleDir;     // the folder it starts in
  bool ignore_sigpipe = false;
};

// A run with its keys, as root or as an account.
SharedRun WithKeys(std::string keys, std::optional<std::string> user = std::nullopt);

struct SharedResult {
  int status = -1;
  std::string output;
  std::string errors;
};

// A run started: its process (the leader of a group of its own), its standard input and output,
// and the file that takes its standard error.
struct StartedRun {
  pid_t pid = -1;
  int keys = -1;    // write end of standard input
  int output = -1;  // read end of standard output
  std::string errors_file;
};

// Starts the program of the shared tree in the run's folder, with a fixed environment of its own.
StartedRun StartShared(const SharedTree& shared, const SharedRun& run,
                       const std::string& errors_file);
// Waits for the run's end: its exit status, or 128 + the signal; -1 when it had to be killed,
// with its whole group, after `seconds`.
int WaitForRun(pid_t pid, int seconds = 120);
// Runs the program to its end with all its keys; its output is read as it comes.
SharedResult RunShared(const SharedTree& shared, const SharedRun& run);

// A run started with all its keys and its output read away as it comes, for a test that works
// on the tree while the run goes on. The drain ends with the run; join it after WaitForRun.
struct Background {
  StartedRun started;
  std::thread drain;
};
Background StartInBackground(const SharedTree& shared, const SharedRun& run,
                             const std::string& errors_file);

// ---- The writing flows ----

struct SharedFlow {
  const char* name;
  std::vector<std::string> options;                        // of the sample tree
  std::vector<std::pair<std::string, std::string>> files;  // put in the tree before the run
  std::string keys;
  std::vector<std::string> replaced;  // files written anew or made
  std::vector<std::string> appended;  // files appended to
  std::vector<std::string> work;      // the other names it may write through
  // A file whose refusal the flow shows on the screen and goes on from, ending with status 0.
  std::string failure_shown = "";
};

// LORD's list with two other add-ons, with the module's entry between them and without it; the
// first line of the daily news.
inline const std::string kListWithEntry = Lines(Join({kArenaList, kModuleEntry, kTavernEntry}));
inline const std::string kListWithoutEntry = Lines(Join({kArenaList, kTavernEntry}));
inline const std::string kNewsHeading = "`2  The Daily Happenings....\r\n";

// The first run, the editor's save, Install creating and appending, Un-Install and the reports;
// the reports last.
const std::vector<SharedFlow>& SharedFlows();

// The flow's tree: its sample tree with its files.
struct FlowTree : SharedTree {
  explicit FlowTree(const SharedFlow& flow);
};

}  // namespace testing_support
