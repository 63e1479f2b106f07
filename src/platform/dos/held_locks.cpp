// The registry of held locks, work files and appends, walked without the heap so that a signal
// handler can put everything back.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/dos/held_locks_internal.h"

namespace platform {

namespace {

// Fixed slots, so that a signal handler can walk them without touching the heap.
struct Slot {
  volatile std::sig_atomic_t used = 0;
  int fd = -1;  // locks: open on the lock file, so that its identity cannot pass to another
  dev_t device = 0;
  ino_t inode = 0;
  int folder = -1;  // the folder that holds the name, held
  char name[256] = {};
  char path[4096] = {};
};
std::array<Slot, 32> locks;
std::array<Slot, 8> work_files;

// An append in progress: a descriptor of its own on the file, and what puts the file back.
struct AppendSlot {
  volatile std::sig_atomic_t used = 0;
  int fd = -1;
  off_t old_size = 0;
  off_t start = 0;
  std::size_t tail_size = 0;
  char tail[128] = {};
};
std::array<AppendSlot, 4> appends;

bool files_changed = false;

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// True when two host paths name the same entry: the same folder, names equal but for case.
bool SameName(std::string_view a, std::string_view b) {
  const std::size_t slash = a.rfind('/');
  if (a.size() != b.size() || slash == std::string_view::npos ||
      a.substr(0, slash + 1) != b.substr(0, slash + 1))
    return false;
  for (std::size_t i = slash + 1; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

bool Note(Slot& slot, std::string_view host_path, int folder_fd, std::string_view name) {
  if (host_path.size() >= sizeof(Slot::path) || name.size() >= sizeof(Slot::name)) return false;
  const int folder = fcntl(folder_fd, F_DUPFD_CLOEXEC, 0);
  if (folder < 0) return false;
  std::memcpy(slot.path, host_path.data(), host_path.size());
  slot.path[host_path.size()] = '\0';
  std::memcpy(slot.name, name.data(), name.size());
  slot.name[name.size()] = '\0';
  slot.folder = folder;
  return true;
}

// Lets go of the folder of a slot no longer used.
void LetGoOfFolder(Slot& slot) {
  if (slot.folder >= 0) close(slot.folder);
  slot.folder = -1;
}

// True when the lock file at the slot's name is still the one this process made.
bool StillOurs(const Slot& slot) {
  struct stat info;
  return fstatat(slot.folder, slot.name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         info.st_dev == slot.device && info.st_ino == slot.inode;
}

void Free(Slot& slot) {
  slot.used = 0;
  if (slot.fd >= 0) close(slot.fd);
  slot.fd = -1;
  LetGoOfFolder(slot);
}

// A removal refused with EBUSY right after our close means that the file system still counts the
// lock file as open here (an SMB or FUSE mount that has not yet seen the close, or another run's
// short look at it): it is tried again a few times. EBUSY means this only here.
constexpr int kBusyRemoveAttempts = 200;
constexpr long kBusyRemovePauseNs = 5'000'000;

// Gives the lock in the slot back: the lock file is looked at through its descriptor, closed
// (some network file systems refuse to remove an open file, or keep it under another name), and
// then its name is removed when it still stands for that file. Returns 0 or the errno of a failed
// removal. Safe in a signal handler.
int CloseAndRemove(Slot& slot) {
  // Forgotten before the erase, so that a stop from outside never removes it twice.
  slot.used = 0;
  struct stat info;
  if (slot.fd >= 0 && fstat(slot.fd, &info) == 0) {
    slot.device = info.st_dev;
    slot.inode = info.st_ino;
  }
  if (slot.fd >= 0) close(slot.fd);
  slot.fd = -1;
  int result = 0;
  for (int attempt = 1; StillOurs(slot); ++attempt) {
    if (unlinkat(slot.folder, slot.name, 0) == 0 || errno == ENOENT) break;
    if (errno != EBUSY || attempt == kBusyRemoveAttempts) {
      result = errno;
      break;
    }
    const timespec pause{0, kBusyRemovePauseNs};
    nanosleep(&pause, nullptr);
    // Another run may have broken it and taken its own meanwhile: that one stays.
  }
  LetGoOfFolder(slot);
  return result;
}

}  // namespace

void NoteLockTaken(std::string_view host_path, int folder_fd, std::string_view name, int fd) {
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) {
    if (fd >= 0) close(fd);
    return;
  }
  Slot* free_slot = nullptr;
  for (Slot& slot : locks) {
    // A lock taken again under the same name (ours broken by ourselves) replaces the old one.
    if (slot.used && SameName(slot.path, host_path)) Free(slot);
    if (!slot.used && free_slot == nullptr) free_slot = &slot;
  }
  if (free_slot == nullptr || !Note(*free_slot, host_path, folder_fd, name)) {
    close(fd);
    return;
  }
  free_slot->fd = fd;
  free_slot->device = info.st_dev;
  free_slot->inode = info.st_ino;
  free_slot->used = 1;
}

int ReleaseLock(std::string_view host_path) {
  int error = 0;
  for (Slot& slot : locks) {
    if (!slot.used || !SameName(slot.path, host_path)) continue;
    if (const int failed = CloseAndRemove(slot); failed != 0) error = failed;
  }
  return error;
}

bool HoldsLockFile(dev_t device, ino_t inode) {
  for (const Slot& slot : locks) {
    if (slot.used && slot.device == device && slot.inode == inode) return true;
  }
  return false;
}

bool HoldsLockOf(std::string_view guarded_host_path) {
  if (guarded_host_path.empty()) return false;
  for (const Slot& slot : locks) {
    if (!slot.used) continue;
    const std::string_view lock(slot.path);
    if (lock.size() == guarded_host_path.size() && Upper(lock.back()) == 'X' &&
        SameName(lock.substr(0, lock.size() - 1), guarded_host_path.substr(0, lock.size() - 1)))
      return true;
  }
  return false;
}

const char* BrokenLock() {
  for (const Slot& slot : locks) {
    if (slot.used && !StillOurs(slot)) return slot.path;
  }
  return nullptr;
}

void NoteFileChanged() {
  files_changed = true;
}

bool FilesChanged() {
  return files_changed;
}

void NoteWorkFile(std::string_view host_path, int folder_fd, std::string_view name) {
  for (Slot& slot : work_files) {
    if (slot.used) continue;
    if (Note(slot, host_path, folder_fd, name)) slot.used = 1;
    return;
  }
}

void ForgetWorkFile(std::string_view host_path) {
  for (Slot& slot : work_files) {
    if (slot.used && host_path == slot.path) Free(slot);
  }
}

int NoteAppend(int fd, off_t old_size, off_t start, std::string_view tail) {
  if (tail.size() > sizeof(AppendSlot::tail)) return -1;
  for (std::size_t i = 0; i < appends.size(); ++i) {
    AppendSlot& slot = appends[i];
    if (slot.used) continue;
    slot.fd = dup(fd);
    if (slot.fd < 0) return -1;
    slot.old_size = old_size;
    slot.start = start;
    slot.tail_size = tail.size();
    std::memcpy(slot.tail, tail.data(), tail.size());
    slot.used = 1;
    return static_cast<int>(i);
  }
  return -1;
}

void ForgetAppend(int handle) {
  if (handle < 0 || static_cast<std::size_t>(handle) >= appends.size()) return;
  AppendSlot& slot = appends[static_cast<std::size_t>(handle)];
  if (!slot.used) return;
  slot.used = 0;
  close(slot.fd);
  slot.fd = -1;
}

void RemoveHeldLocks() {
  // Appends first, while their files' locks are still held. Where another run broke a lock, it
  // may be appending to the file now: the file is left to it.
  const bool locks_ours = BrokenLock() == nullptr;
  for (AppendSlot& slot : appends) {
    if (!slot.used) continue;
    slot.used = 0;
    if (locks_ours && ftruncate(slot.fd, slot.old_size) == 0 && slot.tail_size > 0) {
      const ssize_t put = pwrite(slot.fd, slot.tail, slot.tail_size, slot.start);
      static_cast<void>(put);  // nothing more can be done while stopping
    }
    close(slot.fd);
    slot.fd = -1;
  }
  for (Slot& slot : work_files) {
    if (!slot.used) continue;
    slot.used = 0;
    unlinkat(slot.folder, slot.name, 0);
  }
  for (Slot& slot : locks) {
    if (slot.used) CloseAndRemove(slot);
  }
}

void ForgetHeldLocks() {
  for (std::size_t i = 0; i < appends.size(); ++i) ForgetAppend(static_cast<int>(i));
  for (Slot& slot : locks) Free(slot);
  for (Slot& slot : work_files) Free(slot);
}

}  // namespace platform
