// Case-blind look-up of a name in a held folder: the exact name, else the first spelling in
// sorted order that differs only in letter case; the folder listing it rests on, and bursts of
// look-ups that keep the walks to their folders and the folders' listings while nothing changes
// in them.
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"

namespace platform::dos {

namespace {

using internal::HeldFolder;
using internal::IsLetter;
using internal::UpperLetter;

ReadFolderEntry read_folder_entry = readdir;
bool folder_watches_allowed = true;

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperLetter(a[i]) != UpperLetter(b[i])) return false;
  }
  return true;
}

// The spelling of `name` among a folder's entries: the exact name, else the first in sorted
// order that differs only in letter case.
struct BestSpelling {
  explicit BestSpelling(const std::string& wanted) : name(wanted) {}
  void See(std::string_view entry) {
    if (exact || !EqualIgnoringCase(entry, name)) return;
    exact = entry == name;
    if (exact || !best || entry < *best) best = std::string(entry);
  }
  const std::string& name;
  bool exact = false;
  std::optional<std::string> best;
};

// The file systems whose folders tell every change of their names to a watch of this machine:
// those of its own disks and memory. A network or FUSE file system changes under it unseen.
bool ChangesAreSeen(int fd) {
  struct statfs where;
  if (fstatfs(fd, &where) != 0) return false;
  switch (static_cast<unsigned long>(where.f_type)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x01021994:  // tmpfs
    case 0x858458F6:  // ramfs
    case 0x58465342:  // XFS
    case 0x9123683E:  // Btrfs
    case 0xF2F52010:  // F2FS
    case 0x2FC12FC1:  // ZFS
    case 0x794C7630:  // overlayfs
    case 0x4D44:      // FAT
    case 0x2011BAB0:  // exFAT
      return true;
    default:
      return false;
  }
}

// A folder looked up in during a burst: its listing, kept while a watch on the folder tells that
// no name in it changed. Where no watch can be set, only whether it was listed without fault.
struct KeptListing {
  HeldFolder folder;
  int watch = -1;
  bool current = false;  // `names` hold the folder's entries as they are
  bool listed = false;   // listed once without fault in the burst
  std::vector<std::string> names;
};

// How deep in bursts of lookups the program is, and what the bursts keep.
int burst_depth = 0;
std::vector<KeptListing> kept_listings;
std::map<std::string, std::shared_ptr<const internal::FolderWalk>> kept_walks;

KeptListing* FindKept(const HeldFolder& folder) {
  for (KeptListing& kept : kept_listings) {
    if (kept.folder.fd() == folder.fd()) return &kept;
  }
  return nullptr;
}

KeptListing& Keep(const HeldFolder& folder) {
  if (KeptListing* kept = FindKept(folder)) return *kept;
  KeptListing kept;
  kept.folder = folder;
  if (folder_watches_allowed && ChangesAreSeen(folder.fd())) {
    kept.watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    const std::string self = "/proc/self/fd/" + std::to_string(folder.fd());
    if (kept.watch >= 0 && inotify_add_watch(kept.watch, self.c_str(),
                                             IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                                 IN_DELETE_SELF | IN_ONLYDIR) < 0) {
      close(kept.watch);
      kept.watch = -1;
    }
  }
  kept_listings.push_back(std::move(kept));
  return kept_listings.back();
}

void StopWatching(KeptListing& kept) {
  if (kept.watch >= 0) close(kept.watch);
  kept.watch = -1;
  kept.current = false;
}

// Reads what the watch has seen since the last look: a name made, removed or renamed makes the
// listing old. A watch that was dropped or overflowed tells nothing more, and is given up.
void NoteChanges(KeptListing& kept) {
  alignas(inotify_event) char events[4096];
  for (;;) {
    const ssize_t got = read(kept.watch, events, sizeof events);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return;
    if (got <= 0) {
      StopWatching(kept);
      return;
    }
    kept.current = false;
    for (ssize_t at = 0; at < got;) {
      inotify_event event;
      std::copy_n(events + at, sizeof event, reinterpret_cast<char*>(&event));
      if ((event.mask & (IN_IGNORED | IN_Q_OVERFLOW | IN_DELETE_SELF | IN_UNMOUNT)) != 0) {
        StopWatching(kept);
        return;
      }
      at += static_cast<ssize_t>(sizeof event + event.len);
    }
  }
}

// Lists a watched folder anew into its kept listing: 0, or the errno of a failed listing.
int Relist(KeptListing& kept) {
  kept.current = false;
  std::vector<std::string> names;
  const int listed = internal::ListFolder(kept.folder, [&](std::string_view entry) {
    names.emplace_back(entry);
    return true;
  });
  if (listed != 0) return listed;
  kept.names = std::move(names);
  kept.current = true;
  kept.listed = true;
  return 0;
}

std::optional<std::string> SpellingAmong(const std::vector<std::string>& names,
                                         const std::string& name) {
  BestSpelling spelling(name);
  for (const std::string& entry : names) spelling.See(entry);
  return spelling.best;
}

// The most letters of a name whose spellings are tried one by one (2 to that power of them).
constexpr int kMostLettersTried = 4;

