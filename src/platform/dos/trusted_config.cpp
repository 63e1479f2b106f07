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

// The owners of the folders from the root down to the last of the way (itself excluded) who are
// neither root, the runner nor `final_owner`: each of them could have put another folder on the
// way, so each steers the run as far as its own reach. Folders on the way need not be steady: a
// folder another account swapped in is that account's, and so are the directions found below
// it. False when a folder on the way cannot be looked at.
bool NoteOwnersOnTheWay(const std::vector<internal::FolderOnTheWay>& way, uid_t final_owner,
                        std::vector<uid_t>* owners) {
  return internal::VisitFoldersOnTheWay(way, false, [&](const struct stat& info) {
    if (!Trusted(info.st_uid, final_owner)) owners->push_back(info.st_uid);
    return true;
  });
}

}  // namespace

namespace internal {

int TrustConfiguration(const Resolved& target) {
  if (target.error != kOk || !target.exists || !S_ISREG(target.info.st_mode)) return kOk;
  struct stat folder;
  if (fstat(target.file_folder.fd(), &folder) != 0) return kAccessDenied;
  const struct stat& file = target.info;
  const bool owner_trusted = Trusted(file.st_uid, folder.st_uid);
  const bool others_write = (file.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  const bool several_names = file.st_nlink > 1 && (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  // The file's own folder must keep its names: there a name is most easily replaced.
  std::vector<uid_t> owners_on_the_way;
  if (!NoteOwnersOnTheWay(target.way_to_file, folder.st_uid, &owners_on_the_way) ||
      (target.parent != target.file_parent &&
       !NoteOwnersOnTheWay(target.way_to_parent, folder.st_uid, &owners_on_the_way)))
    return kAccessDenied;
  const std::string unsteady = Steady(folder) ? std::string() : target.file_parent;
  if (owner_trusted && !others_write && !several_names && unsteady.empty()) {
    AddSteeringAccount(file.st_uid);
    for (uid_t owner : owners_on_the_way) AddSteeringAccount(owner);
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
  if (!unsteady.empty()) add(why, "in a folder that others may write without the sticky bit");
  const mode_t kept_mode = (file.st_mode & 07777) & ~static_cast<mode_t>(S_IWGRP | S_IWOTH);
  if (!owner_trusted) {
    add(fix, "Make it " + LoginOf(folder.st_uid) + "'s with mode " + Octal(kept_mode) + " (chown " +
                 LoginOf(folder.st_uid) + " " + target.file + "; chmod " +
                 Octal(kept_mode).substr(1) + " " + target.file + ")");
  } else if (others_write) {
    add(fix, "Give it mode " + Octal(kept_mode) + " (chmod go-w " + target.file + ")");
  }
  if (several_names) add(fix, "give it one name only (remove its hard links)");
  if (!unsteady.empty()) add(fix, "give the folder the sticky bit (chmod +t " + unsteady + ")");
  if (!fix.empty()) fix[0] = UpperLetter(fix[0]);
  NoteRefusal(target.file + " belongs to " + AccountName(file.st_uid) + ", mode " +
              Octal(file.st_mode) + (why.empty() ? "" : ", " + why) +
              "; it is not trusted to direct this run. " + fix + ".");
  return kAccessDenied;
}

}  // namespace internal

}  // namespace platform::dos
