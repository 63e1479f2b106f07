// A folder of this machine seen as a node on another machine sees it through an SMB share: an
// smbd of the test's own on the loopback (a free port, its own smb.conf, its own fresh state,
// lock, cache and private folders, a Samba account made for the run for the test's own user)
// serves the folder as one share, and smbnetfs (the FUSE client on libsmbclient, with its own
// configuration in a home folder of its own) mounts it. Nothing of the system's Samba is read or
// changed. The server's side is the folder itself; the client's side is share().
//
// Where smbd, smbnetfs or FUSE is missing, or the share cannot be served or mounted, the mount
// says why instead; tests skip with that reason, or fail with MIRECFG_REQUIRE_SMB set (CI sets it).
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/node_process.h"

namespace testing_support {

// A share setting of smb.conf and its value: {"create mask", "0664"}.
using ShareSetting = std::pair<std::string, std::string>;

class SmbMount {
 public:
  // Serves `served` with Samba's defaults and the share settings given, and mounts the server
  // at `mount_point` (an empty folder) with smbnetfs's defaults and the mount options given
  // ("attr_timeout=0", ...).
  SmbMount(const std::string& served, const std::string& mount_point,
           const std::vector<ShareSetting>& settings = {},
           const std::vector<std::string>& options = {});
  // Unmounts, stops the smbd and removes its folders.
  ~SmbMount();
  SmbMount(const SmbMount&) = delete;
  SmbMount& operator=(const SmbMount&) = delete;

  // "" when the share is mounted; otherwise why not, for a test to skip or fail with.
  const std::string& unavailable() const { return unavailable_; }
  // The host path of the share through the mount: the folder as the client's side sees it.
  const std::string& share() const { return share_; }

 private:
  std::string Start(const std::string& served, const std::vector<ShareSetting>& settings,
                    const std::vector<std::string>& options);
  std::string StartServer(const std::string& served, const std::vector<ShareSetting>& settings);
  std::string MountShare(const std::vector<std::string>& options);
  void Stop();

  std::string unavailable_;
  std::string mount_point_;
  std::string share_;
  std::string folder_;  // smb.conf, the server's folders and logs, smbnetfs's home
  std::string user_, password_;
  int port_ = -1;
  std::unique_ptr<NodeProcess> smbd_;
  std::unique_ptr<NodeProcess> smbnetfs_;
};

// Why the tests through a share cannot run here ("" when they can).
std::string WhySmbCannotRun();

}  // namespace testing_support