// The spelling of `name` in the folder found by asking for each spelling by its exact name,
// upper case before lower at each letter from the left, which is the sorted order of the
// spellings: the first that is there is the first entry a listing would match. Nothing inside
// when it is there in none; nothing at all when the name has too many letters to try them all, or
// a spelling could not be looked at (a listing then tells).
std::optional<std::optional<std::string>> TrySpellings(const HeldFolder& folder,
                                                       const std::string& name) {
  std::vector<std::size_t> letters;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (IsLetter(name[i])) letters.push_back(i);
  }
  if (letters.size() > kMostLettersTried) return std::nullopt;
  std::string spelled = name;
  const unsigned spellings = 1u << letters.size();
  for (unsigned lower = 0; lower < spellings; ++lower) {
    // Bit k, counted from the highest, makes the k-th letter from the left lower case.
    for (std::size_t k = 0; k < letters.size(); ++k) {
      const char c = UpperLetter(name[letters[k]]);
      const bool make_lower = (lower >> (letters.size() - 1 - k) & 1u) != 0;
      spelled[letters[k]] = make_lower ? static_cast<char>(c - 'A' + 'a') : c;
    }
    struct stat info;
    if (fstatat(folder.fd(), spelled.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
      return std::optional<std::string>(spelled);
    if (errno != ENOENT) return std::nullopt;
  }
  return std::optional<std::string>();
}

}  // namespace

void SetReadFolderEntryForTests(ReadFolderEntry read_entry) {
  read_folder_entry = read_entry != nullptr ? read_entry : readdir;
}

void SetFolderWatchesForTests(bool allowed) {
  folder_watches_allowed = allowed;
}

LookupBurst::LookupBurst() {
  ++burst_depth;
}

LookupBurst::~LookupBurst() {
  if (--burst_depth > 0) return;
  for (KeptListing& kept : kept_listings) StopWatching(kept);
  kept_listings.clear();
  kept_walks.clear();
}

namespace internal {

int ListFolder(const HeldFolder& folder, const std::function<bool(std::string_view)>& visit) {
  const int fd = openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    const int error = errno;
    close(fd);
    return error;
  }
  int result = 0;
  for (;;) {
    // readdir leaves errno alone at the end of the listing and sets it on a failure.
    errno = 0;
    const dirent* entry = read_folder_entry(dir);
    if (entry == nullptr) {
      result = errno;
      break;
    }
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    if (!visit(name)) break;
  }
  // Closing a listing read only frees it: nothing of the folder depends on it.
  closedir(dir);
  return result;
}

std::optional<std::optional<std::string>> SpellingFromBurst(const HeldFolder& folder,
                                                            const std::string& name) {
  if (burst_depth == 0) return std::nullopt;
  KeptListing* kept = FindKept(folder);
  if (kept == nullptr || kept->watch < 0) return std::nullopt;
  NoteChanges(*kept);
  if (!kept->current && (kept->watch < 0 || Relist(*kept) != 0)) return std::nullopt;
  return SpellingAmong(kept->names, name);
}

std::optional<std::string> LookUpSpelling(const HeldFolder& folder, const std::string& shown,
                                          const std::string& name, int* error,
                                          bool probed_missing) {
  struct stat info;
  if (!probed_missing && fstatat(folder.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
    return name;
  KeptListing* kept = burst_depth > 0 ? &Keep(folder) : nullptr;
  if (kept != nullptr && kept->watch >= 0) {
    NoteChanges(*kept);
    if (kept->current) return SpellingAmong(kept->names, name);
    if (kept->watch >= 0) {
      const int listed = Relist(*kept);
      if (listed == 0) return SpellingAmong(kept->names, name);
      if (listed != ENOENT && listed != ENOTDIR) *error = ErrorFromErrno(listed, false, shown);
      return std::nullopt;
    }
  }
  if (kept != nullptr && kept->listed) {
    if (std::optional<std::optional<std::string>> found = TrySpellings(folder, name)) return *found;
  }
  BestSpelling spelling(name);
  const int listed = ListFolder(folder, [&](std::string_view entry_name) {
    spelling.See(entry_name);
    return true;
  });
  if (listed == 0) {
    if (kept != nullptr) kept->listed = true;
    return spelling.best;
  }
  if (listed != ENOENT && listed != ENOTDIR) *error = ErrorFromErrno(listed, false, shown);
  return std::nullopt;
}

std::optional<bool> HasOtherSpelling(const HeldFolder& folder, const std::string& name) {
  bool found = false;
  const std::string upper = UpperAscii(name);
  const int listed = ListFolder(folder, [&](std::string_view entry_name) {
    found = entry_name != name && UpperAscii(entry_name) == upper;
    return !found;
  });
  if (listed != 0) return std::nullopt;
  return found;
}

std::shared_ptr<const FolderWalk> WalkFromBurst(const std::string& key) {
  if (burst_depth == 0) return nullptr;
  auto found = kept_walks.find(key);
  return found == kept_walks.end() ? nullptr : found->second;
}

void KeepWalkInBurst(const std::string& key, std::shared_ptr<const FolderWalk> walk) {
  if (burst_depth > 0) kept_walks[key] = std::move(walk);
}

}  // namespace internal

}  // namespace platform::dos
