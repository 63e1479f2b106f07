/*
 * Runs the program in a sample tree shared through a group, under another account if asked, and
 * collects its exit status, output and errors. SharedTree hands the LORD and module folders to the
 * sysop account and the group, so WhyNoAccounts has to make these first. StartShared forks the
 * child that becomes the program. RunShared then sends the keys, reads the output to its end and
 * waits, whereas StartInBackground leaves the reading to a thread and returns at once. SharedFlows
 * lists the scenarios, and FlowTree lays out the tree for one of them.
 */
#include "support/shared_tree.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace testing_support {

namespace {

// Prepares a child to be the program: standard files, folder, umask, account.
void BecomeProgram(const SharedRun& run, const std::string& folder, int in, int out, int err) {
  // A group of its own, so that a run that hangs is ended with strace and all.
  setpgid(0, 0);
  // The copies dup2 makes do not close on exec, so the errors file stays open as descriptor 2
  // though it was opened with O_CLOEXEC.
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  // The exit status tells which step failed: 126 for the folder, 125 for the account, 127 for the
  // exec.
  if (chdir(folder.c_str()) != 0) _exit(126);
  umask(022);
  // An ignored signal stays ignored across exec, and RunShared ignores SIGPIPE in the test
  // process, so the default has to be put back here.
  signal(SIGPIPE, run.ignore_sigpipe ? SIG_IGN : SIG_DFL);
  if (run.user) {
    const passwd* entry = getpwnam(run.user->c_str());
    // The groups are set before setuid, because a process that has given up root may no longer
    // change them.
    if (entry == nullptr || initgroups(entry->pw_name, entry->pw_gid) != 0 ||
        setgid(entry->pw_gid) != 0 || setuid(entry->pw_uid) != 0)
      _exit(125);
  }
}

// The pointers lead into the given strings, which must stay alive and unchanged until the exec;
// the null at the end is the terminator it requires.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// The old fixed work names: what a node would plant.
std::string Work(const std::string& file) {
  return file + ".mirecfg-new";
}

std::vector<SharedFlow> MakeSharedFlows() {
  const std::string lord = kLordDir + "/";
  const std::string module = kModuleDir + "/";
  // The values go by position, so an empty pair of braces keeps the place of a list that a flow
  // does not use.
  return {
      {"first_run_a",
       {},
       {},
       "amy bbs\rThe Sysop\rnightowl\rxq",
       {module + "MIREFEN.CFG"},
       {},
       {Work(module + "MIREFEN.CFG")}},
      {"editor_save",
       {"--config"},
       {},
       "xcnsunken fen bbs\rqxq",
       {module + "MIREFEN.CFG"},
       {},
       {Work(module + "MIREFEN.CFG")}},
      {"install_new",
       {"--config"},
       {},
       "xIxy\rxxq",
       {lord + "3RDPARTY.DAT", lord + "LOGNOW.TXT"},
       {},
       {Work(lord + "3RDPARTY.DAT"), Work(lord + "LOGNOW.TXT")}},
      {"install_append",
       {"--config"},
       {{lord + "3RDPARTY.DAT", kListWithoutEntry}, {lord + "LOGNOW.TXT", kNewsHeading}},
       "xIy\rxq",
       {},
       {lord + "3RDPARTY.DAT", lord + "LOGNOW.TXT"},
       {},
       lord + "LOGNOW.TXT"},
      {"uninstall",
       {"--config"},
       {{lord + "3RDPARTY.DAT", kListWithEntry}},
       "xuxq",
       {lord + "3RDPARTY.DAT"},
       {},
       {lord + "MIREFEN.DEL", Work(lord + "MIREFEN.DEL"), Work(lord + "3RDPARTY.DAT")}},
      {"reports",
       {"--config", "--players", "6"},
       {{module + "MF-Usage.txt", "an old report\r\n"}},
       "xrxxx",
       {module + "MF-Usage.txt"},
       {},
       {Work(module + "MF-Usage.txt")}},
  };
}

}  // namespace

