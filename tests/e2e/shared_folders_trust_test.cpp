// The built program in game folders that other Unix accounts share (see support/shared_tree.h:
// run as root, the tests make the accounts they need and run the program as them; elsewhere
// they are skipped).
//
// No account steers a run beyond its own reach: the node account plays against a run by root.
// A configuration another account could have written or put in place is not followed; one that
// is followed leads nowhere its owner could not go; a work file renamed over by another account
// is never put in place as the run's; MIREFEN.DEL lies beside the list it replaces; a file of
// several names in a shared folder is not read. The normal set-up works for root, the sysop and
// a member of the group.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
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
using testing_support::kListWithEntry;
using testing_support::kListWithoutEntry;
using testing_support::kLordDir;
using testing_support::kModuleDir;
using testing_support::kNewsFile;
using testing_support::kNewsHeading;
using testing_support::kNodeAccount;
using testing_support::kPlayerFile;
using testing_support::kSysopAccount;
using testing_support::Lines;
using testing_support::ReadHostFile;
using testing_support::RunShared;
using testing_support::SetAttributes;
using testing_support::SharedResult;
using testing_support::SharedRun;
using testing_support::SharedTree;
using testing_support::StartInBackground;
using testing_support::TempTree;
using testing_support::UidOf;
using testing_support::WaitForRun;
using testing_support::WithKeys;
using testing_support::WriteHostFile;

const std::string kOutsideLine = "; root's own file, outside the game\r\n";

// Does what `act` does as the node account, in a child; 0 or the errno it failed with.
int AsNode(const std::function<int()>& act) {
  const pid_t pid = fork();
  if (pid == 0) {
    const passwd* entry = getpwnam(kNodeAccount);
    if (entry == nullptr || initgroups(entry->pw_name, entry->pw_gid) != 0 ||
        setgid(entry->pw_gid) != 0 || setuid(entry->pw_uid) != 0)
      _exit(125);
    _exit(act());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The node's file, made by the node, renamed over `name`: 0 or the errno.
int NodeRenamesItsFileOver(const std::string& name, const std::string& content) {
  return AsNode([&] {
    const std::string own = name + ".node";
    const int fd = open(own.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0664);
    if (fd < 0) return errno;
    if (write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
      return EIO;
    close(fd);
    if (rename(own.c_str(), name.c_str()) != 0) {
      const int error = errno;
      unlink(own.c_str());
      return error;
    }
    return 0;
  });
}

// Waits until `found` is true, for up to a minute.
bool WaitFor(const std::function<bool()>& found) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!found()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The name in a folder that starts with `prefix`, or empty.
std::string NameStarting(const std::string& folder, const std::string& prefix) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(prefix)) return name;
  }
  return {};
}

// strace holding the first fsync of the run for `seconds`: the work file's, put on disk before
// it is put in place.
std::vector<std::string> HoldFirstFsync(int seconds) {
  return {"strace",
          "-f",
          "-qq",
          "-o",
          "/dev/null",
          "-e",
          "trace=fsync",
          "-e",
          "inject=fsync:delay_enter=" + std::to_string(seconds) + "000000:when=1"};
}

bool HaveStrace() {
  return std::system("strace -V >/dev/null 2>&1") == 0;
}

// Files outside the game that only root may write, and the node's own folder whose list and
// news are links to them.
struct NodesLinks {
  TempTree outside;
  std::string list = outside.Host("system/list");
  std::string news = outside.Host("system/news");
  explicit NodesLinks(const SharedTree& shared) {
    chmod(outside.root().c_str(), 0755);
    WriteHostFile(list, kOutsideLine);
    WriteHostFile(news, kOutsideLine);
    const std::string folder = shared.Host("NODE");
    fs::create_directory(folder);
    fs::create_symlink(list, folder + "/3RDPARTY.DAT");
    fs::create_symlink(news, folder + "/LOGNOW.TXT");
    for (const std::string& name : {folder + "/3RDPARTY.DAT", folder + "/LOGNOW.TXT"})
      lchown(name.c_str(), UidOf(kNodeAccount), BbsGid());
    SetAttributes(folder, 0755, UidOf(kNodeAccount), BbsGid());
  }
  void ExpectUntouched() const {
    EXPECT_EQ(ReadHostFile(list), kOutsideLine);
    EXPECT_EQ(ReadHostFile(news), kOutsideLine);
    EXPECT_EQ(outside.Names("system"), (std::vector<std::string>{"list", "news"}));
  }
};

