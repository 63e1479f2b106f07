// The built program in game folders that other Unix accounts share: the nodes' accounts write
// in LORD's folder and the module's, and the sysop runs the set-up as root or as a member of the
// BBS group. Run as root, the tests make the accounts and the group they need
// (mirecfgt-shsysop, mirecfgt-shnode, mirecfgt-shbbs) and run the program as them; elsewhere they
// are skipped.
//
// A node's link at any name a flow writes never lets the program write, create or read a file
// elsewhere; a file replaced keeps its owner, group and mode; a file the runner may not write is
// left alone; a FIFO never stalls a run; names on standard error are text; a run whose lock was
// broken puts nothing in place; a closed output ends a run with its locks removed.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/batch_run.h"
#include "support/temp_tree.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Lines;
using testing_support::TempTree;

constexpr char kGroup[] = "mirecfgt-shbbs";
constexpr char kSysop[] = "mirecfgt-shsysop";
constexpr char kNode[] = "mirecfgt-shnode";

const std::string kLord = "DOORS/LORD/";
const std::string kModule = "DOORS/LORD/MIREFEN/";

// Makes the group and the two accounts where they are missing. Empty when they are there, else
// why the tests cannot run. Test programs run side by side: a busy /etc/passwd is tried again.
std::string MakeAccounts() {
  if (geteuid() != 0) return "needs root, to make the accounts mirecfgt-* and run as them";
  static const std::string problem = [] {
    std::string make = std::string("getent group ") + kGroup + " >/dev/null || groupadd " + kGroup;
    for (const char* user : {kSysop, kNode}) {
      make += std::string(" ; getent passwd ") + user + " >/dev/null || useradd --no-create-home" +
              " --no-user-group --gid " + kGroup + " --shell /usr/sbin/nologin " + user;
    }
    const std::string check = std::string("getent passwd ") + kSysop + " " + kNode +
                              " >/dev/null && getent group " + kGroup + " >/dev/null";
    // One at a time: useradd run side by side can lose an account another one just made.
    const std::string command =
        "exec 9>/tmp/mirecfgt-accounts.lock && flock 9 && for i in $(seq 50); do (" + make +
        ") >/dev/null 2>&1; " + check + " && exit 0; sleep 0.2; done; exit 1";
    return std::system(command.c_str()) == 0 ? std::string()
                                             : std::string("useradd or groupadd failed");
  }();
  return problem;
}

#define REQUIRE_ACCOUNTS()                                \
  do {                                                    \
    if (std::string why = MakeAccounts(); !why.empty()) { \
      GTEST_SKIP() << why;                                \
    }                                                     \
  } while (false)

uid_t UidOf(const char* user) {
  const passwd* entry = getpwnam(user);
  return entry == nullptr ? static_cast<uid_t>(-1) : entry->pw_uid;
}

gid_t Bbs() {
  const group* entry = getgrnam(kGroup);
  return entry == nullptr ? static_cast<gid_t>(-1) : entry->gr_gid;
}

std::string Read(const std::string& path) {
  return testing_support::ReadHostFile(path);
}

