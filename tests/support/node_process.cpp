/*
 * Starts a child with pipes on its three standard streams and gathers its output in memory. Pump
 * is the only reader: the waits for screens and lines, OutputEnded and Wait all go through it, so
 * output that arrives during one wait is kept for the next. Wait reaps the child once and stores
 * the result for later calls. The destructor kills and reaps a child that was never waited for.
 */
#include "support/node_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <utility>

extern char** environ;

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

}  // namespace

NodeProcess::NodeProcess(const NodeStart& start) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  // Close-on-exec keeps these ends out of other children as well; one holding a copy of the
  // input's write end would hide the end of input from this child.
  if (pipe2(in_pipe, O_CLOEXEC) || pipe2(out_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC))
    throw std::runtime_error("pipe failed");

  // The test's environment less MIRECFG_DRIVES and the names that the start sets itself.
  std::vector<std::string> replaced = {"MIRECFG_DRIVES="};
  for (const std::string& extra : start.extra_env)
    replaced.push_back(extra.substr(0, extra.find('=') + 1));
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) {
    const std::string_view entry = *e;
    if (std::none_of(replaced.begin(), replaced.end(),
                     [&](const std::string& name) { return entry.starts_with(name); }))
      env_strings.emplace_back(entry);
  }
  // The test's own MIRECFG_DRIVES was dropped above even when start.drives is empty, so it does
  // not leak into the child.
  if (!start.drives.empty()) env_strings.push_back("MIRECFG_DRIVES=" + start.drives);
  for (const std::string& extra : start.extra_env) env_strings.push_back(extra);
  std::vector<char*> envp;
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = start.argv;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    if (!start.working_directory.empty() && chdir(start.working_directory.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // The parent must let go of the child's ends: while it held a write end itself, read would never
  // report the end of the output.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  in_fd_ = in_pipe[1];
  out_fd_ = out_pipe[0];
  err_fd_ = err_pipe[0];
  // Sending to a child that has ended then fails with EPIPE instead of killing the test. The
  // setting holds for the whole test process.
  signal(SIGPIPE, SIG_IGN);
}

NodeProcess::~NodeProcess() {
  if (!ended_) {
    Kill();
    Wait(std::chrono::seconds(10));
  }
  CloseInput();
  if (out_fd_ >= 0) close(out_fd_);
  if (err_fd_ >= 0) close(err_fd_);
}

void NodeProcess::Send(const std::string& keys) {
  std::size_t written = 0;
  while (in_fd_ >= 0 && written < keys.size()) {
    ssize_t n = write(in_fd_, keys.data() + written, keys.size() - written);
    if (n < 0 && errno == EINTR) continue;
    // Keys that a dead child can no longer take are dropped silently; the caller learns of the end
    // from the output or from Wait.
    if (n <= 0) return;
    written += static_cast<std::size_t>(n);
  }
}

void NodeProcess::CloseInput() {
  if (in_fd_ >= 0) close(in_fd_);
  in_fd_ = -1;
}

bool NodeProcess::Pump(std::chrono::milliseconds timeout) {
  pollfd fds[2];
  int n = 0;
  if (out_fd_ >= 0) fds[n++] = {out_fd_, POLLIN, 0};
  if (err_fd_ >= 0) fds[n++] = {err_fd_, POLLIN, 0};
  if (n == 0) return false;
  // A time-out or an interrupted poll counts as "not ended yet".
  if (poll(fds, n, static_cast<int>(timeout.count())) <= 0) return true;
  for (int i = 0; i < n; ++i) {
    // Any event leads to a read, because a closed pipe may report only POLLHUP; read then returns
    // 0, and the descriptor becomes -1 and drops out of later polls.
    if (!fds[i].revents) continue;
    char buf[65536];
    ssize_t r = read(fds[i].fd, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    bool is_out = fds[i].fd == out_fd_;
    if (r <= 0) {
      close(fds[i].fd);
      (is_out ? out_fd_ : err_fd_) = -1;
    } else {
      (is_out ? output_ : errors_).append(buf, static_cast<std::size_t>(r));
    }
  }
  return out_fd_ >= 0 || err_fd_ >= 0;
}

std::string NodeProcess::WaitForScreen(const std::function<bool(const std::string&)>& wanted,
                                       std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Every complete screen not yet taken, oldest first: a screen ends at a line of one form feed.
    for (std::size_t from = screens_taken_;;) {
      std::size_t end = output_.find("\f\n", from);
      if (end == std::string::npos) break;
      from = end + 1;
      // A form feed in the middle of a line is part of the screen, so the search goes on while the
      // screen's start stays put.
      if (end != 0 && output_[end - 1] != '\n') continue;
      std::string screen = output_.substr(screens_taken_, end - screens_taken_);
      if (!screen.empty()) screen.pop_back();
      // Skips the form feed and its newline: in "A\n\f\nB" the feed is at 2, the screen is "A",
      // and the next one starts at 4.
      screens_taken_ = end + 2;
      if (wanted(screen)) return screen;
    }
    if (Clock::now() >= deadline) return "";
    // The last Pump can bring a screen and report the end at once, so the loop goes round again if
    // a form feed is still waiting.
    if (!Pump(std::chrono::milliseconds(20)) &&
        output_.find("\f\n", screens_taken_) == std::string::npos)
      return "";
  }
}

std::string NodeProcess::WaitForRow(const std::string& row, std::chrono::milliseconds timeout) {
  return WaitForScreen([&](const std::string& screen) { return HasRow(screen, row); }, timeout);
}

bool NodeProcess::WaitForLine(const std::string& line, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // The added newline lets the first line match too. The whole output is searched, so a line
    // that came before the call counts, and no screens are taken.
    if (("\n" + output_).find("\n" + line + "\n") != std::string::npos) return true;
    if (Clock::now() >= deadline) return false;
    if (!Pump(std::chrono::milliseconds(20))) {
      return ("\n" + output_).find("\n" + line + "\n") != std::string::npos;
    }
  }
}