const std::string kNodesConfig = testing_support::ConfigFile({.lord_dir = "C:\\NODE\\"});

// A configuration the node planted directs nothing: renamed over the sysop's in a folder without
// the sticky bit (the layout before), or made where there was none in the sticky folder. Its
// LORD folder is the node's, with links to files outside the game: root's Install stops at the
// start with run-time error 5, naming the file, its owner and mode and what to change, and
// nothing is written anywhere.
TEST(SharedFoldersTrust, APlantedConfigurationDirectsNothing) {
  REQUIRE_ACCOUNTS();
  const uid_t node = UidOf(kNodeAccount);
  struct Case {
    const char* what;
    mode_t folder_mode;
    uid_t folder_owner;
    mode_t config_mode;
    std::string why;
  };
  const Case cases[] = {
      {"renamed over the sysop's in a folder without the sticky bit", 02775, 0, 0664,
       "mode 0664, neither this account, root nor the folder's owner, which others may write, in "
       "a folder that others may write without the sticky bit; it is not trusted to direct this "
       "run."},
      {"made in the sticky folder", 03775, UidOf(kSysopAccount), 0644,
       "mode 0644, neither this account, root nor the folder's owner; it is not trusted to direct "
       "this run."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SharedTree shared;
    const NodesLinks links(shared);
    for (const std::string& folder : {kLordDir, kModuleDir})
      SetAttributes(shared.Host(folder), c.folder_mode, c.folder_owner, BbsGid());
    const std::string config = shared.Host(kConfigFile);
    fs::remove(config);
    ASSERT_EQ(NodeRenamesItsFileOver(config, kNodesConfig), 0);
    chmod(config.c_str(), c.config_mode);
    const SharedResult result = RunShared(shared, WithKeys("xIy\rxq"));
    EXPECT_EQ(result.status, 5);
    EXPECT_EQ(result.errors.substr(0, result.errors.find('\n') + 1),
              "Runtime error 5 at ReadConfigAtStartUp C:\\DOORS\\LORD\\MIREFEN\\MIREFEN.CFG.\n");
    EXPECT_NE(result.errors.find("MIRECFG.EXE: " + config + " belongs to " + kNodeAccount +
                                 " (uid " + std::to_string(node) + "), " + c.why),
              std::string::npos)
        << result.errors;
    links.ExpectUntouched();
    EXPECT_EQ(shared.Names("NODE"), (std::vector<std::string>{"3RDPARTY.DAT", "LOGNOW.TXT"}));
  }
}

// A configuration that is followed leads nowhere its owner could not go: the sysop's, read by
// root, naming a LORD folder only root may write, makes root create nothing there (no list, no
// news, no lock); the note names the sysop's account and the folder's file.
TEST(SharedFoldersTrust, DirectionsReachNoFurtherThanTheirOwner) {
  REQUIRE_ACCOUNTS();
  SharedTree shared;
  const std::string config = shared.Host(kConfigFile);
  WriteHostFile(config, testing_support::ConfigFile({.lord_dir = "C:\\SYSTEM\\"}));
  SetAttributes(config, 0644, UidOf(kSysopAccount), BbsGid());
  fs::create_directory(shared.Host("SYSTEM"));
  SetAttributes(shared.Host("SYSTEM"), 0755, 0, 0);
  const SharedResult result = RunShared(shared, WithKeys("xIxy\rxxq"));
  EXPECT_EQ(result.status, 5);
  EXPECT_NE(result.errors.find(" lies beyond the reach of " + std::string(kSysopAccount)),
            std::string::npos)
      << result.errors;
  EXPECT_EQ(shared.Names("SYSTEM"), std::vector<std::string>{});
}

// A folder on the way that another account owns (LORD's folder, here the node's) makes that
// account steer the run beside the configuration's owner: it could have put another module
// folder there. Root's Install then appends to the list only where both could themselves: to
// the sysop's group-writable list, not to the sysop's own 0644 one, which the node may not write.
TEST(SharedFoldersTrust, AFolderOnTheWayMakesItsOwnerSteer) {
  REQUIRE_ACCOUNTS();
  const uid_t sysop = UidOf(kSysopAccount);
  struct Case {
    const char* what;
    mode_t list_mode;
    int status;
  };
  const Case cases[] = {
      {"a list the group may write", 0664, 0},
      {"a list the sysop alone may write", 0644, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SharedTree shared;
    SetAttributes(shared.Host(kLordDir), 02775, UidOf(kNodeAccount), BbsGid());
    SetAttributes(shared.Host(kConfigFile), 0644, sysop, BbsGid());
    const std::string list = shared.Host(kListFile);
    WriteHostFile(list, kListWithoutEntry);
    SetAttributes(list, c.list_mode, sysop, BbsGid());
    WriteHostFile(shared.Host(kNewsFile), kNewsHeading);
    SetAttributes(shared.Host(kNewsFile), 0664, sysop, BbsGid());
    const SharedResult result = RunShared(shared, WithKeys("xIy\rxq"));
    EXPECT_EQ(result.status, c.status) << result.errors;
    if (c.status == 0) {
      EXPECT_EQ(ReadHostFile(list), kListWithoutEntry + Lines(testing_support::kModuleEntry));
    } else {
      EXPECT_NE(result.errors.find(" lies beyond the reach of " + std::string(kNodeAccount)),
                std::string::npos)
          << result.errors;
      EXPECT_EQ(ReadHostFile(list), kListWithoutEntry);
    }
  }
}

// A LORD folder without the sticky bit where the node may rename: the node renames its own
// file over the work file while root's run holds it on disk (its fsync held 3 s). The run finds
// the work name holding another file and puts nothing in place: run-time error 5, the list and
// the report as they were, the node's file left where the node put it, nothing appended to it.
TEST(SharedFoldersTrust, AWorkFileRenamedOverIsNeverPutInPlace) {
  REQUIRE_ACCOUNTS();
  if (!HaveStrace()) GTEST_SKIP() << "strace is missing";
  struct Case {
    const char* what;
    const char* keys;
    std::string folder;       // below the tree, without the sticky bit
    std::string file;         // in it, as the run spells it
    std::string work_prefix;  // the work file's name starts so
    std::string place;
  };
  const Case cases[] = {
      {"Un-Install's MIREFEN.DEL", "xuxq", "GAMES/LORD2", "3RDPARTY.DAT", "MIREFEN.DEL",
       "UninstallIgm C:\\GAMES\\LORD2\\MIREFEN.DEL"},
      {"the report's work file", "xrxxx", "GAMES/MIRE2", "MF-Usage.txt",
       "MF-Usage.txt.mirecfg-new.", "WriteUsageReports C:\\GAMES\\MIRE2\\MF-Usage.txt"},
  };
  const std::string node_text = "the node's own text\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SharedTree shared;
    fs::create_directories(shared.Host(c.folder));
    SetAttributes(shared.Host("GAMES"), 0755, 0, 0);
    SetAttributes(shared.Host(c.folder), 02775, 0, BbsGid());
    const std::string file = shared.Host(c.folder + "/" + c.file);
    if (c.file == "3RDPARTY.DAT") {
      WriteHostFile(shared.Host(kConfigFile),
                    testing_support::ConfigFile({.lord_dir = "C:\\GAMES\\LORD2\\"}));
      WriteHostFile(file, kListWithEntry);
    } else {
      WriteHostFile(shared.Host(kConfigFile),
                    testing_support::ConfigFile({.module_dir = "C:\\GAMES\\MIRE2\\"}));
      fs::copy_file(shared.Host(kPlayerFile), shared.Host(c.folder + "/MirePlay.dat"));
      WriteHostFile(file, "an old report\r\n");
    }
    const std::string before = ReadHostFile(file);
    SetAttributes(file, 0664, 0, BbsGid());
    TempTree scratch;
    SharedRun run = WithKeys(c.keys);
    run.prefix = HoldFirstFsync(3);
    Background background = StartInBackground(shared, run, scratch.Host("errors"));
    const std::string folder = shared.Host(c.folder);
    std::string work;
    EXPECT_TRUE(WaitFor([&] { return !(work = NameStarting(folder, c.work_prefix)).empty(); }));
    EXPECT_EQ(NodeRenamesItsFileOver(folder + "/" + work, node_text), 0);
    const int status = WaitForRun(background.started.pid);
    background.drain.join();
    EXPECT_EQ(status, 5);
    EXPECT_EQ(ReadHostFile(background.started.errors_file),
              "Runtime error 5 at " + c.place + ".\nMIRECFG.EXE: " + folder + "/" + work +
                  " was replaced by another account meanwhile; nothing was put in place.\n");
    EXPECT_EQ(ReadHostFile(file), before);
    EXPECT_EQ(ReadHostFile(folder + "/" + work), node_text);
  }
}

// The sysop's link to a list that several games share, in a folder only the sysop may write:
// Un-Install's MIREFEN.DEL is made beside that list, where the node cannot reach it, never in
// LORD's folder. While root's run holds it (its fsync held 3 s) the node's rename over the name
// fails, and the shared list loses the module's entry and keeps the other game's.
TEST(SharedFoldersTrust, MirefenDelLiesBesideTheListItReplaces) {
  REQUIRE_ACCOUNTS();
  if (!HaveStrace()) GTEST_SKIP() << "strace is missing";
  const uid_t sysop = UidOf(kSysopAccount);
  SharedTree shared;
  TempTree lists;
  chmod(lists.root().c_str(), 0755);
  const std::string shared_list = lists.Host("games/3RDPARTY.DAT");
  WriteHostFile(shared_list, kListWithEntry);
  SetAttributes(lists.Host("games"), 0755, sysop, BbsGid());
  SetAttributes(shared_list, 0644, sysop, BbsGid());
  const std::string link = shared.Host(kListFile);
  fs::create_symlink(shared_list, link);
  ASSERT_EQ(lchown(link.c_str(), sysop, BbsGid()), 0);
  TempTree scratch;
  SharedRun run = WithKeys("xuxq");
  run.prefix = HoldFirstFsync(3);
  Background background = StartInBackground(shared, run, scratch.Host("errors"));
  EXPECT_TRUE(WaitFor([&] { return fs::exists(lists.Host("games/MIREFEN.DEL")); }));
  EXPECT_FALSE(fs::exists(shared.Host(kLordDir + "/MIREFEN.DEL")));
  EXPECT_EQ(NodeRenamesItsFileOver(lists.Host("games/MIREFEN.DEL"), "the node's\r\n"), EACCES);
  const int status = WaitForRun(background.started.pid);
  background.drain.join();
  EXPECT_EQ(status, 0) << ReadHostFile(background.started.errors_file);
  EXPECT_EQ(ReadHostFile(shared_list), kListWithoutEntry);
  EXPECT_EQ(Attributes(shared_list), Attributes(0644, sysop, BbsGid()));
  EXPECT_EQ(lists.Names("games"), std::vector<std::string>{"3RDPARTY.DAT"});
  EXPECT_TRUE(fs::is_symlink(link));
}

// The node swaps LORD's folder for its link to a folder outside the game, only root's, while
// root's Un-Install is held right after it looked the list up (the check that it may replace the
// list, held 5 s; strace has shown the call's start in its log, so the run is provably there).
// The run goes on in the folder it holds, which the node moved aside: the list there loses the
// module's entry. The next name looked up through LORD's folder (the lock given back, then the
// first OUT file) meets the node's link, which is not followed: run-time error 5, the locks left
// in the held folder as a run-time error leaves them, and nothing made, written or left in the
// other folder.
TEST(SharedFoldersTrust, AFolderSwappedOnTheWayIsNeverEntered) {
  REQUIRE_ACCOUNTS();
  if (!HaveStrace()) GTEST_SKIP() << "strace is missing";
  SharedTree shared;
  fs::create_directories(shared.Host("GAMES/LORD2"));
  SetAttributes(shared.Host("GAMES"), 02775, 0, BbsGid());
  SetAttributes(shared.Host("GAMES/LORD2"), 02775, 0, BbsGid());
  WriteHostFile(shared.Host(kConfigFile),
                testing_support::ConfigFile({.lord_dir = "C:\\GAMES\\LORD2\\"}));
  WriteHostFile(shared.Host("GAMES/LORD2/3RDPARTY.DAT"), kListWithEntry);
  TempTree outside;
  chmod(outside.root().c_str(), 0755);
  WriteHostFile(outside.Host("system/3RDPARTY.DAT"), kOutsideLine);
  // A name there that a work file written through the swapped folder would take.
  WriteHostFile(outside.Host("system/MIREFEN.DEL"), kOutsideLine);
  TempTree scratch;
  // The calls of the kind held that come before the program's own: none on the host, but an
  // emulator of another machine's programs may make the loader's checks such calls. Counted in a
  // run that only prints its usage, so that the run below is held at its own first one.
  const auto count = [](const std::string& text, const std::string& what) {
    std::size_t found = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
      ++found;
    return found;
  };
  SharedRun usage;
  usage.arguments = {"--help"};
  usage.prefix = {"strace", "-qq", "-o", scratch.Host("before"), "-e", "trace=faccessat2"};
  ASSERT_EQ(RunShared(shared, usage).status, 0);
  const std::size_t before = count(ReadHostFile(scratch.Host("before")), "faccessat2(");
  const std::string log = scratch.Host("trace");
  SharedRun run = WithKeys("xuxq");
  run.prefix = {
      "strace", "-qq",
      "-o",     log,
      "-e",     "trace=faccessat2",
      "-e",     "inject=faccessat2:delay_enter=5000000:when=" + std::to_string(before + 1)};
  Background background = StartInBackground(shared, run, scratch.Host("errors"));
  // The call's start is in the log; its end (" = ") comes after the delay.
  auto held = [&] {
    const std::string text = ReadHostFile(log);
    return count(text, "faccessat2(") == before + 1 && count(text, " = ") == before;
  };
  ASSERT_TRUE(WaitFor([&] { return held() || count(ReadHostFile(log), " = ") > before; }));
  ASSERT_TRUE(held()) << ReadHostFile(log);
  const std::string lord = shared.Host("GAMES/LORD2");
  EXPECT_EQ(AsNode([&] {
              if (rename(lord.c_str(), (lord + ".old").c_str()) != 0) return errno;
              return symlink(outside.Host("system").c_str(), lord.c_str()) == 0 ? 0 : errno;
            }),
            0);
  // The swap was made while the run was held.
  EXPECT_TRUE(held()) << ReadHostFile(log);
  const int status = WaitForRun(background.started.pid);
  background.drain.join();
  EXPECT_EQ(status, 5);
  EXPECT_EQ(ReadHostFile(background.started.errors_file),
            "Runtime error 5 at FileExists C:\\GAMES\\LORD2\\OUT.0.\nMIRECFG.EXE: " + lord +
                " is a symbolic link of " + kNodeAccount + " (uid " +
                std::to_string(UidOf(kNodeAccount)) +
                ") in a folder that others may write; it is not followed.\n");
  EXPECT_EQ(ReadHostFile(outside.Host("system/3RDPARTY.DAT")), kOutsideLine);
  EXPECT_EQ(ReadHostFile(outside.Host("system/MIREFEN.DEL")), kOutsideLine);
  EXPECT_EQ(outside.Names("system"), (std::vector<std::string>{"3RDPARTY.DAT", "MIREFEN.DEL"}));
  EXPECT_EQ(ReadHostFile(lord + ".old/3RDPARTY.DAT"), kListWithoutEntry);
  EXPECT_EQ(shared.Names("GAMES/LORD2.old"),
            (std::vector<std::string>{"3RDPARTY.DAT", "3RDPARTY.DAX", "MIREFEN.DEX"}));
}

// A hard link in a shared folder to a file only root may read (as a node can make one where
// fs.protected_hardlinks is off) is not read: the reports stop with run-time error 5 and the
// note, and no record of that file reaches the report.
TEST(SharedFoldersTrust, AFileOfSeveralNamesInASharedFolderIsNotRead) {
  REQUIRE_ACCOUNTS();
  SharedTree shared;
  TempTree outside;
  const std::string hidden = outside.Host("players");
  fs::copy_file(shared.Host(kPlayerFile), hidden);
  chmod(hidden.c_str(), 0600);
  const std::string database = shared.Host(kPlayerFile);
  fs::remove(database);
  ASSERT_EQ(link(hidden.c_str(), database.c_str()), 0);
  const SharedResult result = RunShared(shared, WithKeys("xrxxx"));
  EXPECT_EQ(result.status, 5);
  EXPECT_NE(result.errors.find("MIRECFG.EXE: " + database +
                               " has 2 names (hard links) in a folder that others may write; it "
                               "is not read."),
            std::string::npos)
      << result.errors;
  EXPECT_FALSE(fs::exists(shared.Host(testing_support::kReportFile)));
}

// The documented layout: folders the sysop's with mode 3775, MIREFEN.CFG the sysop's with mode
// 0644, LORD's list and news writable by the group. Install, Un-Install and the reports work
// for root and the sysop; a member of the group installs (it appends to the group's files),
// and where it may not replace the sysop's files in the sticky folder it says so and changes
// nothing.
TEST(SharedFoldersTrust, TheDocumentedLayoutWorksForRootTheSysopAndAMember) {
  REQUIRE_ACCOUNTS();
  const uid_t sysop = UidOf(kSysopAccount);
  const gid_t bbs = BbsGid();
  struct Case {
    std::optional<std::string> runner;
    const char* keys;
    int status;
  };
  const Case cases[] = {
      {std::nullopt, "xIy\rxq", 0},
      {std::nullopt, "xuxq", 0},
      {std::nullopt, "xrxxx", 0},
      {kSysopAccount, "xIy\rxq", 0},
      {kSysopAccount, "xuxq", 0},
      {kSysopAccount, "xrxxx", 0},
      {kSysopAccount, "xcnnew bbs\rqxq", 0},
      {kNodeAccount, "xIy\rxq", 0},
      {kNodeAccount, "xuxq", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.runner.value_or("root") + " " + c.keys);
    SharedTree shared;
    const std::string list = shared.Host(kListFile);
    const bool installs = std::string(c.keys).starts_with("xI");
    WriteHostFile(list, installs ? kListWithoutEntry : kListWithEntry);
    WriteHostFile(shared.Host(kNewsFile), kNewsHeading);
    SetAttributes(list, 0664, sysop, bbs);
    SetAttributes(shared.Host(kNewsFile), 0664, sysop, bbs);
    SetAttributes(shared.Host(kConfigFile), 0644, sysop, bbs);
    SetAttributes(shared.Host(kPlayerFile), 0664, sysop, bbs);
    const SharedResult result = RunShared(shared, WithKeys(c.keys, c.runner));
    EXPECT_EQ(result.status, c.status) << result.errors;
    if (installs) {
      EXPECT_EQ(ReadHostFile(list), kListWithoutEntry + Lines(testing_support::kModuleEntry));
    } else if (std::string(c.keys) == "xuxq") {
      EXPECT_EQ(ReadHostFile(list), c.status == 0 ? kListWithoutEntry : kListWithEntry);
      // A member becomes the owner of what it puts in place; the group stays.
      EXPECT_EQ(Attributes(list),
                Attributes(0664, c.runner == kNodeAccount ? UidOf(kNodeAccount) : sysop, bbs));
    }
    EXPECT_EQ(Attributes(shared.Host(kConfigFile)), Attributes(0644, sysop, bbs));
  }
}

}  // namespace
