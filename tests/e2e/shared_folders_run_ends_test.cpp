// The built program in game folders that other Unix accounts share (see support/shared_tree.h:
// run as root, the tests make the accounts they need and run the program as them; elsewhere
// they are skipped).
//
// How a run ends when something is in its way: a FIFO never stalls it, names on standard error
// are text, a run whose lock was broken puts nothing in place, and a closed output or a signal
// ends it with its locks removed.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/sample_tree.h"
#include "support/shared_tree.h"
#include "support/temp_tree.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Attributes;
using testing_support::Background;
using testing_support::BbsGid;
using testing_support::kConfigFile;
using testing_support::kListFile;
using testing_support::kLordDir;
using testing_support::kModuleDir;
using testing_support::kNodeAccount;
using testing_support::kPlayerFile;
using testing_support::kReportLockFile;
using testing_support::kSysopAccount;
using testing_support::Lines;
using testing_support::ReadHostFile;
using testing_support::RunShared;
using testing_support::SharedResult;
using testing_support::SharedRun;
using testing_support::SharedTree;
using testing_support::StartedRun;
using testing_support::StartInBackground;
using testing_support::StartShared;
using testing_support::TempTree;
using testing_support::UidOf;
using testing_support::WaitForRun;
using testing_support::WithKeys;
using testing_support::WriteHostFile;

// The number, among all the openat calls of a run of `keys` in a fresh tree, of the `nth` that
// opens `file` (a path in the tree), by its path or by its name in its folder's descriptor: the
// same call in every run of the same keys on the same tree. 0 when there is none.
int NumberOfOpen(const std::string& file, const std::string& keys, int nth) {
  SharedTree shared;
  TempTree scratch;
  const std::string log = scratch.Host("trace");
  SharedRun run = WithKeys(keys);
  run.prefix = {"strace", "-qq", "-y", "-o", log, "-e", "trace=openat"};
  testing_support::RunShared(shared, run);
  const std::string path = shared.Host(file);
  const std::string folder = path.substr(0, path.rfind('/'));
  const std::string by_name = folder + ">, \"" + path.substr(path.rfind('/') + 1) + "\"";
  std::istringstream lines(ReadHostFile(log));
  int number = 0;
  int seen = 0;
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("openat(")) continue;
    ++number;
    if (line.find(by_name) != std::string::npos ||
        line.find("\"" + path + "\"") != std::string::npos)
      if (++seen == nth) return number;
  }
  return 0;
}

