// One process of a node, driven step by step: the built program in batch mode (keys sent when
// the test chooses, printed screens read as they come) or a helper such as lock_peer. The test can
// wait for a screen or a line of output, kill the process at any moment, and read the CPU time
// the process used from wait4.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

struct NodeStart {
  std::vector<std::string> argv;       // argv[0] is the host path the process is started by
  std::string working_directory;       // host directory to start in
  std::string drives;                  // MIRECFG_DRIVES when not empty
  std::vector<std::string> extra_env;  // further "NAME=value" entries, in place of the test's own
};

struct NodeEnd {
  int status = -1;          // exit status, or 128 + signal number
  double cpu_seconds = -1;  // user + system time of the process, from wait4
  bool timed_out = false;   // it did not end by itself in time and was stopped
};

class NodeProcess {
 public:
  explicit NodeProcess(const NodeStart& start);
  ~NodeProcess();  // kills a process still running
  NodeProcess(const NodeProcess&) = delete;
  NodeProcess& operator=(const NodeProcess&) = delete;

  pid_t pid() const { return pid_; }
  void Send(const std::string& keys);
  void CloseInput();

  // Waits until a printed screen after the ones already taken satisfies `wanted`; takes every
  // screen up to it and returns it. Returns "" when the process ended or the time ran out.
  std::string WaitForScreen(const std::function<bool(const std::string&)>& wanted,
                            std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // Waits for a screen with `row` as one whole row (trailing blanks removed).
  std::string WaitForRow(const std::string& row,
                         std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // Waits until standard output holds `line` as a whole line; false on time-out or end.
  bool WaitForLine(const std::string& line,
                   std::chrono::milliseconds timeout = std::chrono::seconds(60));

  // Reads what output comes within `timeout`; true once the process has closed its outputs.
  bool OutputEnded(std::chrono::milliseconds timeout);

  void Kill();
  // Waits for the end, reading the rest of the output. After `timeout` the process is stopped:
  // by SIGKILL at once, or, given a `grace`, asked by SIGTERM first and killed when it is over.
  NodeEnd Wait(std::chrono::milliseconds timeout = std::chrono::seconds(120),
               std::chrono::milliseconds grace = std::chrono::milliseconds(0));

  const std::string& output() const { return output_; }
  const std::string& errors() const { return errors_; }

 private:
  // Reads what is there, waiting at most `timeout`; false once both outputs have ended.
  bool Pump(std::chrono::milliseconds timeout);

  pid_t pid_ = -1;
  int in_fd_ = -1, out_fd_ = -1, err_fd_ = -1;
  std::string output_, errors_;
  std::size_t screens_taken_ = 0;  // bytes of output_ already handed out as screens
  bool ended_ = false;
  NodeEnd end_;
};

// True when the screen has `row` as one whole row.
bool HasRow(const std::string& screen, const std::string& row);

// A peer on another node that follows the lock-file rule (the helper program lock_peer), started
// with `args` after its name; an argument "LIST" stands for `list`, the host path of a list.
std::unique_ptr<NodeProcess> StartLockPeer(std::vector<std::string> args,
                                           const std::string& list = "");

// The seconds gone since `start`, as a wait is measured.
double SecondsSince(std::chrono::steady_clock::time_point start);

}  // namespace testing_support
