#include "support/smb_mount.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/random.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "support/host_commands.h"
#include "support/temp_tree.h"

namespace fs = std::filesystem;

namespace testing_support {

namespace {

constexpr char kShareName[] = "game";

// The server's own folders, each named in smb.conf so that none of the system's is used.
const std::vector<std::pair<const char*, const char*>> kServerFolders = {
    {"state directory", "state"}, {"lock directory", "lock"},      {"cache directory", "cache"},
    {"private dir", "private"},   {"pid directory", "pid"},        {"ncalrpc dir", "ncalrpc"},
    {"binddns dir", "binddns"},   {"usershare path", "usershares"}};

// A password for the run's account: 16 random bytes in hex.
std::string RandomPassword() {
  unsigned char bytes[16] = {};
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return "";
  std::string text;
  for (const unsigned char byte : bytes) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", byte);
    text += hex;
  }
  return text;
}

bool CanList(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  closedir(dir);
  return true;
}

}  // namespace

std::string WhySmbCannotRun() {
  for (const char* program : {"smbd", "smbpasswd", "smbnetfs"})
    if (FindProgram(program).empty()) return std::string("there is no ") + program;
  if (geteuid() != 0) return "smbd serves a share only when it runs as root";
  return WhyFuseCannotRun();
}

SmbMount::SmbMount(const std::string& served, const std::string& mount_point,
                   const std::vector<ShareSetting>& settings,
                   const std::vector<std::string>& options)
    : mount_point_(mount_point) {
  unavailable_ = WhySmbCannotRun();
  if (unavailable_.empty()) unavailable_ = MakeTempFolder("mirecfg-smbd", &folder_);
  if (!unavailable_.empty()) return;
  unavailable_ = Start(served, settings, options);
  if (!unavailable_.empty()) Stop();
}

SmbMount::~SmbMount() {
  Stop();
  std::error_code ignored;
  if (!folder_.empty()) fs::remove_all(folder_, ignored);
}

std::string SmbMount::Start(const std::string& served, const std::vector<ShareSetting>& settings,
                            const std::vector<std::string>& options) {
  const passwd* user = getpwuid(geteuid());
  if (user == nullptr) return "the test's user has no name";
  user_ = user->pw_name;
  password_ = RandomPassword();
  if (password_.empty()) return "no random bytes for a password";
  for (const auto& [setting, name] : kServerFolders) fs::create_directories(folder_ + "/" + name);
  fs::create_directories(folder_ + "/home/.smb");
  const std::string why = StartServer(served, settings);
  return why.empty() ? MountShare(options) : why;
}

std::string SmbMount::StartServer(const std::string& served,
                                  const std::vector<ShareSetting>& settings) {
  const std::string config = folder_ + "/smb.conf";
  std::string why;
  for (int attempt = 0; attempt < 3; ++attempt) {
    port_ = FreePort();
    if (port_ < 0) return "no free port on the loopback";
    {
      std::ofstream out(config);
      out << "[global]\n"
          << "  server role = standalone server\n"
          << "  smb ports = " << port_ << "\n"
          << "  interfaces = 127.0.0.1\n"
          << "  bind interfaces only = yes\n"
          << "  disable netbios = yes\n"
          << "  passdb backend = tdbsam:" << folder_ << "/private/passdb.tdb\n"
          << "  log file = " << folder_ << "/smbd.log\n"
          << "  max log size = 0\n"
          << "  load printers = no\n"
          << "  printing = bsd\n"
          << "  printcap name = /dev/null\n"
          << "  disable spoolss = yes\n"
          << "  registry shares = no\n"
          << "  map to guest = never\n";
      for (const auto& [setting, name] : kServerFolders)
        out << "  " << setting << " = " << folder_ << "/" << name << "\n";
      out << "[" << kShareName << "]\n"
          << "  path = " << served << "\n"
          << "  read only = no\n"
          << "  valid users = " << user_ << "\n";
      for (const auto& [setting, value] : settings)
        out << "  " << setting << " = " << value << "\n";
    }
    if (attempt == 0) {
      // The run's account, in the run's own password database.
      const CommandResult added =
          RunCommand({FindProgram("smbpasswd"), "-c", config, "-a", "-s", user_},
                     folder_ + "/smbpasswd.log", password_ + "\n" + password_ + "\n");
      if (added.status != 0) return "smbpasswd could not add the run's account: " + added.output;
    }
    // In the foreground, so that it is this test's own child, in a process group of its own
    // (smbd makes one) that is stopped with it. It lets go of its outputs once it runs.
    smbd_ = std::make_unique<NodeProcess>(NodeStart{
        {FindProgram("smbd"), "--foreground", "--configfile=" + config}, folder_, "", {}});
    const bool listening =
        PollUntil([&] { return Accepts(port_) || HasEnded(*smbd_); }, std::chrono::seconds(60));
    if (listening && Accepts(port_)) return "";
    why = "smbd did not start: " + ReadHostFile(folder_ + "/smbd.log") + smbd_->output() +
          smbd_->errors();
    Stop();  // the port may have been taken meanwhile
  }
  return why;
}

std::string SmbMount::MountShare(const std::vector<std::string>& options) {
  const std::string home = folder_ + "/home";
  // libsmbclient reads the client's settings from here instead of the system's smb.conf.
  std::ofstream(home + "/.smb/smb.conf") << "[global]\n"
                                         << "  disable netbios = yes\n";
  const std::string config = home + "/.smb/smbnetfs.conf";
  {
    std::ofstream out(config);
    out << "auth \"" << user_ << "\" \"" << password_ << "\"\n"
        << "smb_query_browsers \"false\"\n"
        << "use_libsecret \"false\"\n";
  }
  fs::permissions(config, fs::perms::owner_read | fs::perms::owner_write);
  // smbnetfs shows every server below the mount point by name, with its port after a colon.
  share_ = mount_point_ + "/127.0.0.1:" + std::to_string(port_) + "/" + kShareName;
  std::string mount_options = "config=" + config + ",log_file=" + folder_ + "/smbnetfs.log";
  for (const std::string& option : options) mount_options += "," + option;
  smbnetfs_ = std::make_unique<NodeProcess>(
      NodeStart{{FindProgram("smbnetfs"), mount_point_, "-f", "-o", mount_options},
                folder_,
                "",
                {"HOME=" + home}});
  // The share is there once it can be listed through the mount.
  if (PollUntil([&] { return IsMountPoint(mount_point_) && CanList(share_); },
                std::chrono::seconds(60), std::chrono::milliseconds(100)))
    return "";
  return "smbnetfs could not mount the share: " + ReadHostFile(folder_ + "/smbnetfs.log") +
         smbnetfs_->errors() + ReadHostFile(folder_ + "/smbd.log");
}

void SmbMount::Stop() {
  UnmountFuse(mount_point_, folder_ + "/fusermount.log");
  // Unmounted, smbnetfs ends by itself; asked to stop, smbd ends its workers with it.
  if (smbnetfs_) EndProcess(*smbnetfs_, std::chrono::seconds(20), std::chrono::seconds(5));
  smbnetfs_.reset();
  if (smbd_) EndProcess(*smbd_, std::chrono::milliseconds(0), std::chrono::seconds(10));
  smbd_.reset();
}

}  // namespace testing_support