// Test programs run side by side: a busy /etc/passwd is tried again.
std::string WhyNoAccounts() {
  if (geteuid() != 0) return "needs root, to make the accounts mirecfgt-* and run as them";
  // Worked out once in each process; later calls return the same answer, a failure included.
  static const std::string problem = [] {
    std::string make =
        std::string("getent group ") + kBbsGroup + " >/dev/null || groupadd " + kBbsGroup;
    for (const char* user : {kSysopAccount, kNodeAccount}) {
      make += std::string(" ; getent passwd ") + user + " >/dev/null || useradd --no-create-home" +
              " --no-user-group --gid " + kBbsGroup + " --shell /usr/sbin/nologin " + user;
    }
    // This check decides success, not the exit status of useradd or groupadd, so accounts that
    // another process made count as well.
    const std::string check = std::string("getent passwd ") + kSysopAccount + " " + kNodeAccount +
                              " >/dev/null && getent group " + kBbsGroup + " >/dev/null";
    // One at a time: useradd run side by side can lose an account another one just made.
    const std::string command =
        "exec 9>/tmp/mirecfgt-accounts.lock && flock 9 && for i in $(seq 50); do (" + make +
        ") >/dev/null 2>&1; " + check + " && exit 0; sleep 0.2; done; exit 1";
    // The shell exits with 0 as soon as the check passes and with 1 after 50 tries, which is at
    // least 10 seconds of sleeping. Descriptor 9 keeps the lock until the shell ends.
    return std::system(command.c_str()) == 0 ? std::string()
                                             : std::string("useradd or groupadd failed");
  }();
  return problem;
}

uid_t UidOf(const char* user) {
  const passwd* entry = getpwnam(user);
  // chown takes -1 as "leave the owner as it is".
  return entry == nullptr ? static_cast<uid_t>(-1) : entry->pw_uid;
}

gid_t BbsGid() {
  const group* entry = getgrnam(kBbsGroup);
  return entry == nullptr ? static_cast<gid_t>(-1) : entry->gr_gid;
}

std::string Attributes(const std::string& path) {
  struct stat info;
  // lstat describes a symbolic link itself, not the file it leads to.
  if (lstat(path.c_str(), &info) != 0) return "missing";
  std::ostringstream text;
  // The mask drops the file type but keeps the set-id and sticky bits, as in "2775 0:0".
  text << std::oct << (info.st_mode & 07777) << std::dec << " " << info.st_uid << ":"
       << info.st_gid;
  return text.str();
}

// Gives the expected value in the same form as the overload that reads a file: mode 0644 with
// owner and group 0 becomes "644 0:0".
std::string Attributes(mode_t mode, uid_t owner, gid_t group) {
  std::ostringstream text;
  text << std::oct << mode << std::dec << " " << owner << ":" << group;
  return text.str();
}

