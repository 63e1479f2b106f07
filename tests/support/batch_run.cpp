#include "support/batch_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace testing_support {

namespace {

std::vector<std::string> SplitScreens(const std::string& output) {
  std::vector<std::string> screens;
  std::string current;
  std::size_t pos = 0;
  while (pos < output.size()) {
    std::size_t end = output.find('\n', pos);
    std::string line = output.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? output.size() : end + 1;
    if (line == "\f") {
      if (!current.empty() && current.back() == '\n') current.pop_back();
      screens.push_back(current);
      current.clear();
    } else {
      current += line;
      current += '\n';
    }
  }
  return screens;
}

}  // namespace

std::vector<std::string> ScreenRows(const std::string& screen) {
  std::vector<std::string> rows;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = screen.find('\n', start);
    rows.push_back(screen.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  rows.resize(25);
  return rows;
}

std::vector<std::string> ScreenRows(const std::string& screen, int first, std::size_t count) {
  const std::vector<std::string> rows = ScreenRows(screen);
  const auto from = rows.begin() + (first - 1);
  return {from, from + static_cast<std::ptrdiff_t>(count)};
}

std::string PrintedScreen(std::vector<std::string> rows) {
  if (rows.size() > 25) rows.erase(rows.begin(), rows.end() - 25);
  rows.resize(25);
  std::string joined;
  for (std::size_t i = 0; i < rows.size(); ++i) joined += (i ? "\n" : "") + rows[i];
  return joined;
}

namespace {

// A run started and not yet collected: its process, the ends of its pipes that stay here, the
// keys still to send and what it has printed so far.
struct StartedRun {
  pid_t pid = -1;
  int in_fd = -1;
  int out_fd = -1;
  int err_fd = -1;
  const std::string* keys = nullptr;
  std::size_t written = 0;
  std::chrono::steady_clock::time_point deadline;
  BatchResult result;
};

// Makes a pipe whose ends are closed on exec: a run started beside others holds no end of
// theirs, so that each sees its input end, and each reader its output's end, when its own run
// does.
void MakePipe(int ends[2]) {
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
}

StartedRun Start(const BatchRun& run) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  MakePipe(in_pipe);
  MakePipe(out_pipe);
  MakePipe(err_pipe);

  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "MIRECFG_DRIVES=", 15) != 0) env_strings.emplace_back(*e);
  }
  if (!run.drives.empty()) env_strings.push_back("MIRECFG_DRIVES=" + run.drives);
  for (const std::string& extra : run.extra_env) env_strings.push_back(extra);
  std::vector<char*> envp;
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  // Everything the child needs is made before the fork, and the child calls nothing but what
  // is safe in a child of a process with threads (a test's helper may run one).
  std::vector<std::string> words = {run.program};
  words.insert(words.end(), run.args.begin(), run.args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // dup2 leaves the standard handles open across the exec; every pipe end is closed by it.
    // A broken pipe ends the program as it would started from a shell.
    signal(SIGPIPE, SIG_DFL);
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    if (!run.working_directory.empty() && chdir(run.working_directory.c_str()) != 0) _exit(126);
    execve(words[0].c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);

  StartedRun started;
  started.pid = pid;
  started.in_fd = in_pipe[1];
  started.out_fd = out_pipe[0];
  started.err_fd = err_pipe[0];
  started.keys = &run.keys;
  started.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(run.timeout_seconds);
  if (run.keys.empty()) {
    close(started.in_fd);
    started.in_fd = -1;
  }
  return started;
}

void CloseHandle(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Sends keys and reads output of every run until each has closed its output or passed its
// deadline (it is then killed), then collects each run's exit status.
void Collect(std::vector<StartedRun>& runs) {
  for (;;) {
    std::vector<pollfd> fds;
    std::vector<StartedRun*> owners;
    const auto now = std::chrono::steady_clock::now();
    for (StartedRun& run : runs) {
      if (run.out_fd < 0 && run.err_fd < 0) continue;
      if (now > run.deadline) {
        kill(run.pid, SIGKILL);
        CloseHandle(run.out_fd);
        CloseHandle(run.err_fd);
        continue;
      }
      for (int fd : {run.out_fd, run.err_fd}) {
        if (fd < 0) continue;
        fds.push_back({fd, POLLIN, 0});
        owners.push_back(&run);
      }
      if (run.in_fd >= 0) {
        fds.push_back({run.in_fd, POLLOUT, 0});
        owners.push_back(&run);
      }
    }
    if (fds.empty()) break;
    if (poll(fds.data(), fds.size(), 200) <= 0) continue;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      StartedRun& run = *owners[i];
      if (fds[i].fd == run.in_fd) {
        const std::string& keys = *run.keys;
        ssize_t w = write(run.in_fd, keys.data() + run.written, keys.size() - run.written);
        if (w > 0) run.written += static_cast<std::size_t>(w);
        if (w < 0 || run.written == keys.size()) CloseHandle(run.in_fd);
        continue;
      }
      char buf[65536];
      const ssize_t r = read(fds[i].fd, buf, sizeof buf);
      const bool is_out = fds[i].fd == run.out_fd;
      if (r <= 0) {
        CloseHandle(is_out ? run.out_fd : run.err_fd);
      } else {
        (is_out ? run.result.output : run.result.errors).append(buf, static_cast<std::size_t>(r));
      }
    }
  }
  for (StartedRun& run : runs) {
    CloseHandle(run.in_fd);
    int status = 0;
    waitpid(run.pid, &status, 0);
    run.result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.result.screens = SplitScreens(run.result.output);
  }
}

}  // namespace

std::vector<BatchResult> RunBatches(const std::vector<BatchRun>& runs) {
  signal(SIGPIPE, SIG_IGN);
  std::vector<StartedRun> started;
  started.reserve(runs.size());
  for (const BatchRun& run : runs) started.push_back(Start(run));
  Collect(started);
  std::vector<BatchResult> results;
  for (StartedRun& run : started) results.push_back(std::move(run.result));
  return results;
}

BatchResult RunBatch(const BatchRun& run) {
  return std::move(RunBatches({run}).front());
}

BatchResult RunBatch(const std::string& program, const std::string& directory,
                     const std::string& drives, const std::string& keys,
                     const std::vector<std::string>& env) {
  BatchRun run;
  run.program = program;
  run.working_directory = directory;
  run.drives = drives;
  run.keys = keys;
  run.extra_env = env;
  return RunBatch(run);
}

std::string BuiltProgram() {
  return MIRECFG_EXE;
}

void MakeSampleTree(const std::string& dir, const std::vector<std::string>& options) {
  std::string command =
      std::string(MIRECFG_BINARY_DIR) + "/tools/make-sample-tree --exe '" + BuiltProgram() + "'";
  for (const std::string& option : options) command += " '" + option + "'";
  command += " '" + dir + "'";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("make-sample-tree failed");
}

}  // namespace testing_support
