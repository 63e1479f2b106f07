// The link rule: when a symbolic link on the way to a name is followed. In a folder that accounts
// other than its owner may write, only a link of the runner, of root or of the folder's owner is;
// any other may have been planted there, and is refused with the reason kept.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"

namespace platform::dos {

namespace {

// The kernel gives up on a path after this many links; so does the program.
constexpr int kMostLinks = 40;

// True when a link found in `folder` may be followed: in a folder only its owner may write,
// always; in one that others may write, when the link is the runner's, root's or the folder's
// owner's. Otherwise it may have been planted by someone else there.
bool MayFollow(const struct stat& link, const std::string& folder, const std::string& link_path) {
  struct stat folder_info;
  if (stat(folder.c_str(), &folder_info) != 0) return false;
  if ((folder_info.st_mode & (S_IWGRP | S_IWOTH)) == 0) return true;
  if (link.st_uid == geteuid() || link.st_uid == 0 || link.st_uid == folder_info.st_uid)
    return true;
  internal::NoteRefusal(link_path + " is a symbolic link of " + internal::AccountName(link.st_uid) +
                        " in a folder that others may write; it is not followed.");
  return false;
}

}  // namespace

namespace internal {

std::string AccountName(uid_t uid) {
  std::vector<char> buffer(16384);
  passwd entry;
  passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
    return std::string(found->pw_name) + " (uid " + std::to_string(uid) + ")";
  return "uid " + std::to_string(uid);
}

bool OthersMayWrite(const std::string& folder) {
  struct stat info;
  return stat(folder.c_str(), &info) != 0 || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

int FollowLinks(const std::string& trusted_root, const std::vector<std::string>& components,
                Last last, std::string* path, bool* link_at_end, std::vector<uid_t>* link_owners) {
  std::string current = trusted_root;
  std::deque<std::string> left(components.begin(), components.end());
  int links = 0;
  *link_at_end = false;
  while (!left.empty()) {
    const std::string part = std::move(left.front());
    left.pop_front();
    if (part == "." || part.empty()) continue;
    if (part == "..") {
      current = ParentOf(current);
      continue;
    }
    const std::string next = Child(current, part);
    struct stat info;
    if (lstat(next.c_str(), &info) != 0) {
      if (errno != ENOENT && errno != ENOTDIR) return ErrorFromErrno(errno, false, next);
      // A missing name: the file that would be made there, below a folder that is there.
      if (!left.empty()) return kPathNotFound;
      current = next;
      break;
    }
    if (!S_ISLNK(info.st_mode)) {
      current = next;
      continue;
    }
    if (left.empty()) *link_at_end = true;
    if (left.empty() && last == Last::kNameOnly) {
      current = next;
      break;
    }
    if (++links > kMostLinks) return kPathNotFound;
    if (!MayFollow(info, current, next)) return kAccessDenied;
    if (link_owners != nullptr && info.st_uid != geteuid() && info.st_uid != 0)
      link_owners->push_back(info.st_uid);
    std::vector<char> target(static_cast<std::size_t>(info.st_size) + PATH_MAX);
    const ssize_t length = readlink(next.c_str(), target.data(), target.size());
    if (length < 0 || static_cast<std::size_t>(length) >= target.size())
      return ErrorFromErrno(length < 0 ? errno : ENAMETOOLONG, false, next);
    const std::string_view text(target.data(), static_cast<std::size_t>(length));
    std::vector<std::string> parts = SplitComponents(text, "/");
    left.insert(left.begin(), parts.begin(), parts.end());
    if (!text.empty() && text.front() == '/') current = "/";
  }
  *path = current;
  return kOk;
}

}  // namespace internal

}  // namespace platform::dos
