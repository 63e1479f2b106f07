// The link rule: when a symbolic link on the way to a name is followed. In a folder that accounts
// other than its owner may write, only a link of the runner, of root or of the folder's owner is;
// any other may have been planted there, and is refused with the reason kept.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"

namespace platform::dos::internal {

bool MayFollowLink(const struct stat& link, const HeldFolder& folder,
                   const std::string& link_path) {
  struct stat folder_info;
  if (fstat(folder.fd(), &folder_info) != 0) return false;
  if ((folder_info.st_mode & (S_IWGRP | S_IWOTH)) == 0) return true;
  if (link.st_uid == geteuid() || link.st_uid == 0 || link.st_uid == folder_info.st_uid)
    return true;
  NoteRefusal(link_path + " is a symbolic link of " + AccountName(link.st_uid) +
              " in a folder that others may write; it is not followed.");
  return false;
}

std::string AccountName(uid_t uid) {
  std::vector<char> buffer(16384);
  passwd entry;
  passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
    return std::string(found->pw_name) + " (uid " + std::to_string(uid) + ")";
  return "uid " + std::to_string(uid);
}

bool OthersMayWrite(const HeldFolder& folder) {
  struct stat info;
  return fstat(folder.fd(), &info) != 0 || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

}  // namespace platform::dos::internal
