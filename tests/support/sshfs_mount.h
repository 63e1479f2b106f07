// A folder of this machine seen as another machine's node sees it: an sshd of the test's own on
// the loopback (a free port, host and user keys made for the run, its own configuration that
// listens on 127.0.0.1 only) serves the folder, and sshfs mounts it. The server's side is the
// folder itself; the client's side is the mount point.
//
// Where FUSE, sshfs or sshd is missing, or the mount cannot be made, the mount says why instead;
// tests skip with that reason, or fail with MIRECFG_REQUIRE_SSHFS set (CI sets it).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/node_process.h"

namespace testing_support {

class SshfsMount {
 public:
  // Mounts `served` at `mount_point` (an empty folder) with sshfs's defaults and the options
  // given ("dir_cache=no", ...).
  SshfsMount(const std::string& served, const std::string& mount_point,
             const std::vector<std::string>& options = {});
  // Unmounts, stops the sshd and removes its keys.
  ~SshfsMount();
  SshfsMount(const SshfsMount&) = delete;
  SshfsMount& operator=(const SshfsMount&) = delete;

  // "" when the folder is mounted; otherwise why not, for a test to skip or fail with.
  const std::string& unavailable() const { return unavailable_; }
  const std::string& mount_point() const { return mount_point_; }

 private:
  std::string Start(const std::string& served, const std::vector<std::string>& options);
  void Unmount();

  std::string unavailable_;
  std::string mount_point_;
  std::string folder_;  // keys, configurations and the sshd's log
  std::unique_ptr<NodeProcess> sshd_;
  bool mounted_ = false;
};

// Why the tests through a mount cannot run here ("" when they can); a test that is given a
// reason skips with it, or fails where MIRECFG_REQUIRE_SSHFS is set.
std::string WhySshfsCannotRun();

}  // namespace testing_support