bool NodeProcess::OutputEnded(std::chrono::milliseconds timeout) {
  return !Pump(timeout);
}

void NodeProcess::Kill() {
  // Once reaped, the pid may belong to another process, so ended_ guards the signal.
  if (!ended_ && pid_ > 0) kill(pid_, SIGKILL);
}

NodeEnd NodeProcess::Wait(std::chrono::milliseconds timeout, std::chrono::milliseconds grace) {
  if (ended_) return end_;
  auto deadline = Clock::now() + timeout;
  bool asked = false;
  // Reading while waiting keeps the child from blocking on a full pipe. The loop ends when both
  // outputs are closed, which can be before the process exits; wait4 below then blocks until it
  // does.
  while (Pump(std::chrono::milliseconds(50))) {
    if (Clock::now() < deadline) continue;
    end_.timed_out = true;
    if (!asked && grace.count() > 0) {
      kill(pid_, SIGTERM);
      asked = true;
      // The grace starts at the SIGTERM: with a timeout of 120 s and a grace of 5 s, SIGKILL
      // follows at about 125 s.
      deadline = Clock::now() + grace;
      continue;
    }
    kill(pid_, SIGKILL);
    break;
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  ended_ = true;
  end_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  end_.cpu_seconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  return end_;
}

bool HasRow(const std::string& screen, const std::string& row) {
  // Newlines on both sides make the first and last rows match and keep "AB" from being found in
  // "ABC".
  return ("\n" + screen + "\n").find("\n" + row + "\n") != std::string::npos;
}

std::unique_ptr<NodeProcess> StartLockPeer(std::vector<std::string> args, const std::string& list) {
  for (std::string& arg : args)
    if (arg == "LIST") arg = list;
  // The program's path goes in after the replacement, so "LIST" is looked for only among the
  // caller's arguments.
  args.insert(args.begin(), std::string(MIRECFG_TEST_PROGRAMS_DIR) + "/lock_peer");
  return std::make_unique<NodeProcess>(NodeStart{std::move(args), "", "", {}});
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace testing_support
