// The host's side of a file-system fixture: finding the programs a server or a mount needs,
// running a command to its end, a free port on the loopback, telling a mount point, and waiting
// for a condition by polling it with a deadline (never by a fixed sleep).
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/node_process.h"

namespace testing_support {

// The host path of a program on PATH or in the system folders; "" when there is none.
std::string FindProgram(const std::string& name);

struct CommandResult {
  int status = -1;     // exit status, or 128 + signal number
  std::string output;  // standard output and error together
};

// Runs a command (argv[0] a host path) to its end, its output in the file `log`, `input` on its
// standard input (small: it is written before the command is waited for), the environment's
// entries "NAME=value" of `extra_env` in place of the test's own; after `limit` it is stopped
// with what it started.
CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& log,
                         const std::string& input = "",
                         const std::vector<std::string>& extra_env = {},
                         std::chrono::seconds limit = std::chrono::seconds(30));

// A port on the loopback that nothing listens on now.
int FreePort();
// True when something accepts a connection on the port of the loopback.
bool Accepts(int port);

// True when a file system is mounted at exactly this host path.
bool IsMountPoint(const std::string& path);

// Calls `done` every `step` until it is true (true) or `limit` has passed (false).
bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
               std::chrono::milliseconds step = std::chrono::milliseconds(50));

// True once the process has ended; it is not reaped (its own Wait does that).
bool HasEnded(const NodeProcess& process);

// Ends a server or a mount's process that may have let go of its outputs (so that its end cannot
// be read from them): waits `wait` for it to end by itself, then asks it by SIGTERM and waits
// `grace`, then kills it and the process group it leads, if it leads one.
void EndProcess(NodeProcess& process, std::chrono::milliseconds wait,
                std::chrono::milliseconds grace);

// Makes a fresh folder below the temporary folder for a fixture's files, named from `stem`
// ("mirecfg-smbd"); "" when it is made, otherwise why not.
std::string MakeTempFolder(const std::string& stem, std::string* folder);

// Why FUSE file systems cannot be mounted here ("" when they can).
std::string WhyFuseCannotRun();

// Unmounts a FUSE mount. A program that has just ended may still hold one of its files for a
// moment, so the unmount is tried again for a while, and detached as a last resort.
void UnmountFuse(const std::string& mount_point, const std::string& log);

}  // namespace testing_support