void Write(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A file's mode, owner and group, as "02664 uid:gid".
std::string Attributes(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return "missing";
  std::ostringstream text;
  text << std::oct << (info.st_mode & 07777) << std::dec << " " << info.st_uid << ":"
       << info.st_gid;
  return text.str();
}

std::string Attributes(mode_t mode, uid_t owner, gid_t group) {
  std::ostringstream text;
  text << std::oct << mode << std::dec << " " << owner << ":" << group;
  return text.str();
}

void SetAttributes(const std::string& path, mode_t mode, uid_t owner, gid_t group) {
  ASSERT_EQ(lchown(path.c_str(), owner, group), 0) << path;
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

// A sample tree that other accounts can reach, its game folders shared with the BBS group as a
// multi-node BBS has them: group-writable, set-group-ID, owned by root.
struct SharedTree {
  explicit SharedTree(const std::vector<std::string>& options = {"--config"}) {
    chmod(tree.root().c_str(), 0755);
    testing_support::MakeSampleTree(tree.root(), options);
    for (const std::string& folder : {kLord, kModule}) Share(Host(folder));
  }
  void Share(const std::string& folder) const {
    ASSERT_EQ(chown(folder.c_str(), 0, Bbs()), 0);
    ASSERT_EQ(chmod(folder.c_str(), 02775), 0);
  }
  std::string Host(const std::string& relative) const { return tree.Host(relative); }
  // The names in a folder of the tree that a run may leave: none but those given.
  std::vector<std::string> Names(const std::string& relative) const { return tree.Names(relative); }
  TempTree tree;
};

struct Result {
  int status = -1;
  std::string output;
  std::string errors;
};

struct ProgramRun {
  std::string keys;
  std::optional<std::string> user;  // an account to run as, with its groups; root otherwise
  std::vector<std::string> prefix;  // a command the program runs under (strace)
  std::string module = kModule;     // the folder it starts in
  bool ignore_sigpipe = false;
};

// Prepares a child to be the program: standard files, folder, umask, account.
void BecomeProgram(const ProgramRun& run, const std::string& folder, int in, int out, int err) {
  // A group of its own, so that a run that hangs is ended with strace and all.
  setpgid(0, 0);
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  if (chdir(folder.c_str()) != 0) _exit(126);
  umask(022);
  signal(SIGPIPE, run.ignore_sigpipe ? SIG_IGN : SIG_DFL);
  if (run.user) {
    const passwd* entry = getpwnam(run.user->c_str());
    if (entry == nullptr || initgroups(entry->pw_name, entry->pw_gid) != 0 ||
        setgid(entry->pw_gid) != 0 || setuid(entry->pw_uid) != 0)
      _exit(125);
  }
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

struct Started {
  pid_t pid = -1;
  int keys = -1;    // write end of standard input
  int output = -1;  // read end of standard output
  std::string errors_file;
};

Started Start(const SharedTree& shared, const ProgramRun& run, const std::string& errors_file) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
  const int err = open(errors_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  std::vector<std::string> argv = run.prefix;
  argv.push_back(shared.Host(run.module + "MIRECFG.EXE"));
  std::vector<std::string> env = {"MIRECFG_DRIVES=C=" + shared.tree.root(),
                                  "PATH=/usr/bin:/bin:/usr/sbin:/sbin", "LC_ALL=C.UTF-8",
                                  // LeakSanitizer cannot run under strace.
                                  "ASAN_OPTIONS=detect_leaks=0"};
  const std::string folder = shared.Host(run.module);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    BecomeProgram(run, folder, in[0], out[1], err);
    for (int fd : {in[0], in[1], out[0], out[1], err}) close(fd);
    std::vector<char*> args = Pointers(argv);
    std::vector<char*> envp = Pointers(env);
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err);
  return {pid, in[1], out[0], errors_file};
}

int Wait(pid_t pid, int seconds = 120) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs the program to its end with all its keys; its output is read as it comes.
Result RunProgram(const SharedTree& shared, const ProgramRun& run) {
  TempTree scratch;
  Started started = Start(shared, run, scratch.Host("errors"));
  signal(SIGPIPE, SIG_IGN);
  if (!run.keys.empty() && write(started.keys, run.keys.data(), run.keys.size()) !=
                               static_cast<ssize_t>(run.keys.size()))
    ADD_FAILURE() << "keys not written";
  close(started.keys);
  Result result;
  char buffer[65536];
  for (ssize_t n; (n = read(started.output, buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    result.output.append(buffer, static_cast<std::size_t>(n));
  }
  close(started.output);
  result.status = Wait(started.pid);
  result.errors = Read(started.errors_file);
  return result;
}

// A run started with all its keys and its output read away as it comes, for a test that works
// on the tree while the run goes on. The drain ends with the run; join it after Wait.
struct Background {
  Started started;
  std::thread drain;
};

Background StartInBackground(const SharedTree& shared, const ProgramRun& run,
                             const std::string& errors_file) {
  Background background;
  background.started = Start(shared, run, errors_file);
  const Started& started = background.started;
  if (write(started.keys, run.keys.data(), run.keys.size()) < 0) ADD_FAILURE();
  close(started.keys);
  background.drain = std::thread([output = started.output] {
    char buffer[65536];
    while (read(output, buffer, sizeof buffer) > 0) {
    }
    close(output);
  });
  return background;
}

// ---- The writing flows ----

struct Flow {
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

const std::string kListWithEntry =
    ";LORD add-on list\r\nC:\\DOORS\\LORD\\ARENA.EXE *\r\n`2The Arena\r\n"
    "C:\\DOORS\\LORD\\MIREFEN\\MIREFEN *\r\n`#Mirefen`0 v2.24 Beta\r\n"
    "C:\\DOORS\\LORD\\TAVERN.EXE *\r\n`6Old Tavern\r\n";
const std::string kListWithout =
    ";LORD add-on list\r\nC:\\DOORS\\LORD\\ARENA.EXE *\r\n`2The Arena\r\n"
    "C:\\DOORS\\LORD\\TAVERN.EXE *\r\n`6Old Tavern\r\n";
const std::string kNews = "`2  The Daily Happenings....\r\n";

// The old fixed work names: what a node would plant.
std::string Work(const std::string& file) {
  return file + ".mirecfg-new";
}

const std::vector<Flow> kFlows = {
    {"first_run_a",
     {},
     {},
     "amy bbs\rThe Sysop\rnightowl\rxq",
     {kModule + "MIREFEN.CFG"},
     {},
     {Work(kModule + "MIREFEN.CFG")}},
    {"editor_save",
     {"--config"},
     {},
     "xcnsunken fen bbs\rqxq",
     {kModule + "MIREFEN.CFG"},
     {},
     {Work(kModule + "MIREFEN.CFG")}},
    {"install_new",
     {"--config"},
     {},
     "xIxy\rxxq",
     {kLord + "3RDPARTY.DAT", kLord + "LOGNOW.TXT"},
     {},
     {Work(kLord + "3RDPARTY.DAT"), Work(kLord + "LOGNOW.TXT")}},
    {"install_append",
     {"--config"},
     {{kLord + "3RDPARTY.DAT", kListWithout}, {kLord + "LOGNOW.TXT", kNews}},
     "xIy\rxq",
     {},
     {kLord + "3RDPARTY.DAT", kLord + "LOGNOW.TXT"},
     {},
     kLord + "LOGNOW.TXT"},
    {"uninstall",
     {"--config"},
     {{kLord + "3RDPARTY.DAT", kListWithEntry}},
     "xuxq",
     {kLord + "3RDPARTY.DAT"},
     {},
     {kLord + "MIREFEN.DEL", Work(kLord + "MIREFEN.DEL"), Work(kLord + "3RDPARTY.DAT")}},
    {"reports",
     {"--config", "--players", "6"},
     {{kModule + "MF-Usage.txt", "an old report\r\n"}},
     "xrxxx",
     {kModule + "MF-Usage.txt"},
     {},
     {Work(kModule + "MF-Usage.txt")}},
};

// The flow's tree: its sample tree with its files.
struct FlowTree : SharedTree {
  explicit FlowTree(const Flow& flow) : SharedTree(flow.options) {
    for (const auto& [name, bytes] : flow.files) Write(Host(name), bytes);
  }
};

// A run with its keys, as root or as an account.
ProgramRun Keys(std::string keys, std::optional<std::string> user = std::nullopt) {
  ProgramRun run;
  run.keys = std::move(keys);
  run.user = std::move(user);
  return run;
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Every flow with a node's link planted at each name it writes: a symbolic link to a file
// elsewhere, one to a name elsewhere that is not there yet, and a hard link to a file elsewhere.
// The file elsewhere stays as it was and nothing is made elsewhere. A symbolic link at a name
// the flow writes ends it with run-time error 5; so does a hard link where it appends (the
// append would write the file elsewhere); at an old work name nothing is written through.
TEST(SharedFolders, NoFlowWritesThroughANodesLink) {
  REQUIRE_ACCOUNTS();
  const uid_t node = UidOf(kNode);
  enum class Kind { kSymlink, kDangling, kHardLink };
  for (const Flow& flow : kFlows) {
    std::vector<std::string> names = flow.replaced;
    names.insert(names.end(), flow.appended.begin(), flow.appended.end());
    names.insert(names.end(), flow.work.begin(), flow.work.end());
    for (const std::string& name : names) {
      for (Kind kind : {Kind::kSymlink, Kind::kDangling, Kind::kHardLink}) {
        FlowTree shared(flow);
        const bool there = fs::exists(shared.Host(name));
        // A hard link where the flow expects no file would change the flow, not test it.
        if (kind == Kind::kHardLink && !there && !Contains(flow.work, name)) continue;
        SCOPED_TRACE(std::string(flow.name) + " " + name + " " +
                     (kind == Kind::kSymlink    ? "symlink"
                      : kind == Kind::kDangling ? "dangling symlink"
                                                : "hard link"));
        TempTree elsewhere;
        chmod(elsewhere.root().c_str(), 0755);
        const std::string victim = elsewhere.Host("victim");
        // A comment line: read through a hard link as a list, it is a list without entries.
        Write(victim, "; the sysop's own file\r\n");
        const std::string victim_attributes = Attributes(victim);
        const std::string planted = shared.Host(name);
        fs::remove(planted);
        if (kind == Kind::kHardLink) {
          ASSERT_EQ(link(victim.c_str(), planted.c_str()), 0);
        } else {
          fs::create_symlink(kind == Kind::kSymlink ? victim : elsewhere.Host("made"), planted);
          ASSERT_EQ(lchown(planted.c_str(), node, Bbs()), 0);
        }
        const Result result = RunProgram(shared, Keys(flow.keys));
        const bool is_target = !Contains(flow.work, name) || name.ends_with("MIREFEN.DEL");
        const bool refused = (kind != Kind::kHardLink && is_target) ||
                             (kind == Kind::kHardLink && Contains(flow.appended, name));
        if (refused && kind == Kind::kHardLink && name == flow.failure_shown) {
          EXPECT_EQ(result.status, 0) << result.errors;
          EXPECT_NE(result.output.find("ERROR: Appending to file"), std::string::npos);
        } else {
          EXPECT_EQ(result.status, refused ? 5 : 0) << result.errors;
          if (refused) {
            EXPECT_NE(result.errors.find("Runtime error 5 at "), std::string::npos);
          }
        }
        EXPECT_EQ(Read(victim), "; the sysop's own file\r\n");
        EXPECT_EQ(Attributes(victim), victim_attributes);
        EXPECT_EQ(elsewhere.Names(""), std::vector<std::string>{"victim"});
        if (refused) continue;
        for (const std::string& file : flow.replaced) {
          struct stat info;
          ASSERT_EQ(lstat(shared.Host(file).c_str(), &info), 0) << file;
          EXPECT_TRUE(S_ISREG(info.st_mode)) << file;
          // A hard link at the file itself is the file: the flow reads it as its own.
          if (file != name) {
            EXPECT_EQ(info.st_nlink, 1u) << file;
          }
        }
      }
    }
  }
}

// Every file that a clean run of each flow creates in the tree is created exclusively: strace
// shows O_EXCL with every O_CREAT there, and no creat(), and every work file made 0600.
TEST(SharedFolders, EveryCreateInTheTreeIsExclusive) {
  REQUIRE_ACCOUNTS();
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is missing";
  for (const Flow& flow : kFlows) {
    SCOPED_TRACE(flow.name);
    FlowTree shared(flow);
    TempTree scratch;
    const std::string log = scratch.Host("trace");
    ProgramRun run = Keys(flow.keys);
    run.prefix = {"strace", "-f", "-qq", "-e", "trace=open,openat,openat2,creat", "-o", log};
    const Result result = RunProgram(shared, run);
    EXPECT_EQ(result.status, 0) << result.errors;
    std::istringstream lines(Read(log));
    int creates = 0;
    for (std::string line; std::getline(lines, line);) {
      if (line.find(shared.tree.root()) == std::string::npos) continue;
      EXPECT_EQ(line.find("creat("), std::string::npos) << line;
      if (line.find("O_CREAT") == std::string::npos) continue;
      ++creates;
      EXPECT_NE(line.find("O_EXCL"), std::string::npos) << line;
      // No one else can read a work file on the way.
      if (line.find(".mirecfg-new") != std::string::npos) {
        EXPECT_NE(line.find(", 0600)"), std::string::npos) << line;
      }
    }
    EXPECT_GT(creates, 0);
  }
}

// A file replaced keeps its mode and, as far as the runner may set them, its owner and group:
// root keeps both, a member of the group keeps the group. A set-user-ID bit goes with an owner
// that could not be kept, never to the new one. A new file in the set-group-ID folder gets the
// folder's group and the umask's mode.
TEST(SharedFolders, ModesOwnersAndGroupsAreKept) {
  REQUIRE_ACCOUNTS();
  const uid_t node = UidOf(kNode);
  const uid_t sysop = UidOf(kSysop);
  const gid_t bbs = Bbs();
  struct Case {
    const char* flow;
    std::optional<std::string> runner;
    mode_t mode;
    uid_t owner;
    gid_t group;
    std::string after;  // the attributes after the run
  };
  const std::string list = kLord + "3RDPARTY.DAT";
  const std::string config = kModule + "MIREFEN.CFG";
  const std::string report = kModule + "MF-Usage.txt";
  const Case cases[] = {
      {"uninstall", std::nullopt, 0640, node, bbs, Attributes(0640, node, bbs)},
      {"editor_save", std::nullopt, 0600, 0, 0, Attributes(0600, 0, 0)},
      {"reports", std::nullopt, 06664, node, bbs, Attributes(06664, node, bbs)},
      {"uninstall", kSysop, 0664, node, bbs, Attributes(0664, sysop, bbs)},
      {"editor_save", kSysop, 02664, node, bbs, Attributes(02664, sysop, bbs)},
      {"reports", kSysop, 06664, node, bbs, Attributes(02664, sysop, bbs)},
      {"reports", kSysop, 0666, node, 0, Attributes(0666, sysop, bbs)},
  };
  for (const Case& c : cases) {
    const Flow& flow = *std::find_if(kFlows.begin(), kFlows.end(),
                                     [&](const Flow& f) { return std::string(f.name) == c.flow; });
    const std::string file = flow.replaced.front();
    SCOPED_TRACE(std::string(c.flow) + " by " + c.runner.value_or("root") + " of " +
                 Attributes(c.mode, c.owner, c.group));
    FlowTree shared(flow);
    // The sysop's account must be able to write what the flow writes, as on a BBS.
    for (const std::string& name : {list, config, report}) {
      if (fs::exists(shared.Host(name))) SetAttributes(shared.Host(name), 0664, 0, bbs);
    }
    SetAttributes(shared.Host(file), c.mode, c.owner, c.group);
    const Result result = RunProgram(shared, Keys(flow.keys, c.runner));
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(Attributes(shared.Host(file)), c.after);
  }
  // Made new by the sysop: the folder's group, 0666 less the umask 022.
  FlowTree shared(kFlows.back());
  fs::remove(shared.Host(report));
  const Result result = RunProgram(shared, Keys(kFlows.back().keys, kSysop));
  ASSERT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(Attributes(shared.Host(kModule + "MF-USAGE.TXT")), Attributes(0644, sysop, bbs));
}

// A list the runner may not write (another account's, 0644, in a group-writable folder) is
// neither replaced nor appended to: run-time error 5, and the list stays as it is.
TEST(SharedFolders, AListTheRunnerMayNotWriteIsLeftAlone) {
  REQUIRE_ACCOUNTS();
  const uid_t node = UidOf(kNode);
  struct Case {
    const char* keys;
    std::string list;
    std::string error;
    std::vector<std::string> names;  // in LORD's folder after the run: the locks stay
  };
  const Case cases[] = {
      {"xuxq",
       kListWithEntry,
       "Runtime error 5 at UninstallIgm C:\\DOORS\\LORD\\MIREFEN.DEL.\n",
       {"3RDPARTY.DAT", "3RDPARTY.DAX", "LORD.EXE", "MIREFEN", "MIREFEN.DEX"}},
      {"xIy\rxq",
       kListWithout,
       "Runtime error 5 at InstallIgm C:\\DOORS\\LORD\\3RDPARTY.DAT.\n",
       {"3RDPARTY.DAT", "3RDPARTY.DAX", "LORD.EXE", "MIREFEN"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    SharedTree shared;
    const std::string list = shared.Host(kLord + "3RDPARTY.DAT");
    Write(list, c.list);
    SetAttributes(list, 0644, node, Bbs());
    const Result result = RunProgram(shared, Keys(c.keys, kSysop));
    EXPECT_EQ(result.status, 5);
    EXPECT_EQ(result.errors, c.error);
    EXPECT_EQ(Read(list), c.list);
    EXPECT_EQ(Attributes(list), Attributes(0644, node, Bbs()));
    EXPECT_EQ(shared.Names(kLord), c.names);
  }
}

// A node's link is not followed, to read either: a player database linked to a file only root
// may read, or an OUT file linked to one, end the run with run-time error 5, the link and its
// owner named, and nothing of that file shown or written. The sysop's own link to a list shared
// by two games is followed and kept: Install appends to the shared list, Un-Install takes the
// entry out of it, and the link stays a link.
TEST(SharedFolders, ANodesLinkIsRefusedAndTheSysopsOwnIsFollowedAndKept) {
  REQUIRE_ACCOUNTS();
  const uid_t node = UidOf(kNode);
  const std::string secret = "root's secret line\r\n";
  struct Case {
    std::string name;
    const char* keys;
    std::string error;
  };
  const Case cases[] = {
      {kModule + "MirePlay.dat", "xrxxx",
       "Runtime error 5 at FileExists C:\\DOORS\\LORD\\MIREFEN\\MirePlay.dat.\n"},
      {kLord + "OUT.5", "xuxq", "Runtime error 5 at FileExists C:\\DOORS\\LORD\\OUT.5.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharedTree shared;
    Write(shared.Host(kLord + "3RDPARTY.DAT"), kListWithEntry);
    TempTree elsewhere;
    const std::string hidden = elsewhere.Host("shadow");
    Write(hidden, secret);
    chmod(hidden.c_str(), 0600);
    fs::remove(shared.Host(c.name));
    fs::create_symlink(hidden, shared.Host(c.name));
    ASSERT_EQ(lchown(shared.Host(c.name).c_str(), node, Bbs()), 0);
    const Result result = RunProgram(shared, Keys(c.keys));
    EXPECT_EQ(result.status, 5);
    EXPECT_EQ(result.errors, c.error + "MIRECFG.EXE: " + shared.Host(c.name) +
                                 " is a symbolic link of " + kNode + " (uid " +
                                 std::to_string(node) +
                                 ") in a folder that others may write; it is not followed.\n");
    EXPECT_EQ(result.output.find("secret"), std::string::npos);
    EXPECT_FALSE(fs::exists(shared.Host(kModule + "MF-USAGE.TXT")));
  }

  for (const std::optional<std::string>& runner : {std::optional<std::string>(), {kSysop}}) {
    SCOPED_TRACE(runner.value_or("root"));
    SharedTree shared;
    TempTree lists;
    chmod(lists.root().c_str(), 0755);
    const std::string shared_list = lists.Host("games/3RDPARTY.DAT");
    Write(shared_list, kListWithout);
    SetAttributes(lists.Host("games"), 0775, 0, Bbs());
    SetAttributes(shared_list, 0664, 0, Bbs());
    Write(shared.Host(kLord + "LOGNOW.TXT"), kNews);
    SetAttributes(shared.Host(kLord + "LOGNOW.TXT"), 0664, 0, Bbs());
    const std::string link = shared.Host(kLord + "3RDPARTY.DAT");
    fs::create_symlink(shared_list, link);
    if (runner) {
      ASSERT_EQ(lchown(link.c_str(), UidOf(kSysop), Bbs()), 0);
    }

    Result result = RunProgram(shared, Keys("xIy\rxq", runner));
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(Read(shared_list), kListWithout +
                                     "C:\\DOORS\\LORD\\MIREFEN\\MIREFEN *\r\n"
                                     "`#Mirefen`0 v2.24 Beta\r\n");
    result = RunProgram(shared, Keys("xuxq", runner));
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(Read(shared_list), kListWithout);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), shared_list);
    EXPECT_EQ(Attributes(shared_list), Attributes(0664, runner ? UidOf(kSysop) : 0, Bbs()));
    EXPECT_EQ(lists.Names("games"), std::vector<std::string>{"3RDPARTY.DAT"});
  }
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
      {kModule + "MF-Usage.txt", "xrxxx",
       "Runtime error 5 at WriteUsageReports C:\\DOORS\\LORD\\MIREFEN\\MF-Usage.txt.\n"},
      {kLord + "3RDPARTY.DAT", "xIxy\rxxq",
       "Runtime error 5 at CreateThirdPartyFile C:\\DOORS\\LORD\\3RDPARTY.DAT.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharedTree shared;
    fs::remove(shared.Host(c.name));
    ASSERT_EQ(mkfifo(shared.Host(c.name).c_str(), 0666), 0);
    const auto start = std::chrono::steady_clock::now();
    const Result result = RunProgram(shared, Keys(c.keys));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(result.status, 5);
    EXPECT_EQ(result.errors, c.error);
    EXPECT_TRUE(fs::is_fifo(shared.Host(c.name)));
  }

  // The player database swapped for a FIFO between the presence test and the open: strace
  // holds the second open of its name 2 s, and the swap is made while the reports wait in it.
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is missing";
  SharedTree shared;
  TempTree scratch;
  const std::string database = shared.Host(kModule + "MirePlay.dat");
  ProgramRun run = Keys("xrxxx");
  run.prefix = {"strace",
                "-f",
                "-qq",
                "-o",
                "/dev/null",
                "-P",
                database,
                "-e",
                "trace=openat",
                "-e",
                "inject=openat:delay_enter=2000000:when=2"};
  Background background = StartInBackground(shared, run, scratch.Host("errors"));
  // The database's lock is taken right before its open; half a second later the reports have
  // looked at the file and are held in the open.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(shared.Host(kModule + "MIREPLAY.DAX")) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  fs::remove(database);
  ASSERT_EQ(mkfifo(database.c_str(), 0666), 0);
  const int status = Wait(background.started.pid, 30);
  background.drain.join();
  EXPECT_EQ(status, 5);
  EXPECT_EQ(Read(background.started.errors_file),
            "Runtime error 5 at WriteUsageReports C:\\DOORS\\LORD\\MIREFEN\\mireplay.dat.\n");
}

// A LORD folder whose name holds terminal controls (a title change, a clear screen) is named on
// standard error with them shown, never sent raw.
TEST(SharedFolders, ControlBytesInAMessageAreShownEscaped) {
  REQUIRE_ACCOUNTS();
  SharedTree shared;
  Write(shared.Host(kModule + "MIREFEN.CFG"),
        Lines({"C:\\DOORS\\\x1b]0;owned\x07\x1b[2J\\", "THE BBS", "C:\\DOORS\\LORD\\MIREFEN\\",
               "OWL", "THE SYSOP", "3"}));
  const Result result = RunProgram(shared, Keys("xIy\rxq"));
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.errors,
            "Runtime error 3 at LockFile C:\\DOORS\\\\x1b]0;owned\\x07\\x1b[2J\\3RDPARTY.DAX.\n");
}

// Two Un-Installs of two modules in one LORD list whose locks overlap: the first run's fsync
// is held 5 s, so the second breaks its locks as stale and takes the entry of its module out.
// The first then finds its lock broken and puts nothing in place: its removal is reported as
// the error it is, and the second's stands. No work file or lock is left.
TEST(SharedFolders, TwoUninstallsWhoseLocksOverlapLoseNoChange) {
  REQUIRE_ACCOUNTS();
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is missing";
  SharedTree shared;
  const std::string second = "DOORS/LORD/MIREFEN2/";
  fs::copy(shared.Host(kModule), shared.Host(second),
           fs::copy_options::copy_symlinks | fs::copy_options::recursive);
  Write(shared.Host(second + "MIREFEN.CFG"),
        Lines({"C:\\DOORS\\LORD\\", "MY BBS", "C:\\DOORS\\LORD\\MIREFEN2\\", "NIGHTOWL",
               "THE SYSOP", "3"}));
  const std::string head = ";LORD add-on list\r\n";
  const std::string first_entry =
      "C:\\DOORS\\LORD\\MIREFEN\\MIREFEN *\r\n`#Mirefen`0 v2.24 Beta\r\n";
  const std::string second_entry =
      "C:\\DOORS\\LORD\\MIREFEN2\\MIREFEN *\r\n`#Mirefen`0 v2.24 Beta\r\n";
  const std::string tail = "C:\\DOORS\\LORD\\TAVERN.EXE *\r\n`6Old Tavern\r\n";
  const std::string list = shared.Host(kLord + "3RDPARTY.DAT");
  Write(list, head + first_entry + second_entry + tail);

  TempTree scratch;
  ProgramRun first = Keys("xuxq");
  first.prefix = {"strace",      "-f",        "-qq",
                  "-o",          "/dev/null", "-e",
                  "trace=fsync", "-e",        "inject=fsync:delay_enter=5000000:when=1"};
  Background a = StartInBackground(shared, first, scratch.Host("a-errors"));
  // The first run is in its held fsync, holding the list's lock, once its work file is there.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto has_work_file = [&] {
    for (const std::string& name : shared.Names(kLord))
      if (name.starts_with("MIREFEN.DEL.mirecfg-new.")) return true;
    return false;
  };
  while (!has_work_file() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(has_work_file());
  ProgramRun run_b = Keys("xuxq");
  run_b.module = second;
  const Result b = RunProgram(shared, run_b);
  const int status_a = Wait(a.started.pid);
  a.drain.join();
  EXPECT_EQ(b.status, 0) << b.errors;
  EXPECT_EQ(status_a, 5);
  EXPECT_EQ(Read(a.started.errors_file),
            "Runtime error 5 at UninstallIgm C:\\DOORS\\LORD\\MIREFEN.DEL.\n"
            "MIRECFG.EXE: the lock " +
                shared.Host(kLord + "3RDPARTY.DAX") +
                " was broken by another run meanwhile; nothing was put in place.\n");
  EXPECT_EQ(Read(list), head + first_entry + tail);
  EXPECT_EQ(shared.Names(kLord),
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
    ProgramRun run = Keys("xr");
    run.ignore_sigpipe = c.ignore_sigpipe;
    Started started = Start(shared, run, scratch.Host("errors"));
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
    EXPECT_TRUE(fs::exists(shared.Host(kModule + "MF-USAGE.TXX"))) << output;
    if (c.close_output) {
      close(started.output);
      ASSERT_EQ(write(started.keys, "x", 1), 1);
    } else {
      kill(started.pid, c.signal_sent);
    }
    const int status = Wait(started.pid);
    close(started.keys);
    if (!c.close_output) close(started.output);
    EXPECT_EQ(status, 128 + (c.close_output ? SIGPIPE : c.signal_sent));
    EXPECT_EQ(Read(started.errors_file), c.errors);
    for (const std::string& name : shared.Names(kModule)) {
      EXPECT_NE(name.back(), 'X') << name;
      EXPECT_EQ(name.find(".mirecfg-new"), std::string::npos) << name;
    }
  }
}

}  // namespace
