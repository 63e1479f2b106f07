// The accounts that direct a run besides the runner and root, and what they could do
// themselves: a run by root or the sysop goes no further on their directions than they could
// go. Judged from owners, groups and modes as the kernel would without ACLs: a refusal where an
// ACL would have allowed is the safe side.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"

namespace platform::dos {

namespace {

std::vector<uid_t> steering;
// Device and inode of the files this run put in place, each held open (O_PATH) so that its inode
// is not freed and numbered anew for another file while the run lasts.
std::vector<std::pair<dev_t, ino_t>> made_here;
std::vector<internal::HeldFolder> made_here_held;

bool MadeHere(const struct stat& info) {
  return std::find(made_here.begin(), made_here.end(), std::make_pair(info.st_dev, info.st_ino)) !=
         made_here.end();
}

struct Account {
  uid_t uid = 0;
  std::vector<gid_t> groups;  // its primary group and every group it is a member of
};

const Account& AccountOf(uid_t uid) {
  static std::map<uid_t, Account> known;
  auto found = known.find(uid);
  if (found != known.end()) return found->second;
  Account account;
  account.uid = uid;
  std::vector<char> buffer(16384);
  passwd entry;
  passwd* pw = nullptr;
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &pw) == 0 && pw != nullptr) {
    int count = 32;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    while (getgrouplist(pw->pw_name, pw->pw_gid, groups.data(), &count) < 0) {
      groups.resize(static_cast<std::size_t>(count) + 32);
      count = static_cast<int>(groups.size());
    }
    groups.resize(static_cast<std::size_t>(count));
    account.groups = std::move(groups);
  }
  return known.emplace(uid, std::move(account)).first->second;
}

// Whether the account has all of `bits` (4 read, 2 write, 1 search) on the file or folder.
bool Allows(const Account& account, const struct stat& info, mode_t bits) {
  int shift = 0;
  if (info.st_uid == account.uid) {
    shift = 6;
  } else if (std::find(account.groups.begin(), account.groups.end(), info.st_gid) !=
             account.groups.end()) {
    shift = 3;
  }
  return ((info.st_mode >> shift) & bits) == bits;
}

// Whether the account may search every folder on the way, from the root down to the last.
bool ReachesFolder(const Account& account, const std::vector<internal::FolderOnTheWay>& way) {
  return internal::VisitFoldersOnTheWay(
      way, true, [&](const struct stat& info) { return Allows(account, info, 1); });
}

// Whether the account may make or remove names in the folder; with the sticky bit, remove or
// replace `name` only as the owner of the name or of the folder.
bool ChangesNames(const Account& account, const internal::HeldFolder& folder,
                  const std::string& name, bool existing) {
  struct stat info;
  if (fstat(folder.fd(), &info) != 0 || !Allows(account, info, 3)) return false;
  if (!existing || (info.st_mode & S_ISVTX) == 0 || info.st_uid == account.uid) return true;
  struct stat entry;
  return fstatat(folder.fd(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
         entry.st_uid == account.uid;
}

bool Reaches(const Account& account, const internal::Resolved& target, internal::Reach reach) {
  using internal::Reach;
  if (!ReachesFolder(account, target.way_to_parent) || !ReachesFolder(account, target.way_to_file))
    return false;
  const bool own = !target.exists || MadeHere(target.info);
  switch (reach) {
    case Reach::kRead:
      return own || Allows(account, target.info, 4);
    case Reach::kWrite:
      return own || Allows(account, target.info, 2);
    case Reach::kReplace:
      return (own || Allows(account, target.info, 2)) &&
             (MadeHere(target.info) ||
              ChangesNames(account, target.file_folder, target.file_name, target.exists));
    case Reach::kMakeName:
      return ChangesNames(account, target.parent_folder, target.name, false);
    case Reach::kRemoveName:
      return ChangesNames(account, target.parent_folder, target.name, target.exists);
  }
  return false;
}

const char* Done(internal::Reach reach) {
  switch (reach) {
    case internal::Reach::kRead:
      return "read";
    case internal::Reach::kWrite:
      return "written";
    case internal::Reach::kReplace:
      return "replaced";
    case internal::Reach::kMakeName:
      return "made";
    case internal::Reach::kRemoveName:
      return "removed";
  }
  return "used";
}

}  // namespace

void AddSteeringAccount(uid_t uid) {
  if (uid == geteuid() || uid == 0) return;
  if (std::find(steering.begin(), steering.end(), uid) == steering.end()) steering.push_back(uid);
}

const std::vector<uid_t>& SteeringAccounts() {
  return steering;
}

namespace internal {

void ForgetSteeringAccounts() {
  steering.clear();
  made_here.clear();
  made_here_held.clear();
}

void NoteMadeByThisRun(const HeldFolder& folder, const std::string& name, const struct stat& made) {
  HeldFolder held =
      HeldFolder::Adopt(openat(folder.fd(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat now;
  // Only the file still under its name: one put there since is not this run's.
  if (!held || fstat(held.fd(), &now) != 0 || now.st_dev != made.st_dev ||
      now.st_ino != made.st_ino)
    return;
  made_here_held.push_back(std::move(held));
  made_here.emplace_back(made.st_dev, made.st_ino);
}

int CheckReach(const Resolved& target, Reach reach) {
  if (target.error != kOk) return target.error;
  std::vector<uid_t> accounts = steering;
  for (uid_t owner : target.link_owners) {
    if (std::find(accounts.begin(), accounts.end(), owner) == accounts.end())
      accounts.push_back(owner);
  }
  for (uid_t uid : accounts) {
    if (Reaches(AccountOf(uid), target, reach)) continue;
    const std::string& name =
        reach == Reach::kMakeName || reach == Reach::kRemoveName ? target.path : target.file;
    NoteRefusal(name + " lies beyond the reach of " + AccountName(uid) +
                ", whose configuration or link directs this run; it is not " + Done(reach) +
                " on that account's behalf.");
    return kAccessDenied;
  }
  return kOk;
}

}  // namespace internal

}  // namespace platform::dos