void SetAttributes(const std::string& path, mode_t mode, uid_t owner, gid_t group) {
  // The owner goes first, since changing it can clear the set-id bits that chmod then sets.
  ASSERT_EQ(lchown(path.c_str(), owner, group), 0) << path;
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

SharedTree::SharedTree(const std::vector<std::string>& options) {
  // Other accounts have to pass through the root to reach the shared folders.
  chmod(tree.root().c_str(), 0755);
  MakeSampleTree(tree.root(), options);
  // The set-group-ID bit gives files made in the folder its group, whichever account makes them.
  Share(Host(kLordDir), 02775);
  Share(Host(kModuleDir));
}

void SharedTree::Share(const std::string& folder, mode_t mode) const {
  ASSERT_EQ(chown(folder.c_str(), UidOf(kSysopAccount), BbsGid()), 0);
  ASSERT_EQ(chmod(folder.c_str(), mode), 0);
}

SharedRun WithKeys(std::string keys, std::optional<std::string> user) {
  SharedRun run;
  run.keys = std::move(keys);
  run.user = std::move(user);
  return run;
}

StartedRun StartShared(const SharedTree& shared, const SharedRun& run,
                       const std::string& errors_file) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
  // Opened before the child changes account, so the program can write to it even where that
  // account could not open it.
  const int err = open(errors_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  std::vector<std::string> argv = run.prefix;
  argv.push_back(shared.Host(run.module + "/MIRECFG.EXE"));
  argv.insert(argv.end(), run.arguments.begin(), run.arguments.end());
  std::vector<std::string> env = {"MIRECFG_DRIVES=C=" + shared.tree.root(),
                                  "PATH=/usr/bin:/bin:/usr/sbin:/sbin", "LC_ALL=C.UTF-8",
                                  // LeakSanitizer cannot run under strace.
                                  "ASAN_OPTIONS=detect_leaks=0"};
  const std::string folder = shared.Host(run.module);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    BecomeProgram(run, folder, in[0], out[1], err);
    // If the child kept its copy of in[1], it would never see the end of its input.
    for (int fd : {in[0], in[1], out[0], out[1], err}) close(fd);
    std::vector<char*> args = Pointers(argv);
    std::vector<char*> envp = Pointers(env);
    // The program gets env alone, with nothing from the test's environment. A command without a
    // slash is looked up in the test process's own PATH.
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
  }
  close(in[0]);
  // While this copy stayed open, reading the output would never reach its end.
  close(out[1]);
  close(err);
  return {pid, in[1], out[0], errors_file};
}

int WaitForRun(pid_t pid, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      // The negative number addresses the process group made in BecomeProgram, so strace and the
      // program under it end together.
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A death by signal is reported as a shell would: SIGKILL, number 9, gives 137. A run out of
  // time gives -1 instead.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

SharedResult RunShared(const SharedTree& shared, const SharedRun& run) {
  TempTree scratch;
  StartedRun started = StartShared(shared, run, scratch.Host("errors"));
  // A program that ends before taking its keys then makes write fail instead of killing the test
  // process. The setting stays in force afterwards.
  signal(SIGPIPE, SIG_IGN);
  if (!run.keys.empty() && write(started.keys, run.keys.data(), run.keys.size()) !=
                               static_cast<ssize_t>(run.keys.size()))
    ADD_FAILURE() << "keys not written";
  close(started.keys);
  SharedResult result;
  char buffer[65536];
  // The output is read to its end before the wait, since a program facing a full pipe would block
  // and never exit.
  for (ssize_t n; (n = read(started.output, buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    result.output.append(buffer, static_cast<std::size_t>(n));
  }
  close(started.output);
  result.status = WaitForRun(started.pid);
  // Read before returning, as the errors file lies in scratch.
  result.errors = ReadHostFile(started.errors_file);
  return result;
}

Background StartInBackground(const SharedTree& shared, const SharedRun& run,
                             const std::string& errors_file) {
  Background background;
  background.started = StartShared(shared, run, errors_file);
  const StartedRun& started = background.started;
  if (write(started.keys, run.keys.data(), run.keys.size()) < 0) ADD_FAILURE();
  close(started.keys);
  // The descriptor is captured by value because the locals end with this function; the thread then
  // owns it and closes it.
  background.drain = std::thread([output = started.output] {
    char buffer[65536];
    while (read(output, buffer, sizeof buffer) > 0) {
    }
    close(output);
  });
  return background;
}

const std::vector<SharedFlow>& SharedFlows() {
  static const std::vector<SharedFlow> flows = MakeSharedFlows();
  return flows;
}

FlowTree::FlowTree(const SharedFlow& flow) : SharedTree(flow.options) {
  // The base constructor has already made and shared the tree, so the flow's files are laid on top
  // of it.
  WriteHostFiles(tree.root(), flow.files);
}

}  // namespace testing_support
