// A configuration that may direct the run, judged as OpenSSH's StrictModes judges the files that
// let an account in: only one that no account but the runner, root or the folder's owner could
// have written, replaced or linked there is followed. Otherwise the run stops before it touches
// anything, and the note says what to change.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"

namespace platform::dos {

namespace {

bool Trusted(uid_t uid, uid_t folder_owner) {
  return uid == geteuid() || uid == 0 || uid == folder_owner;
}

// No one but the owner, root and (with the sticky bit) a file's owner may change its names.
bool Steady(const struct stat& folder) {
  return (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (folder.st_mode & S_ISVTX) != 0;
}

std::string Octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// The name chown takes for an account.
std::string LoginOf(uid_t uid) {
  std::vector<char> buffer(16384);
  passwd entry;
  passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
    return found->pw_name;
  return std::to_string(uid);
}

// The first folder from the root down to `folder` (itself included) that an account other than
// root, the runner or `final_owner` owns, or that others may change the names of; empty when
// there is none. *owned_badly tells which of the two it is.
std::string UnsteadyFolderOnTheWay(const std::string& folder, uid_t final_owner,
                                   bool* owned_badly) {
  std::string path = "/";
  const std::vector<std::string> parts = internal::SplitComponents(folder, "/");
  for (std::size_t i = 0;; ++i) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
      *owned_badly = false;
      return path;
    }
    *owned_badly = !Trusted(info.st_uid, final_owner);
    if (*owned_badly || !Steady(info)) return path;
    if (i == parts.size()) return {};
    path = internal::Child(path, parts[i]);
  }
}

}  // namespace

namespace internal {

int TrustConfiguration(const Resolved& target) {
  if (target.error != kOk || !target.exists || !S_ISREG(target.info.st_mode)) return kOk;
  struct stat folder;
  if (stat(target.file_parent.c_str(), &folder) != 0) return kAccessDenied;
  const struct stat& file = target.info;
  const bool owner_trusted = Trusted(file.st_uid, folder.st_uid);
  const bool others_write = (file.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  const bool several_names = file.st_nlink > 1 && (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  // The file's own folder first: the name there is the one most easily replaced.
  bool owned_badly = false;
  std::string unsteady =
      Steady(folder) ? UnsteadyFolderOnTheWay(target.file_parent, folder.st_uid, &owned_badly)
                     : target.file_parent;
  if (unsteady.empty() && target.parent != target.file_parent)
    unsteady = UnsteadyFolderOnTheWay(target.parent, folder.st_uid, &owned_badly);
  if (owner_trusted && !others_write && !several_names && unsteady.empty()) {
    AddSteeringAccount(file.st_uid);
    for (uid_t owner : target.link_owners) AddSteeringAccount(owner);
    return kOk;
  }
  std::string why;
  std::string fix;
  auto add = [](std::string& text, const std::string& piece) {
    text += text.empty() ? piece : ", " + piece;
  };
  if (!owner_trusted) add(why, "neither this account, root nor the folder's owner");
  if (others_write) add(why, "which others may write");
  if (several_names) add(why, "with " + std::to_string(file.st_nlink) + " names (hard links)");
  if (!unsteady.empty() && unsteady == target.file_parent && !owned_badly) {
    add(why, "in a folder that others may write without the sticky bit");
  } else if (!unsteady.empty()) {
    add(why, "below " + unsteady +
                 (owned_badly ? ", a folder of another account"
                              : ", a folder that others may write without the sticky bit"));
  }
  const mode_t kept_mode = (file.st_mode & 07777) & ~static_cast<mode_t>(S_IWGRP | S_IWOTH);
  if (!owner_trusted) {
    add(fix, "Make it " + LoginOf(folder.st_uid) + "'s with mode " + Octal(kept_mode) + " (chown " +
                 LoginOf(folder.st_uid) + " " + target.file + "; chmod " +
                 Octal(kept_mode).substr(1) + " " + target.file + ")");
  } else if (others_write) {
    add(fix, "Give it mode " + Octal(kept_mode) + " (chmod go-w " + target.file + ")");
  }
  if (several_names) add(fix, "give it one name only (remove its hard links)");
  if (!unsteady.empty() && owned_badly) {
    add(fix, "make " + unsteady + " root's" +
                 (folder.st_uid == 0 ? std::string() : " or " + LoginOf(folder.st_uid) + "'s"));
  } else if (!unsteady.empty()) {
    add(fix, "give the folder the sticky bit (chmod +t " + unsteady + ")");
  }
  if (!fix.empty()) fix[0] = UpperLetter(fix[0]);
  NoteRefusal(target.file + " belongs to " + AccountName(file.st_uid) + ", mode " +
              Octal(file.st_mode) + (why.empty() ? "" : ", " + why) +
              "; it is not trusted to direct this run. " + fix + ".");
  return kAccessDenied;
}

}  // namespace internal

}  // namespace platform::dos