// A FIFO where the program expects a file ends the run at once with run-time error 5: no open
// waits for a writer that never comes.
TEST(SharedFolders, AFifoInAFilesPlaceEndsTheRunAtOnce) {
  REQUIRE_ACCOUNTS();
  struct Case {
    std::string name;
    const char* keys;
    std::string error;
  };
  const Case cases[] = {
      {kModuleDir + "/MF-Usage.txt", "xrxxx",
       "Runtime error 5 at WriteUsageReports C:\\DOORS\\LORD\\MIREFEN\\MF-Usage.txt.\n"},
      {kListFile, "xIxy\rxxq",
       "Runtime error 5 at CreateThirdPartyFile C:\\DOORS\\LORD\\3RDPARTY.DAT.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharedTree shared;
    fs::remove(shared.Host(c.name));
    ASSERT_EQ(mkfifo(shared.Host(c.name).c_str(), 0666), 0);
    const auto start = std::chrono::steady_clock::now();
    const SharedResult result = RunShared(shared, WithKeys(c.keys));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(result.status, 5);
    EXPECT_EQ(result.errors, c.error + "MIRECFG.EXE: on this host " + shared.Host(c.name) +
                                 ": it is not a regular file.\n");
    EXPECT_TRUE(fs::is_fifo(shared.Host(c.name)));
  }

  // The player database swapped for a FIFO between the presence test and the open: strace
  // holds the second open of its name 2 s, and the swap is made while the reports wait in it.
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is missing";
  SharedTree shared;
  TempTree scratch;
  const std::string database = shared.Host(kPlayerFile);
  SharedRun run = WithKeys("xrxxx");
  const int second_open = NumberOfOpen(kPlayerFile, "xrxxx", 2);
  ASSERT_GT(second_open, 0);
  run.prefix = {"strace", "-qq",
                "-o",     "/dev/null",
                "-e",     "trace=openat",
                "-e",     "inject=openat:delay_enter=2000000:when=" + std::to_string(second_open)};
  Background background = StartInBackground(shared, run, scratch.Host("errors"));
  // The database's lock is taken right before its open; half a second later the reports have
  // looked at the file and are held in the open.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(shared.Host(kModuleDir + "/MIREPLAY.DAX")) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  fs::remove(database);
  ASSERT_EQ(mkfifo(database.c_str(), 0666), 0);
  const int status = WaitForRun(background.started.pid, 30);
  background.drain.join();
  EXPECT_EQ(status, 5);
  EXPECT_EQ(ReadHostFile(background.started.errors_file),
            "Runtime error 5 at WriteUsageReports C:\\DOORS\\LORD\\MIREFEN\\mireplay.dat.\n"
            "MIRECFG.EXE: on this host " +
                database + ": it is not a regular file.\n");
}

// A LORD folder whose name holds terminal controls (a title change, a clear screen) is named on
// standard error with them shown, never sent raw.
TEST(SharedFolders, ControlBytesInAMessageAreShownEscaped) {
  REQUIRE_ACCOUNTS();
  SharedTree shared;
  WriteHostFile(shared.Host(kConfigFile),
                Lines({"C:\\DOORS\\\x1b]0;owned\x07\x1b[2J\\", "THE BBS",
                       "C:\\DOORS\\LORD\\MIREFEN\\", "OWL", "THE SYSOP", "3"}));
  const SharedResult result = RunShared(shared, WithKeys("xIy\rxq"));
  EXPECT_EQ(result.status, 3);
  // The missing folder's host path, in upper case as a name not there is, escaped alike.
  EXPECT_EQ(result.errors,
            "Runtime error 3 at LockFile C:\\DOORS\\\\x1b]0;owned\\x07\\x1b[2J\\3RDPARTY.DAX.\n"
            "MIRECFG.EXE: on this host " +
                shared.Host("DOORS/") + "\\x1b]0;OWNED\\x07\\x1b[2J: No such file or directory.\n");
}

// Two Un-Installs of two modules in one LORD list whose locks overlap: the first run's fsync
// is held 5 s, longer than the stale time, but its lock is a live run's, so the second waits
// for it instead of breaking it, then takes the entry of its module out of the list the first
// put in place. Both removals stand; no work file or lock is left.
TEST(SharedFolders, TwoUninstallsWhoseLocksOverlapLoseNoChange) {
  REQUIRE_ACCOUNTS();
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is missing";
  SharedTree shared;
  const std::string second = "DOORS/LORD/MIREFEN2";
  fs::copy(shared.Host(kModuleDir), shared.Host(second),
           fs::copy_options::copy_symlinks | fs::copy_options::recursive);
  shared.Share(shared.Host(second));
  WriteHostFile(shared.Host(second + "/MIREFEN.CFG"),
                testing_support::ConfigFile({.module_dir = "C:\\DOORS\\LORD\\MIREFEN2\\"}));
  const std::string head = ";LORD add-on list\r\n";
  const std::string first_entry = Lines(testing_support::kModuleEntry);
  const std::string second_entry =
      "C:\\DOORS\\LORD\\MIREFEN2\\MIREFEN *\r\n`#Mirefen`0 v2.24 Beta\r\n";
  const std::string tail = Lines(testing_support::kTavernEntry);
  const std::string list = shared.Host(kListFile);
  WriteHostFile(list, head + first_entry + second_entry + tail);

  TempTree scratch;
  SharedRun first = WithKeys("xuxq");
  first.prefix = {"strace",      "-f",        "-qq",
                  "-o",          "/dev/null", "-e",
                  "trace=fsync", "-e",        "inject=fsync:delay_enter=5000000:when=1"};
  Background a = StartInBackground(shared, first, scratch.Host("a-errors"));
  // The first run is in its held fsync, holding the list's lock, once its work file is there.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto has_work_file = [&] {
    for (const std::string& name : shared.Names(kLordDir))
      if (name == "MIREFEN.DEL") return true;
    return false;
  };
  while (!has_work_file() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(has_work_file());
  SharedRun run_b = WithKeys("xuxq");
  run_b.module = second;
  const SharedResult b = RunShared(shared, run_b);
  const int status_a = WaitForRun(a.started.pid);
  a.drain.join();
  EXPECT_EQ(b.status, 0) << b.errors;
  EXPECT_EQ(status_a, 0);
  EXPECT_EQ(ReadHostFile(a.started.errors_file), "");
  EXPECT_EQ(ReadHostFile(list), head + tail);
  EXPECT_EQ(shared.Names(kLordDir),
            (std::vector<std::string>{"3RDPARTY.DAT", "LORD.EXE", "MIREFEN", "MIREFEN2"}));
}

// Stopped from outside during the pager, which holds the report's lock: by its batch output
// closed (piped into head), also where SIGPIPE is ignored and the write fails instead, or by a
// signal such as a timer's or a user's. The run ends with 128 + the signal, its lock removed.
TEST(SharedFolders, AClosedOutputOrASignalDuringThePagerRemovesTheLocks) {
  REQUIRE_ACCOUNTS();
  struct Case {
    const char* what;
    bool close_output;
    bool ignore_sigpipe;
    int signal_sent;  // 0: none
    std::string errors;
  };
  const Case cases[] = {
      {"output closed", true, false, 0, ""},
      {"output closed, SIGPIPE ignored", true, true, 0,
       "MIRECFG.EXE: standard output is closed; the run stops here.\n"},
      {"SIGALRM", false, false, SIGALRM, ""},
      {"SIGUSR1", false, false, SIGUSR1, ""},
      {"SIGUSR2", false, false, SIGUSR2, ""},
      {"SIGXCPU", false, false, SIGXCPU, ""},
      {"SIGTERM", false, false, SIGTERM, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SharedTree shared({"--config", "--players", "40"});
    TempTree scratch;
    SharedRun run = WithKeys("xr");
    run.ignore_sigpipe = c.ignore_sigpipe;
    StartedRun started = StartShared(shared, run, scratch.Host("errors"));
    signal(SIGPIPE, SIG_IGN);
    ASSERT_EQ(write(started.keys, run.keys.data(), run.keys.size()), 2);
    std::string output;
    char buffer[4096];
    while (output.find("Ready to display next screen of data") == std::string::npos) {
      pollfd ready{started.output, POLLIN, 0};
      ASSERT_GT(poll(&ready, 1, 60000), 0);
      const ssize_t n = read(started.output, buffer, sizeof buffer);
      ASSERT_GT(n, 0);
      output.append(buffer, static_cast<std::size_t>(n));
    }
    // The pager holds the report's lock while it waits.
    EXPECT_TRUE(fs::exists(shared.Host(kReportLockFile))) << output;
    if (c.close_output) {
      close(started.output);
      ASSERT_EQ(write(started.keys, "x", 1), 1);
    } else {
      kill(started.pid, c.signal_sent);
    }
    const int status = WaitForRun(started.pid);
    close(started.keys);
    if (!c.close_output) close(started.output);
    EXPECT_EQ(status, 128 + (c.close_output ? SIGPIPE : c.signal_sent));
    EXPECT_EQ(ReadHostFile(started.errors_file), c.errors);
    for (const std::string& name : shared.Names(kModuleDir)) {
      EXPECT_NE(name.back(), 'X') << name;
      EXPECT_EQ(name.find(".mirecfg-new"), std::string::npos) << name;
    }
  }
}

}  // namespace
