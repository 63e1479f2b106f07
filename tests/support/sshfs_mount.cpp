/*
 * Serves a folder through a private sshd on the loopback and mounts it with sshfs. The constructor
 * first asks WhySshfsCannotRun, then makes a scratch folder and hands over to Start, which fills
 * it with keys and configurations, launches sshd and runs sshfs. A failing step returns its reason
 * as text, which ends up in unavailable_; an empty text there means the mount is up. Unmount takes
 * the mount down before it stops the sshd, and both a failed Start and the destructor go through
 * it.
 */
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

#include "support/host_commands.h"
#include "support/temp_tree.h"

namespace fs = std::filesystem;

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

std::string WhySshfsCannotRun() {
  for (const char* program : {"sshfs", "fusermount3", "sshd", "ssh", "ssh-keygen"})
    if (FindProgram(program).empty()) return std::string("there is no ") + program;
  // Opening the device, rather than looking for its name, also catches a /dev/fuse that exists but
  // refuses this user.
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
  // mkdtemp writes the chosen name over the X's, so it needs a writable buffer. folder_ is set
  // only after it succeeds, which lets the destructor take an empty folder_ as nothing to remove.
  std::string pattern = (fs::temp_directory_path() / "mirecfg-sshd-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    unavailable_ = "mkdtemp failed";
    return;
  }
  folder_ = pattern;
  unavailable_ = Start(served, options);
  // Start can fail with an sshd still running, so it is stopped here and not left until the
  // destructor.
  if (!unavailable_.empty()) Unmount();
}

SshfsMount::~SshfsMount() {
  // The unmount comes before the removal, because it still writes its log into folder_ and the
  // sshd works from the files there.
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
  // The run's own user key becomes the whole of authorized_keys, the file that sshd_config names
  // below.
  fs::copy_file(folder_ + "/user_key.pub", folder_ + "/authorized_keys");
  // The privilege separation folder, which sshd needs and a machine without a running sshd
  // may lack.
  if (mkdir("/run/sshd", 0755) != 0 && errno != EEXIST)
    return "/run/sshd is missing and cannot be made";
  const passwd* user = getpwuid(getuid());
  if (user == nullptr) return "the test's user has no name";
  const std::string host_key = ReadHostFile(folder_ + "/host_key.pub");
  // A public key file reads "type key comment", so cutting at the last space drops the comment and
  // the line end: "ssh-ed25519 AAAA mirecfg-test" becomes "ssh-ed25519 AAAA". This holds only
  // while the comment given to ssh-keygen has no space in it.
  const std::string key_type_and_key = host_key.substr(0, host_key.rfind(' '));

  std::string why;
  // The port appears in all three files, so each attempt writes them anew. Only an sshd that never
  // listens leads to another attempt; a failed sshfs returns at once.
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
    // OpenSSH looks up a server on a port other than 22 as "[address]:port". Without the brackets
    // the strict host key check would find no entry and refuse the connection.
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
      // The reason is put together before the reset, since errors() belongs to the process object
      // that the reset destroys.
      why = "sshd did not start: " + ReadHostFile(folder_ + "/sshd.log") + sshd_->errors();
      sshd_.reset();
      continue;  // the port may have been taken meanwhile
    }
    std::vector<std::string> argv = {FindProgram("sshfs"), "-F", folder_ + "/ssh_config",
                                     "mirecfg-test:" + served, mount_point_};
    for (const std::string& option : options) argv.insert(argv.end(), {"-o", option});
    const CommandResult mounted = RunCommand(argv, folder_ + "/sshfs.log");
    // This is recorded before the status is judged, so a mount that exists in spite of a failing
    // status is still taken down by Unmount.
    mounted_ = IsMountPoint(mount_point_);
    if (mounted.status == 0 && mounted_) return "";
    return "sshfs could not mount (status " + std::to_string(mounted.status) +
           "): " + mounted.output + ReadHostFile(folder_ + "/sshd.log");
  }
  return why;
}

// May run twice, after a failed Start and again from the destructor: once nothing is mounted the
// block is skipped, and resetting an empty sshd_ does nothing.
void SshfsMount::Unmount() {
  if (mounted_ || IsMountPoint(mount_point_)) {
    const std::string fusermount = FindProgram("fusermount3");
    // A program just ended may still hold a file of the mount for a moment.
    for (int attempt = 0; attempt < 50 && IsMountPoint(mount_point_); ++attempt) {
      RunCommand({fusermount, "-u", mount_point_}, folder_ + "/fusermount.log");
      if (IsMountPoint(mount_point_)) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The fifty tries pause 100 ms each, so about five seconds pass before this last resort. With
    // -z the mount point is detached at once and the rest is released when its last user lets go.
    if (IsMountPoint(mount_point_))
      RunCommand({fusermount, "-u", "-z", mount_point_}, folder_ + "/fusermount.log");
    mounted_ = false;
  }
  sshd_.reset();  // stops the sshd by its id
}

}  // namespace testing_support
