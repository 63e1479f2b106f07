// A peer on another node, as the tests play it: it follows the lock-file rule on one shared file
// and holds the file for a while, or dies holding it.
//
//   lock_peer hold FILE MILLISECONDS [LINE]   take the lock, append LINE (CR LF) to FILE if given,
//                                              hold the lock, release it
//   lock_peer die FILE                         take the lock and die by SIGKILL, leaving it behind
//
// FILE is a host path. "locked" and "released" are printed on standard output as they happen.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

// The lock of a file: its name with the last character replaced by X, in the same folder.
std::string LockOf(const std::string& file) {
  std::string lock = file;
  lock.back() = 'X';
  return lock;
}

// The existing spelling of a name in its folder, letter case not counting; "" when none.
std::string FindAnySpelling(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  DIR* d = opendir(dir.c_str());
  if (!d) return "";
  std::string found;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0) {
      found = dir + "/" + e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

// Waits while a lock exists, breaking it after about 3 seconds, then creates it.
std::string TakeLock(const std::string& file) {
  std::string lock = LockOf(file);
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    std::string existing = FindAnySpelling(lock);
    if (existing.empty()) {
      int fd = open(lock.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
      if (fd >= 0) {
        close(fd);
        return lock;
      }
      if (errno != EEXIST) {
        std::perror("lock_peer: create lock");
        std::exit(2);
      }
    } else if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(3020)) {
      unlink(existing.c_str());
      continue;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void Say(const char* what) {
  std::printf("%s\n", what);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "die") == 0) {
    TakeLock(argv[2]);
    Say("locked");
    std::raise(SIGKILL);
  }
  if (argc >= 4 && std::strcmp(argv[1], "hold") == 0) {
    std::string file = argv[2];
    std::string lock = TakeLock(file);
    Say("locked");
    if (argc >= 5) {
      std::string target = FindAnySpelling(file);
      if (target.empty()) target = file;
      FILE* f = std::fopen(target.c_str(), "ab");
      if (!f) {
        std::perror("lock_peer: append");
        return 2;
      }
      std::fprintf(f, "%s\r\n", argv[4]);
      std::fclose(f);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[3])));
    unlink(lock.c_str());
    Say("released");
    return 0;
  }
  std::fprintf(stderr, "usage: lock_peer hold FILE MILLISECONDS [LINE] | lock_peer die FILE\n");
  return 2;
}
