// Watches, from outside, how other processes use the files of one folder: every open for
// writing and every read must happen while the file's lock file exists. Uses fanotify permission
// events, so the process that opens or reads waits while the lock is looked at; needs root.
#pragma once

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class OpenAudit {
 public:
  // Watches the files of `folder` whose names (upper-cased) are in `guarded`.
  OpenAudit(std::string folder, std::set<std::string> guarded);
  ~OpenAudit();
  // False where fanotify is not allowed here (the test then skips).
  bool active() const { return fd_ >= 0; }
  // "NAME write" or "NAME read" for each use made without the lock, and all uses seen.
  std::vector<std::string> Unguarded();
  std::vector<std::string> Seen();

 private:
  void Loop();
  std::string folder_;
  std::set<std::string> guarded_;
  int fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> unguarded_;
  std::vector<std::string> seen_;
};

}  // namespace testing_support
