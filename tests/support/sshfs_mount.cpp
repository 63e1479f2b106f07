#include "support/sshfs_mount.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/temp_tree.h"

namespace fs = std::filesystem;

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// The host path of a program on PATH or in the system folders; "" when there is none.
std::string FindProgram(const std::string& name) {
  std::string dirs = std::getenv("PATH") ? std::getenv("PATH") : "";
  dirs += ":/usr/sbin:/sbin:/usr/bin:/bin";
  std::istringstream list(dirs);
  for (std::string dir; std::getline(list, dir, ':');) {
    if (dir.empty()) continue;
    const std::string path = dir + "/" + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

struct CommandResult {
  int status = -1;
  std::string output;  // standard output and error together
};

// Runs a command to its end, with its output in `log`; gives up on it after `limit`.
CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& log,
                         std::chrono::seconds limit = std::chrono::seconds(30)) {
  CommandResult result;
  const pid_t pid = fork();
  if (pid < 0) return result;
  if (pid == 0) {
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = open("/dev/null", O_RDONLY);
    if (out < 0 || in < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    // Its own process group, so that a command given up on is stopped with what it started.
    setpgid(0, 0);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  const auto deadline = Clock::now() + limit;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (Clock::now() > deadline) {
      kill(-pid, SIGKILL);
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

// A port on the loopback that nothing listens on now.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

bool Accepts(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

bool IsMountPoint(const std::string& path) {
  std::ifstream mounts("/proc/self/mounts");
  for (std::string line; std::getline(mounts, line);) {
    std::istringstream fields(line);
    std::string device, where;
    fields >> device >> where;
    if (where == path) return true;
  }
  return false;
}

}  // namespace

std::string WhySshfsCannotRun() {
  for (const char* program : {"sshfs", "fusermount3", "sshd", "ssh", "ssh-keygen"})
    if (FindProgram(program).empty()) return std::string("there is no ") + program;
  const int fuse = open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fuse < 0) return "/dev/fuse cannot be opened (no FUSE here)";
  close(fuse);
  return "";
}

SshfsMount::SshfsMount(const std::string& served, const std::string& mount_point,
                       const std::vector<std::string>& options)
    : mount_point_(mount_point) {
  unavailable_ = WhySshfsCannotRun();
  if (!unavailable_.empty()) return;
  std::string pattern = (fs::temp_directory_path() / "mirecfg-sshd-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    unavailable_ = "mkdtemp failed";
    return;
  }
  folder_ = pattern;
  unavailable_ = Start(served, options);
  if (!unavailable_.empty()) Unmount();
}

SshfsMount::~SshfsMount() {
  Unmount();
  std::error_code ignored;
  if (!folder_.empty()) fs::remove_all(folder_, ignored);
}

std::string SshfsMount::Start(const std::string& served, const std::vector<std::string>& options) {
  const std::string keygen = FindProgram("ssh-keygen");
  for (const char* key : {"host_key", "user_key"}) {
    const CommandResult made = RunCommand(
        {keygen, "-q", "-t", "ed25519", "-N", "", "-C", "mirecfg-test", "-f", folder_ + "/" + key},
        folder_ + "/keygen.log");
    if (made.status != 0) return "ssh-keygen failed: " + made.output;
  }
  fs::copy_file(folder_ + "/user_key.pub", folder_ + "/authorized_keys");
  // The privilege separation folder, which sshd needs and a machine without a running sshd
  // may lack.
  if (mkdir("/run/sshd", 0755) != 0 && errno != EEXIST)
    return "/run/sshd is missing and cannot be made";
  const passwd* user = getpwuid(getuid());
  if (user == nullptr) return "the test's user has no name";
  const std::string host_key = ReadHostFile(folder_ + "/host_key.pub");
  const std::string key_type_and_key = host_key.substr(0, host_key.rfind(' '));

  std::string why;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int port = FreePort();
    if (port < 0) return "no free port on the loopback";
    std::ofstream(folder_ + "/sshd_config")
        << "ListenAddress 127.0.0.1:" << port << "\n"
        << "HostKey " << folder_ << "/host_key\n"
        << "AuthorizedKeysFile " << folder_ << "/authorized_keys\n"
        << "PidFile " << folder_ << "/sshd.pid\n"
        << "AllowUsers " << user->pw_name << "\n"
        << "PermitRootLogin prohibit-password\n"
        << "PasswordAuthentication no\n"
        << "KbdInteractiveAuthentication no\n"
        << "UsePAM no\n"
        << "StrictModes no\n"
        << "PrintMotd no\n"
        << "X11Forwarding no\n"
        << "AllowTcpForwarding no\n"
        << "Subsystem sftp internal-sftp\n";
    std::ofstream(folder_ + "/known_hosts")
        << "[127.0.0.1]:" << port << " " << key_type_and_key << "\n";
    std::ofstream(folder_ + "/ssh_config") << "Host mirecfg-test\n"
                                           << "  HostName 127.0.0.1\n"
                                           << "  Port " << port << "\n"
                                           << "  User " << user->pw_name << "\n"
                                           << "  IdentityFile " << folder_ << "/user_key\n"
                                           << "  IdentitiesOnly yes\n"
                                           << "  UserKnownHostsFile " << folder_ << "/known_hosts\n"
                                           << "  StrictHostKeyChecking yes\n"
                                           << "  BatchMode yes\n"
                                           << "  ConnectTimeout 10\n"
                                           << "  LogLevel ERROR\n";
    // In the foreground (-D), so that it is this test's own child and is stopped by its id.
    sshd_ = std::make_unique<NodeProcess>(NodeStart{
        {FindProgram("sshd"), "-D", "-f", folder_ + "/sshd_config", "-E", folder_ + "/sshd.log"},
        folder_,
        "",
        {}});
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    bool listening = false;
    while (Clock::now() < deadline && !sshd_->OutputEnded(std::chrono::milliseconds(20))) {
      if ((listening = Accepts(port))) break;
    }
    if (!listening) {
      why = "sshd did not start: " + ReadHostFile(folder_ + "/sshd.log") + sshd_->errors();
      sshd_.reset();
      continue;  // the port may have been taken meanwhile
    }
    std::vector<std::string> argv = {FindProgram("sshfs"), "-F", folder_ + "/ssh_config",
                                     "mirecfg-test:" + served, mount_point_};
    for (const std::string& option : options) argv.insert(argv.end(), {"-o", option});
    const CommandResult mounted = RunCommand(argv, folder_ + "/sshfs.log");
    mounted_ = IsMountPoint(mount_point_);
    if (mounted.status == 0 && mounted_) return "";
    return "sshfs could not mount (status " + std::to_string(mounted.status) +
           "): " + mounted.output + ReadHostFile(folder_ + "/sshd.log");
  }
  return why;
}

void SshfsMount::Unmount() {
  if (mounted_ || IsMountPoint(mount_point_)) {
    const std::string fusermount = FindProgram("fusermount3");
    // A program just ended may still hold a file of the mount for a moment.
    for (int attempt = 0; attempt < 50 && IsMountPoint(mount_point_); ++attempt) {
      RunCommand({fusermount, "-u", mount_point_}, folder_ + "/fusermount.log");
      if (IsMountPoint(mount_point_)) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (IsMountPoint(mount_point_))
      RunCommand({fusermount, "-u", "-z", mount_point_}, folder_ + "/fusermount.log");
    mounted_ = false;
  }
  sshd_.reset();  // stops the sshd by its id
}

}  // namespace testing_support
