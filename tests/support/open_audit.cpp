/*
 * Runs a thread that answers fanotify permission events for one folder and records how other
 * processes use the guarded files in it. The constructor sets up the descriptor, the mark and a
 * stop pipe, then starts the thread; if a step fails, fd_ is negative and no thread runs. For each
 * event, Loop finds the file's name and looks for its lock while the kernel still holds the
 * process back, then lets it go on. Results reach the test through two vectors under mutex_, and
 * the destructor ends the thread through the pipe.
 */
#include "support/open_audit.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/fanotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace testing_support {

namespace {

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool AnySpellingExists(const std::string& folder, const std::string& name) {
  DIR* d = opendir(folder.c_str());
  if (!d) return false;
  bool found = false;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0) {
      found = true;
      break;
    }
  }
  closedir(d);
  return found;
}

// The open flags of the openat or open call that process pid is blocked in, or -1.
long OpenFlagsOf(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string line;
  if (!std::getline(in, line)) return -1;
  std::istringstream fields(line);
  long number = -1;
  // The line gives the call number in decimal, then the arguments in hex. Text such as "running"
  // yields neither, so the result is -1.
  fields >> number;
  std::vector<unsigned long> args;
  std::string arg;
  while (fields >> arg) args.push_back(std::stoul(arg, nullptr, 16));
  // These are the x86-64 call numbers. The flags come third in openat, after the folder's
  // descriptor and the path, but second in open.
  if (number == 257 && args.size() >= 3) return static_cast<long>(args[2]);  // openat
  if (number == 2 && args.size() >= 2) return static_cast<long>(args[1]);    // open
  return -1;
}

}  // namespace

OpenAudit::OpenAudit(std::string folder, std::set<std::string> guarded)
    : folder_(std::move(folder)), guarded_(std::move(guarded)) {
  fd_ = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE);
  if (fd_ < 0) return;
  if (fanotify_mark(fd_, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_ACCESS_PERM | FAN_EVENT_ON_CHILD,
                    AT_FDCWD, folder_.c_str()) != 0 ||
      pipe(stop_pipe_) != 0) {
    close(fd_);
    fd_ = -1;
    return;
  }
  thread_ = std::thread([this] { Loop(); });
}

OpenAudit::~OpenAudit() {
  if (fd_ < 0) return;
  char x = 1;
  if (write(stop_pipe_[1], &x, 1) != 1) std::perror("open_audit");
  // Loop uses all three descriptors, so they are closed only once it has ended.
  thread_.join();
  close(fd_);
  close(stop_pipe_[0]);
  close(stop_pipe_[1]);
}

void OpenAudit::Loop() {
  alignas(fanotify_event_metadata) char buf[8192];
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) <= 0) continue;
    if (fds[1].revents) return;
    ssize_t len = read(fd_, buf, sizeof buf);
    if (len <= 0) continue;
    auto* meta = reinterpret_cast<fanotify_event_metadata*>(buf);
    for (; FAN_EVENT_OK(meta, len); meta = FAN_EVENT_NEXT(meta, len)) {
      // An event without a descriptor, such as a queue overflow, has nothing to answer or close.
      if (meta->fd < 0) continue;
      char path[4096];
      std::string link = "/proc/self/fd/" + std::to_string(meta->fd);
      ssize_t n = readlink(link.c_str(), path, sizeof path - 1);
      std::string name;
      if (n > 0) {
        path[n] = '\0';
        std::string full(path);
        name = full.substr(full.rfind('/') + 1);
        // A file written anew is written as its work file beside it, under the file's lock.
        if (std::size_t work = name.find(".mirecfg-new"); work != std::string::npos)
          name.resize(work);
      }
      std::string upper = Upper(name);
      if (meta->pid != getpid() && guarded_.count(upper)) {
        bool write_open = false;
        bool counts = false;
        // A read counts by itself. An open counts only if its flags ask for writing, which can be
        // looked up only while the process is still blocked in the call.
        if (meta->mask & FAN_ACCESS_PERM) {
          counts = true;
        } else if (meta->mask & FAN_OPEN_PERM) {
          long flags = OpenFlagsOf(meta->pid);
          write_open = flags >= 0 && (flags & (O_WRONLY | O_RDWR | O_TRUNC | O_APPEND)) != 0;
          counts = write_open;
        }
        if (counts) {
          // The lock of 3RDPARTY.DAT is 3RDPARTY.DAX, in whatever letter case the folder has it.
          std::string lock = name;
          lock.back() = 'X';
          bool locked = AnySpellingExists(folder_, lock);
          std::string what = upper + (write_open ? " write" : " read");
          std::lock_guard<std::mutex> guard(mutex_);
          seen_.push_back(what);
          if (!locked) unguarded_.push_back(what);
        }
      }
      // Events that were not recorded need an answer too, or the process would stay blocked.
      fanotify_response response{meta->fd, FAN_ALLOW};
      if (write(fd_, &response, sizeof response) != sizeof response) std::perror("open_audit");
      close(meta->fd);
    }
  }
}

std::vector<std::string> OpenAudit::Unguarded() {
  std::lock_guard<std::mutex> guard(mutex_);
  return unguarded_;
}

std::vector<std::string> OpenAudit::Seen() {
  std::lock_guard<std::mutex> guard(mutex_);
  return seen_;
}

}  // namespace testing_support
