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

BatchResult RunBatch(const BatchRun& run) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) throw std::runtime_error("pipe failed");

  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "MIRECFG_DRIVES=", 15) != 0) env_strings.emplace_back(*e);
  }
  if (!run.drives.empty()) env_strings.push_back("MIRECFG_DRIVES=" + run.drives);
  for (const std::string& extra : run.extra_env) env_strings.push_back(extra);
  std::vector<char*> envp;
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  // Everything the child needs is made before the fork: a test that starts runs from several
  // threads may fork while another thread holds the allocator's lock, and a child that
  // allocated would wait for it for ever.
  std::vector<std::string> words = {run.program};
  words.insert(words.end(), run.args.begin(), run.args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
      close(fd);
    if (!run.working_directory.empty() && chdir(run.working_directory.c_str()) != 0) _exit(126);
    execve(words[0].c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  signal(SIGPIPE, SIG_IGN);

  BatchResult result;
  std::size_t written = 0;
  int in_fd = in_pipe[1];
  if (run.keys.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(run.timeout_seconds);
  bool out_open = true, err_open = true;
  while (out_open || err_open) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      break;
    }
    pollfd fds[3];
    int n = 0;
    if (out_open) fds[n++] = {out_pipe[0], POLLIN, 0};
    if (err_open) fds[n++] = {err_pipe[0], POLLIN, 0};
    if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
    if (poll(fds, n, 200) <= 0) continue;
    for (int i = 0; i < n; ++i) {
      if (!fds[i].revents) continue;
      if (fds[i].fd == in_fd) {
        ssize_t w = write(in_fd, run.keys.data() + written, run.keys.size() - written);
        if (w > 0) written += static_cast<std::size_t>(w);
        if (w < 0 || written == run.keys.size()) {
          close(in_fd);
          in_fd = -1;
        }
        continue;
      }
      char buf[65536];
      ssize_t r = read(fds[i].fd, buf, sizeof buf);
      bool is_out = fds[i].fd == out_pipe[0];
      if (r <= 0) {
        (is_out ? out_open : err_open) = false;
      } else {
        (is_out ? result.output : result.errors).append(buf, static_cast<std::size_t>(r));
      }
    }
  }
  if (in_fd >= 0) close(in_fd);
  close(out_pipe[0]);
  close(err_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.screens = SplitScreens(result.output);
  return result;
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
