// A peer on another node, as the tests play it: it follows the lock-file rule on one shared file
// and holds the file for a while, or dies holding it.
//
//   lock_peer [--lock NAME] hold FILE MILLISECONDS [LINE...]
//       take the lock, append the LINEs (each with CR LF) to FILE, hold the lock, release it
//   lock_peer [--lock NAME] hold-then-append FILE MILLISECONDS LINE...
//       take the lock, hold it, then append the LINEs just before releasing it
//   lock_peer [--lock NAME] die FILE
//       take the lock and die by SIGKILL, leaving it behind
//
// FILE is a host path. --lock spells the lock file's name (in FILE's folder) as NAME, e.g.
// "3rdparty.dax", instead of FILE's name with its last character replaced by X. "locked" and
// "released" are printed on standard output as they happen.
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

// The lock's name as given by --lock; empty for the usual spelling.
std::string lock_spelling;

// The lock of a file: its name with the last character replaced by X, in the same folder.
std::string LockOf(const std::string& file) {
  std::string lock = file;
  lock.back() = 'X';
  if (!lock_spelling.empty()) {
    std::size_t slash = lock.rfind('/');
    lock = (slash == std::string::npos ? "" : lock.substr(0, slash + 1)) + lock_spelling;
  }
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

// True when the folder holds the name in a spelling other than this one.
bool OtherSpellingExists(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  bool other = false;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0 && name != e->d_name) other = true;
  }
  closedir(d);
  return other;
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
        // Someone made the lock in another spelling at the same moment: theirs, go again.
        if (!OtherSpellingExists(lock)) return lock;
        unlink(lock.c_str());
        continue;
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

// Appends each line with CR LF to the file, under whatever spelling it already has.
void AppendLines(const std::string& file, char** lines, int count) {
  if (count <= 0) return;
  std::string target = FindAnySpelling(file);
  if (target.empty()) target = file;
  FILE* f = std::fopen(target.c_str(), "ab");
  if (!f) {
    std::perror("lock_peer: append");
    std::exit(2);
  }
  for (int i = 0; i < count; ++i) std::fprintf(f, "%s\r\n", lines[i]);
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--lock") == 0) {
    lock_spelling = argv[2];
    argv += 2;
    argc -= 2;
  }
  if (argc >= 3 && std::strcmp(argv[1], "die") == 0) {
    TakeLock(argv[2]);
    Say("locked");
    std::raise(SIGKILL);
  }
  const bool late = argc >= 5 && std::strcmp(argv[1], "hold-then-append") == 0;
  if (late || (argc >= 4 && std::strcmp(argv[1], "hold") == 0)) {
    std::string file = argv[2];
    std::string lock = TakeLock(file);
    Say("locked");
    if (!late) AppendLines(file, argv + 4, argc - 4);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[3])));
    if (late) AppendLines(file, argv + 4, argc - 4);
    unlink(lock.c_str());
    Say("released");
    return 0;
  }
  std::fprintf(stderr,
               "usage: lock_peer [--lock NAME] hold FILE MILLISECONDS [LINE...]\n"
               "       lock_peer [--lock NAME] hold-then-append FILE MILLISECONDS LINE...\n"
               "       lock_peer [--lock NAME] die FILE\n");
  return 2;
}
