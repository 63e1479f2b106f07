/*
 * Runs short commands to their end, probes loopback ports and mounts, and winds down processes and
 * FUSE mounts for fixtures. Deadlines are kept on the steady clock, so a change of the wall clock
 * neither stretches nor cuts them. PollUntil is the shared waiting loop: EndProcess gives it
 * HasEnded as the condition, and UnmountFuse gives it an attempt by RunCommand followed by a look
 * through IsMountPoint.
 */
#include "support/host_commands.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

#include "support/temp_tree.h"

extern char** environ;

namespace fs = std::filesystem;

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// A socket on the loopback's address with `port` (0 for any).
sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

}  // namespace

std::string FindProgram(const std::string& name) {
  std::string dirs = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The system folders come last, so a program on PATH wins. With PATH unset the list starts with
  // ":", and the empty first entry is skipped below.
  dirs += ":/usr/sbin:/sbin:/usr/bin:/bin";
  std::istringstream list(dirs);
  for (std::string dir; std::getline(list, dir, ':');) {
    if (dir.empty()) continue;
    const std::string path = dir + "/" + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

CommandResult RunCommand(const std::vector<std::string>& argv_strings, const std::string& log,
                         const std::string& input_bytes, const std::vector<std::string>& extra_env,
                         std::chrono::seconds limit) {
  CommandResult result;
  int input[2];
  // Close-on-exec keeps the command from holding the pipe's write end itself, which would stop it
  // from ever seeing the end of its input. The copies made by dup2 do not carry the flag.
  if (pipe2(input, O_CLOEXEC) != 0) return result;
  // The test's environment, with the names the command sets itself replaced.
  std::vector<std::string> env_strings;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    const bool replaced =
        std::any_of(extra_env.begin(), extra_env.end(), [&](const std::string& extra) {
          // The prefix includes "=": "LANG=C" replaces LANG but leaves LANGUAGE alone. Each extra
          // entry must contain "=", since otherwise the prefix is empty and matches every
          // variable.
          return text.starts_with(extra.substr(0, extra.find('=') + 1));
        });
    if (!replaced) env_strings.emplace_back(text);
  }
  env_strings.insert(env_strings.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> envp;
  // Pointers are taken only once env_strings is complete; a later growth of the vector would leave
  // them dangling.
  for (std::string& entry : env_strings) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv_strings;
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) {
    close(input[0]);
    close(input[1]);
    return result;
  }
  if (pid == 0) {
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0) _exit(126);
    dup2(input[0], 0);
    dup2(out, 1);
    dup2(out, 2);
    // Its own process group, so that a command given up on is stopped with what it started.
    setpgid(0, 0);
    // execve does not search PATH, hence the host path in argv[0]. It returns only on failure,
    // which shows as status 127; a log that cannot be opened shows as 126.
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(input[0]);
  // Small inputs only (a password, a few lines): they fit in the pipe at once.
  std::size_t written = 0;
  while (written < input_bytes.size()) {
    const ssize_t n = write(input[1], input_bytes.data() + written, input_bytes.size() - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  // This is the command's end of input; a command that reads to the end would otherwise hang until
  // the limit.
  close(input[1]);
  const auto deadline = Clock::now() + limit;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (Clock::now() > deadline) {
      kill(-pid, SIGKILL);
      // The child may not have reached setpgid yet, in which case the group kill above finds no
      // group. The status then reads 128 + 9 = 137.
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.output = ReadHostFile(log);
  return result;
}

int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  int port = -1;
  // Binding to port 0 makes the kernel choose a free port, and getsockname reads which. The port
  // is released on return, so another process can still take it before the caller does.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

bool Accepts(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const sockaddr_in address = Loopback(port);
  const bool connected =
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

bool IsMountPoint(const std::string& path) {
  std::ifstream mounts("/proc/self/mounts");
  for (std::string line; std::getline(mounts, line);) {
    std::istringstream fields(line);
    std::string device, where;
    // The comparison is textual, so the path must be absolute and spelled as the kernel lists it.
    fields >> device >> where;
    if (where == path) return true;
  }
  return false;
}

bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
               std::chrono::milliseconds step) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    // The condition is tested before the clock, so it is called at least once even with a zero
    // limit, and once more after the last sleep.
    if (done()) return true;
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(step);
  }
}

bool HasEnded(const NodeProcess& process) {
  siginfo_t info{};
  // WNOWAIT leaves the exit status for wait4. With WNOHANG, waitid also returns 0 when nothing has
  // ended, so the zeroed si_pid is what tells the two apart.
  return waitid(P_PID, static_cast<id_t>(process.pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == process.pid();
}

void EndProcess(NodeProcess& process, std::chrono::milliseconds wait,
                std::chrono::milliseconds grace) {
  const pid_t pid = process.pid();
  const bool leads_a_group = getpgid(pid) == pid;
  const auto ended = [&process] { return HasEnded(process); };
  if (!PollUntil(ended, wait)) {
    kill(pid, SIGTERM);
    if (!PollUntil(ended, grace)) kill(leads_a_group ? -pid : pid, SIGKILL);
  }
  // This comes before Wait for two reasons: the unreaped pid cannot have been reused, and a
  // leftover child holding the output pipes would keep Wait reading.
  if (leads_a_group) kill(-pid, SIGKILL);  // what it started and left behind
  process.Wait();
}

std::string MakeTempFolder(const std::string& stem, std::string* folder) {
  std::string pattern = (fs::temp_directory_path() / (stem + "-XXXXXX")).string();
  // mkdtemp writes the chosen name over the X's in the buffer, so the pattern must be a writable
  // string.
  if (mkdtemp(pattern.data()) == nullptr) return "mkdtemp failed";
  *folder = pattern;
  return "";
}

std::string WhyFuseCannotRun() {
  if (FindProgram("fusermount3").empty()) return "there is no fusermount3";
  const int fuse = open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fuse < 0) return "/dev/fuse cannot be opened (no FUSE here)";
  close(fuse);
  return "";
}

void UnmountFuse(const std::string& mount_point, const std::string& log) {
  if (!IsMountPoint(mount_point)) return;
  const std::string fusermount = FindProgram("fusermount3");
  PollUntil(
      [&] {
        // The command's status is ignored; the mount table decides whether another try is needed.
        RunCommand({fusermount, "-u", mount_point}, log);
        return !IsMountPoint(mount_point);
      },
      std::chrono::seconds(10), std::chrono::milliseconds(100));
  if (IsMountPoint(mount_point)) RunCommand({fusermount, "-u", "-z", mount_point}, log);
}

}  // namespace testing_support
