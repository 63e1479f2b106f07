// Resolution of DOS names: the drive and the current directory from the drive map, and a walk
// down from the drive's root through held folders, each component looked up without regard to
// letter case and opened relative to the folder before it, never through a link; a link on the
// way is read and walked on from its target where the link rule allows it. What is there is
// looked at relative to the folder that holds it.
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"
#include "platform/dos/failure_note.h"

namespace platform::dos {

namespace internal {

using Step = FolderOnTheWay;

// Where a walk stands: the folders it went through after links (the last is the one it is in),
// the components of the name as the folders spell them, below the drive's root, and the links
// followed so far.
struct FolderWalk {
  std::vector<Step> way;
  std::vector<std::string> host;
  std::vector<uid_t> link_owners;
  int links = 0;
};

}  // namespace internal

namespace {

using internal::FolderWalk;
using internal::HeldFolder;
using internal::Resolved;
using internal::Step;

// The kernel gives up on a path after this many links; so does the program.
constexpr int kMostLinks = 40;
// A folder on the way is opened as a place to look from only, never through a link.
constexpr int kFolderFlags = O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC;

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

std::string JoinHost(const std::string& root, const std::vector<std::string>& components,
                     std::size_t count) {
  std::string path = root;
  for (std::size_t i = 0; i < count; ++i) {
    if (path.empty() || path.back() != '/') path.push_back('/');
    path.append(components[i]);
  }
  return path;
}

// The drives' roots and the host's, given by the person running the program: trusted, and held
// for the whole run once opened.
std::map<std::string, HeldFolder>& HeldRoots() {
  static std::map<std::string, HeldFolder> roots;
  return roots;
}

// The host's root folder, reached from the current directory by "..": the folder "/" names,
// also where an emulator of another machine's programs shows a folder of its own to the name "/"
// (qemu-user's -L), which would make every absolute link target and a drive at "/" lead there.
int OpenHostRoot() {
  constexpr int kFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  int fd = open(".", kFlags);
  // Deeper than any path the kernel takes: something is wrong, and "/" is the answer left.
  for (int depth = 0; fd >= 0 && depth < 4096; ++depth) {
    const int up = openat(fd, "..", kFlags);
    struct stat here, above;
    if (up < 0 || fstat(fd, &here) != 0 || fstat(up, &above) != 0) {
      if (up >= 0) close(up);
      break;
    }
    if (here.st_dev == above.st_dev && here.st_ino == above.st_ino) {
      close(up);
      return fd;
    }
    close(fd);
    fd = up;
  }
  if (fd >= 0) close(fd);
  return open("/", kFlags);
}

HeldFolder OpenTrustedFolder(const std::string& path) {
  auto found = HeldRoots().find(path);
  if (found != HeldRoots().end()) return found->second;
  HeldFolder folder = HeldFolder::Adopt(
      path == "/" ? OpenHostRoot() : open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder) HeldRoots().emplace(path, folder);
  return folder;
}

const Step& Here(const FolderWalk& walk) {
  return walk.way.back();
}

// One folder up the way the walk came: the folder above the highest one held is the one its
// host path names, and above one reached in one step from further up, its own parent.
int Up(FolderWalk& walk) {
  const std::size_t size = walk.way.size();
  if (size > 1 && walk.way[size - 2].path == internal::ParentOf(Here(walk).path)) {
    walk.way.pop_back();
    return kOk;
  }
  if (size > 1) {
    const int fd = openat(Here(walk).folder.fd(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return internal::ErrorFromErrno(errno, false, internal::ParentOf(Here(walk).path));
    walk.way.back() = {HeldFolder::Adopt(fd), internal::ParentOf(Here(walk).path)};
    return kOk;
  }
  const std::string above = internal::ParentOf(Here(walk).path);
  if (above == Here(walk).path) return kOk;
  HeldFolder folder = OpenTrustedFolder(above);
  if (!folder) return internal::ErrorFromErrno(errno, false, above);
  walk.way.back() = {folder, above};
  return kOk;
}

// Reads the link `name` in the walk's folder, where the link rule allows it to be followed: its
// target's components, the walk set back to the host's root for an absolute one.
int ReadLink(FolderWalk& walk, const struct stat& link, const std::string& name,
             std::vector<std::string>* parts) {
  const std::string link_path = internal::Child(Here(walk).path, name);
  if (++walk.links > kMostLinks) return kPathNotFound;
  if (!internal::MayFollowLink(link, Here(walk).folder, link_path)) return kAccessDenied;
  if (link.st_uid != geteuid() && link.st_uid != 0) walk.link_owners.push_back(link.st_uid);
  std::vector<char> target(static_cast<std::size_t>(link.st_size) + PATH_MAX);
  const ssize_t length =
      readlinkat(Here(walk).folder.fd(), name.c_str(), target.data(), target.size());
  if (length < 0 || static_cast<std::size_t>(length) >= target.size())
    return internal::ErrorFromErrno(length < 0 ? errno : ENAMETOOLONG, false, link_path);
  const std::string_view text(target.data(), static_cast<std::size_t>(length));
  *parts = internal::SplitComponents(text, "/");
  if (!text.empty() && text.front() == '/') {
    HeldFolder root = OpenTrustedFolder("/");
    if (!root) return internal::ErrorFromErrno(errno, false, "/");
    walk.way = {{root, "/"}};
  }
  return kOk;
}

// Whether the kernel opens a path of several names in one call with no link on the way
// (openat2); false once it has said it cannot.
bool one_call_walks = true;

// Goes down the folders of exactly these names in one call where the kernel can, when none of
// them is a link: true when the walk stands in the last of them. Anything else (a name missing,
// a link, another spelling) is left to the walk a name at a time, which tells what it is.
bool EnterAtOnce(FolderWalk& walk, const std::vector<std::string>& names) {
  if (!one_call_walks || names.size() < 2) return false;
  std::string joined;
  for (const std::string& name : names) {
    if (name.empty() || name == "." || name == "..") return false;
    joined += (joined.empty() ? "" : "/") + name;
  }
  open_how how{};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH;
  const long fd = syscall(SYS_openat2, Here(walk).folder.fd(), joined.c_str(), &how, sizeof how);
  if (fd < 0) {
    if (errno == ENOSYS || errno == EINVAL || errno == E2BIG || errno == EPERM)
      one_call_walks = false;
    return false;
  }
  std::string path = Here(walk).path;
  for (const std::string& name : names) path = internal::Child(path, name);
  walk.way.push_back({HeldFolder::Adopt(static_cast<int>(fd)), path});
  walk.host.insert(walk.host.end(), names.begin(), names.end());
  return true;
}

// Goes into the folder of exactly that name in the walk's folder, following a link there.
int Enter(FolderWalk& walk, const std::string& name) {
  if (name.empty() || name == ".") return kOk;
  if (name == "..") return Up(walk);
  const std::string path = internal::Child(Here(walk).path, name);
  // One call tells a folder, a missing name, and something else (a link or a file).
  const int fd = openat(Here(walk).folder.fd(), name.c_str(), kFolderFlags);
  if (fd >= 0) {
    walk.way.push_back({HeldFolder::Adopt(fd), path});
    return kOk;
  }
  if (errno == ENOENT) return kPathNotFound;
  if (errno != ENOTDIR && errno != ELOOP) return internal::ErrorFromErrno(errno, false, path);
  struct stat info;
  if (fstatat(Here(walk).folder.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT || errno == ENOTDIR ? kPathNotFound
                                               : internal::ErrorFromErrno(errno, false, path);
  if (!S_ISLNK(info.st_mode)) return kPathNotFound;
  std::vector<std::string> parts;
  if (int error = ReadLink(walk, info, name, &parts); error != kOk) return error;
  for (const std::string& part : parts) {
    if (int error = Enter(walk, part); error != kOk) return error;
  }
  return kOk;
}

// Goes into the folder a DOS component names, looked up without regard to letter case.
int EnterLookedUp(FolderWalk& walk, const std::string& root, const std::string& part) {
  const std::string shown = JoinHost(root, walk.host, walk.host.size());
  std::string spelled = part;
  const int fd = openat(Here(walk).folder.fd(), part.c_str(), kFolderFlags);
  if (fd >= 0) {
    walk.way.push_back({HeldFolder::Adopt(fd), internal::Child(Here(walk).path, part)});
    walk.host.push_back(part);
    return kOk;
  }
  if (errno != ENOTDIR && errno != ELOOP) {
    int error = kOk;
    std::optional<std::string> found =
        internal::LookUpSpelling(Here(walk).folder, shown, part, &error, errno == ENOENT);
    if (error != kOk) return error;
    if (!found) {
      NoteFailure(internal::Child(shown, internal::UpperAscii(part)), ENOENT, kPathNotFound);
      return kPathNotFound;
    }
    spelled = *found;
  }
  const int error = Enter(walk, spelled);
  if (error == kPathNotFound) NoteFailure(internal::Child(shown, spelled), ENOTDIR, error);
  if (error != kOk) return error;
  walk.host.push_back(spelled);
  return kOk;
}

// What is known of a name before it is looked at: nothing, that it is missing, or its status.
struct Known {
  bool missing = false;
  std::optional<struct stat> info;
};

// Looks at the name in the walk's folder and, unless only the name is wanted, follows a link
// there to the file it names.
int ResolveName(FolderWalk& walk, std::string name, internal::Last last, Known known,
                Resolved* out) {
  for (bool first = true;; first = false) {
    struct stat info;
    const bool at_folder = name == ".";
    if (first && known.missing) {
      out->exists = false;
      break;
    }
    if (first && known.info) {
      info = *known.info;
    } else if (fstatat(Here(walk).folder.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT && errno != ENOTDIR)
        return internal::ErrorFromErrno(
            errno, false, at_folder ? Here(walk).path : internal::Child(Here(walk).path, name));
      out->exists = false;
      break;
    }
    out->exists = true;
    out->info = info;
    if (!S_ISLNK(info.st_mode)) break;
    if (first) out->is_link = true;
    if (last != internal::Last::kFollow) break;
    out->exists = false;
    std::vector<std::string> parts;
    if (int error = ReadLink(walk, info, name, &parts); error != kOk) return error;
    name = ".";
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (i + 1 < parts.size() || parts[i] == "." || parts[i] == "..") {
        if (int error = Enter(walk, parts[i]); error != kOk) return error;
      } else {
        name = parts[i];
      }
    }
    // A link that names a folder by "." or "..": the file is that folder, in the one above.
    if (name == "." && walk.way.size() > 1) {
      name = internal::LastComponent(Here(walk).path);
      walk.way.pop_back();
    }
  }
  out->file_folder = Here(walk).folder;
  out->file_name = name;
  out->file = name == "." ? Here(walk).path : internal::Child(Here(walk).path, name);
  out->file_parent = name == "." ? internal::ParentOf(Here(walk).path) : Here(walk).path;
  return kOk;
}

}  // namespace

namespace internal {

HeldFolder HeldFolder::Adopt(int fd) {
  HeldFolder folder;
  if (fd >= 0) {
    auto descriptor = std::make_shared<Descriptor>();
    descriptor->fd = fd;
    folder.descriptor_ = std::move(descriptor);
  }
  return folder;
}

HeldFolder::Descriptor::~Descriptor() {
  // A descriptor that only held a folder: nothing of the folder depends on its close.
  if (fd >= 0) close(fd);
}

void ForgetHeldRoots() {
  HeldRoots().clear();
}

bool VisitFoldersOnTheWay(const std::vector<FolderOnTheWay>& way, bool with_last,
                          const std::function<bool(const struct stat&)>& visit) {
  if (way.empty()) return true;
  struct stat info;
  // Above the first folder held: the folders the person running the program named.
  const std::vector<std::string> above = SplitComponents(ParentOf(way.front().path), "/");
  std::string path = "/";
  if (way.front().path != "/") {
    for (std::size_t i = 0;; ++i) {
      if (stat(path.c_str(), &info) != 0 || !visit(info)) return false;
      if (i == above.size()) break;
      path = Child(path, above[i]);
    }
  }
  for (std::size_t i = 0; i < way.size(); ++i) {
    const bool last = i + 1 == way.size();
    if (last && !with_last) return true;
    if (fstat(way[i].folder.fd(), &info) != 0 || !visit(info)) return false;
    if (last) return true;
    // Folders passed in one call on the way down: looked at relative to this one.
    const std::string& from = way[i].path;
    const std::string& to = way[i + 1].path;
    if (ParentOf(to) == from || to.size() <= from.size()) continue;
    const std::vector<std::string> between =
        SplitComponents(std::string_view(to).substr(from.size()), "/");
    HeldFolder at = way[i].folder;
    for (std::size_t k = 0; k + 1 < between.size(); ++k) {
      at = HeldFolder::Adopt(openat(at.fd(), between[k].c_str(), kFolderFlags));
      if (!at || fstat(at.fd(), &info) != 0 || !visit(info)) return false;
    }
  }
  return true;
}

Resolved Resolve(std::string_view dos_name, Last last) {
  Resolved out;
  // A name refused before any host path: no failure of the host's to name.
  if (dos_name.empty() || dos_name.size() > kMaxNameLength ||
      dos_name.find('\0') != std::string_view::npos) {
    ClearFailure();
    out.error = kPathNotFound;
    return out;
  }
  std::vector<std::string> current;
  const DriveMapping* current_drive = CurrentLocation(&current);
  const DriveMapping* drive = current_drive;
  std::string_view rest = dos_name;
  if (dos_name.size() >= 2 && dos_name[1] == ':' && IsLetter(dos_name[0])) {
    drive = FindDrive(dos_name[0]);
    rest = dos_name.substr(2);
  }
  if (drive == nullptr) {
    ClearFailure();
    out.error = kPathNotFound;
    return out;
  }
  const std::string& root = drive->host_root;
  const bool relative = (rest.empty() || !IsSeparator(rest.front())) && drive == current_drive;
  if (!relative) current.clear();
  // A name that ends in a separator names a directory: every component must be there.
  const bool names_directory = rest.empty() || IsSeparator(rest.back());
  std::vector<std::string> parts = SplitComponents(rest, "\\/");
  std::optional<std::string> final_part;
  if (!names_directory && !parts.empty() && parts.back() != "." && parts.back() != "..") {
    final_part = parts.back();
    parts.pop_back();
  }
  // In a burst, the walk to the folder of a name is kept for the next names in it.
  std::string key;
  if (final_part) {
    key = std::string(1, drive->letter) + ":";
    for (const std::string& part : current) key += "/" + part;
    for (const std::string& part : parts) key += "\\" + UpperAscii(part);
  }
  std::vector<FolderWalk> walks;  // after each component of the name, for ".."
  if (std::shared_ptr<const FolderWalk> kept = final_part ? WalkFromBurst(key) : nullptr) {
    walks.push_back(*kept);
  } else {
    HeldFolder held_root = OpenTrustedFolder(root);
    if (!held_root) {
      out.error = ErrorFromErrno(errno, false, root);
      return out;
    }
    walks.push_back({{{held_root, root}}, {}, {}, 0});
    // Most names lead down folders spelled as given, with no link on the way.
    std::vector<std::string> down = current;
    down.insert(down.end(), parts.begin(), parts.end());
    FolderWalk at_once = walks.back();
    // (A name without a last part of its own needs the folder above its last folder: walked.)
    if (final_part && EnterAtOnce(at_once, down)) {
      walks.push_back(std::move(at_once));
      current.clear();
      parts.clear();
    }
    for (const std::string& part : current) {
      FolderWalk next = walks.back();
      if (int error = Enter(next, part); error != kOk) {
        out.error = error;
        return out;
      }
      next.host.push_back(part);
      walks.push_back(std::move(next));
    }
    for (const std::string& part : parts) {
      if (part == ".") continue;
      if (part == "..") {
        if (walks.size() > 1) walks.pop_back();
        continue;
      }
      FolderWalk next = walks.back();
      if (int error = EnterLookedUp(next, root, part); error != kOk) {
        out.error = error;
        return out;
      }
      walks.push_back(std::move(next));
    }
    if (final_part) KeepWalkInBurst(key, std::make_shared<FolderWalk>(walks.back()));
  }
  // The name itself, looked at in the folder that holds it.
  std::string name;
  Known known;
  if (final_part) {
    FolderWalk& walk = walks.back();
    const std::string shown = JoinHost(root, walk.host, walk.host.size());
    struct stat info;
    if (std::optional<std::optional<std::string>> kept =
            SpellingFromBurst(Here(walk).folder, *final_part)) {
      known.missing = !kept->has_value();
      name = kept->value_or(UpperAscii(*final_part));
    } else if (fstatat(Here(walk).folder.fd(), final_part->c_str(), &info, AT_SYMLINK_NOFOLLOW) ==
               0) {
      known.info = info;
      name = *final_part;
    } else if (last == Last::kNewName && (errno == ENOENT || errno == ENOTDIR)) {
      name = UpperAscii(*final_part);
      known.missing = name == *final_part;
    } else {
      std::optional<std::string> found =
          LookUpSpelling(Here(walk).folder, shown, *final_part, &out.error, true);
      if (out.error != kOk) return out;
      name = found ? *found : UpperAscii(*final_part);
    }
  } else if (walks.size() > 1) {
    name = walks.back().host.back();
    walks.pop_back();
  } else {
    name = ".";
  }
  FolderWalk& walk = walks.back();
  out.parent = JoinHost(root, walk.host, walk.host.size());
  out.path = name == "." ? out.parent : Child(out.parent, name);
  out.parent_folder = Here(walk).folder;
  out.name = name;
  out.way_to_parent = walk.way;
  out.error = ResolveName(walk, name, last, known, &out);
  out.way_to_file = walk.way;
  out.link_owners = std::move(walk.link_owners);
  return out;
}

}  // namespace internal

HostPath ToHostPath(std::string_view dos_name) {
  internal::Resolved resolved = internal::Resolve(dos_name, internal::Last::kNameOnly);
  return {resolved.error, resolved.error == kOk ? resolved.path : std::string()};
}

}  // namespace platform::dos
