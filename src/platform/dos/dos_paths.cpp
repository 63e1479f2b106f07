// DOS names on the host: the drive map, the current directory, case-blind name resolution and
// the DOS form of host paths.
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"

namespace platform::dos {

namespace internal {

std::string NormaliseHostPath(std::string_view absolute) {
  std::vector<std::string> parts;
  for (std::string& part : SplitComponents(absolute, "/")) {
    if (part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(std::move(part));
  }
  if (parts.empty()) return "/";
  std::string out;
  for (const std::string& part : parts) {
    out.push_back('/');
    out.append(part);
  }
  return out;
}

std::string RealCurrentDirectory() {
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.data());
    if (errno != ERANGE) return "/";
    buffer.resize(buffer.size() * 2);
  }
}

std::vector<std::string> SplitComponents(std::string_view text, std::string_view separators) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of(separators, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) parts.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

namespace {
ReadFolderEntry read_folder_entry = readdir;
}  // namespace

int ListFolder(const std::string& folder, const std::function<bool(std::string_view)>& visit) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return errno;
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

}  // namespace internal

void SetReadFolderEntryForTests(ReadFolderEntry read_entry) {
  internal::read_folder_entry = read_entry != nullptr ? read_entry : readdir;
}

namespace {

using internal::NormaliseHostPath;
using internal::SplitComponents;
using internal::UpperAscii;

std::vector<DriveMapping> drives = {{'C', "/"}};
// The current directory as a normalised absolute host path; empty until first needed, then the
// process's real current directory.
std::string current_host_directory;
std::string own_full_path;

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char UpperLetter(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperLetter(a[i]) != UpperLetter(b[i])) return false;
  }
  return true;
}

const DriveMapping* FindDrive(char letter) {
  letter = UpperLetter(letter);
  for (const DriveMapping& drive : drives) {
    if (drive.letter == letter) return &drive;
  }
  return nullptr;
}

// The part of a normalised host path below a root, or nullopt when it lies outside it.
std::optional<std::string_view> BelowRoot(std::string_view path, std::string_view root) {
  if (root == "/") return path.substr(1);
  if (path == root) return std::string_view();
  if (path.size() > root.size() && path.substr(0, root.size()) == root && path[root.size()] == '/')
    return path.substr(root.size() + 1);
  return std::nullopt;
}

// The mapped drive with the longest root that holds the path, and the path below that root.
const DriveMapping* DriveOfHostPath(std::string_view normalised, std::string_view* below) {
  const DriveMapping* best = nullptr;
  for (const DriveMapping& drive : drives) {
    std::optional<std::string_view> rest = BelowRoot(normalised, drive.host_root);
    if (!rest) continue;
    if (best == nullptr || drive.host_root.size() > best->host_root.size()) {
      best = &drive;
      *below = *rest;
    }
  }
  return best;
}

const std::string& CurrentHostDirectory() {
  if (current_host_directory.empty())
    current_host_directory = NormaliseHostPath(internal::RealCurrentDirectory());
  return current_host_directory;
}

// The current drive and the host components of the current directory below its root. A current
// directory that the drive map does not cover counts as the root of the first drive.
const DriveMapping* CurrentLocation(std::vector<std::string>* components) {
  std::string_view below;
  const DriveMapping* drive = DriveOfHostPath(CurrentHostDirectory(), &below);
  if (drive == nullptr) return drives.empty() ? nullptr : &drives.front();
  if (components != nullptr) *components = SplitComponents(below, "/");
  return drive;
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

// How deep in bursts of lookups the program is, and the folders listed without fault in them.
int burst_depth = 0;
std::vector<std::string> folders_listed_in_burst;

bool ListedInBurst(const std::string& directory) {
  return burst_depth > 0 &&
         std::find(folders_listed_in_burst.begin(), folders_listed_in_burst.end(), directory) !=
             folders_listed_in_burst.end();
}

// The most letters of a name whose spellings are tried one by one (2 to that power of them).
constexpr int kMostLettersTried = 4;

// The spelling of `name` in the directory found by asking for each spelling by its exact name,
// upper case before lower at each letter from the left, which is the sorted order of the
// spellings: the first that is there is the first entry a listing would match. Nothing inside
// when it is there in none; nothing at all when the name has too many letters to try them all, or
// a spelling could not be looked at (a listing then tells).
std::optional<std::optional<std::string>> TrySpellings(const std::string& directory,
                                                       const std::string& name) {
  std::vector<std::size_t> letters;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (IsLetter(name[i])) letters.push_back(i);
  }
  if (letters.size() > kMostLettersTried) return std::nullopt;
  std::string path = directory;
  if (path.back() != '/') path.push_back('/');
  const std::size_t start = path.size();
  path.append(name);
  const unsigned spellings = 1u << letters.size();
  for (unsigned lower = 0; lower < spellings; ++lower) {
    // Bit k, counted from the highest, makes the k-th letter from the left lower case.
    for (std::size_t k = 0; k < letters.size(); ++k) {
      const char c = UpperLetter(name[letters[k]]);
      const bool make_lower = (lower >> (letters.size() - 1 - k) & 1u) != 0;
      path[start + letters[k]] = make_lower ? static_cast<char>(c - 'A' + 'a') : c;
    }
    struct stat info;
    if (lstat(path.c_str(), &info) == 0) return std::optional<std::string>(path.substr(start));
    if (errno != ENOENT) return std::nullopt;
  }
  return std::optional<std::string>();
}

// The spelling of `name` in the host directory: the exact name when it is there, else the first
// entry in sorted order that differs only in letter case. A directory that is there but cannot
// be opened or read to the end of its listing sets *error: the name is then not known to be
// missing.
std::optional<std::string> LookUp(const std::string& directory, const std::string& name,
                                  int* error) {
  std::string exact = directory;
  if (exact.back() != '/') exact.push_back('/');
  exact.append(name);
  struct stat info;
  if (lstat(exact.c_str(), &info) == 0) return name;
  if (ListedInBurst(directory)) {
    if (std::optional<std::optional<std::string>> found = TrySpellings(directory, name))
      return *found;
  }
  std::optional<std::string> best;
  const int listed = internal::ListFolder(directory, [&](std::string_view entry_name) {
    if (EqualIgnoringCase(entry_name, name) && (!best || entry_name < *best))
      best = std::string(entry_name);
    return true;
  });
  if (listed == 0) {
    if (burst_depth > 0 && !ListedInBurst(directory)) folders_listed_in_burst.push_back(directory);
    return best;
  }
  if (listed != ENOENT && listed != ENOTDIR) *error = internal::ErrorFromErrno(listed, false);
  return std::nullopt;
}

bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The kernel gives up on a path after this many links; so does the program.
constexpr int kMostLinks = 40;

std::string refusal_note;

std::string OwnerName(uid_t uid) {
  std::vector<char> buffer(16384);
  passwd entry;
  passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
    return std::string(found->pw_name) + " (uid " + std::to_string(uid) + ")";
  return "uid " + std::to_string(uid);
}

// True when a link found in `folder` may be followed: in a folder only its owner may write,
// always; in one that others may write, when the link is the runner's, root's or the folder's
// owner's. Otherwise it may have been planted by someone else there.
bool MayFollow(const struct stat& link, const std::string& folder, const std::string& link_path) {
  struct stat folder_info;
  if (stat(folder.c_str(), &folder_info) != 0) return false;
  if ((folder_info.st_mode & (S_IWGRP | S_IWOTH)) == 0) return true;
  if (link.st_uid == geteuid() || link.st_uid == 0 || link.st_uid == folder_info.st_uid)
    return true;
  internal::NoteRefusal(link_path + " is a symbolic link of " + OwnerName(link.st_uid) +
                        " in a folder that others may write; it is not followed.");
  return false;
}

}  // namespace

namespace internal {

std::string ParentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string Child(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

bool OthersMayWrite(const std::string& folder) {
  struct stat info;
  return stat(folder.c_str(), &info) != 0 || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

int FollowLinks(const std::string& trusted_root, const std::vector<std::string>& components,
                Last last, std::string* path, bool* link_at_end) {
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
      if (errno != ENOENT && errno != ENOTDIR) return ErrorFromErrno(errno, false);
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
    std::vector<char> target(static_cast<std::size_t>(info.st_size) + PATH_MAX);
    const ssize_t length = readlink(next.c_str(), target.data(), target.size());
    if (length < 0 || static_cast<std::size_t>(length) >= target.size())
      return ErrorFromErrno(length < 0 ? errno : ENAMETOOLONG, false);
    const std::string_view text(target.data(), static_cast<std::size_t>(length));
    std::vector<std::string> parts = SplitComponents(text, "/");
    left.insert(left.begin(), parts.begin(), parts.end());
    if (!text.empty() && text.front() == '/') current = "/";
  }
  *path = current;
  return kOk;
}

}  // namespace internal

const std::string& RefusalNote() {
  return refusal_note;
}

void ClearRefusalNote() {
  refusal_note.clear();
}

void internal::NoteRefusal(std::string note) {
  refusal_note = std::move(note);
}

namespace internal {

Resolved Resolve(std::string_view dos_name, Last last) {
  Resolved out;
  if (dos_name.empty() || dos_name.size() > kMaxNameLength ||
      dos_name.find('\0') != std::string_view::npos) {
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
    out.error = kPathNotFound;
    return out;
  }
  std::vector<std::string> host;
  if ((rest.empty() || !IsSeparator(rest.front())) && drive == current_drive) host = current;
  // A name that ends in a separator names a directory: every component must be there.
  const bool names_directory = rest.empty() || IsSeparator(rest.back());
  std::vector<std::string> parts = SplitComponents(rest, "\\/");
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (part == ".") continue;
    if (part == "..") {
      if (!host.empty()) host.pop_back();
      continue;
    }
    const bool last = i + 1 == parts.size() && !names_directory;
    const std::string folder = JoinHost(drive->host_root, host, host.size());
    std::optional<std::string> found = LookUp(folder, part, &out.error);
    if (out.error != kOk) return out;
    if (last) {
      host.push_back(found ? *found : UpperAscii(part));
      break;
    }
    if (!found || !IsDirectory(JoinHost(folder, {*found}, 1))) {
      out.error = kPathNotFound;
      return out;
    }
    host.push_back(*found);
  }
  out.path = JoinHost(drive->host_root, host, host.size());
  out.parent = JoinHost(drive->host_root, host, host.empty() ? 0 : host.size() - 1);
  out.error = FollowLinks(drive->host_root, host, last, &out.file, &out.is_link);
  if (out.error != kOk) return out;
  out.file_parent = ParentOf(out.file);
  out.exists = lstat(out.file.c_str(), &out.info) == 0;
  // A name that could not be looked at is not missing.
  if (!out.exists && errno != ENOENT && errno != ENOTDIR) out.error = ErrorFromErrno(errno, false);
  return out;
}

}  // namespace internal

std::optional<std::string> ParseDriveMap(std::string_view map_text,
                                         std::vector<DriveMapping>& out) {
  const std::string example =
      " (write it as L=/absolute/dir, entries separated by \";\", "
      "such as C=/srv/bbs;D=/mnt/games)";
  if (map_text.empty()) return "MIRECFG_DRIVES is empty: name at least one drive" + example;
  std::vector<DriveMapping> parsed;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = map_text.find(';', start);
    std::string entry(map_text.substr(start, end == std::string_view::npos ? end : end - start));
    const std::string shown = "MIRECFG_DRIVES entry \"" + entry + "\"";
    if (entry.empty()) return shown + " is empty" + example;
    if (entry.size() < 2 || !IsLetter(entry[0]) || entry[1] != '=')
      return shown + " does not start with a drive letter A to Z and \"=\"" + example;
    const char letter = UpperLetter(entry[0]);
    std::string directory = entry.substr(2);
    if (directory.empty() || directory.front() != '/')
      return shown + " does not name an absolute host directory" + example;
    for (const DriveMapping& drive : parsed) {
      if (drive.letter == letter)
        return shown + " maps drive " + std::string(1, letter) + ": a second time";
    }
    struct stat info;
    if (stat(directory.c_str(), &info) != 0)
      return shown + ": the directory " + directory + " does not exist";
    if (!S_ISDIR(info.st_mode)) return shown + ": " + directory + " is not a directory";
    parsed.push_back({letter, NormaliseHostPath(directory)});
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  out = std::move(parsed);
  return std::nullopt;
}

void SetDriveMap(std::vector<DriveMapping> map) {
  for (DriveMapping& drive : map) {
    drive.letter = UpperLetter(drive.letter);
    drive.host_root = NormaliseHostPath(drive.host_root);
  }
  drives = std::move(map);
}

const std::vector<DriveMapping>& DriveMap() {
  return drives;
}

std::optional<std::string> SetCurrentHostDirectory(std::string host_directory) {
  if (host_directory.empty() || host_directory.front() != '/')
    host_directory = internal::RealCurrentDirectory() + "/" + host_directory;
  std::string normalised = NormaliseHostPath(host_directory);
  std::string_view below;
  if (DriveOfHostPath(normalised, &below) == nullptr)
    return "The current directory " + normalised + " lies on no drive of MIRECFG_DRIVES";
  current_host_directory = std::move(normalised);
  return std::nullopt;
}

char CurrentDrive() {
  const DriveMapping* drive = CurrentLocation(nullptr);
  return drive == nullptr ? 'C' : drive->letter;
}

std::string CurrentDosDirectory() {
  std::vector<std::string> components;
  const DriveMapping* drive = CurrentLocation(&components);
  std::string out(1, drive == nullptr ? 'C' : drive->letter);
  out.append(":\\");
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0) out.push_back('\\');
    out.append(UpperAscii(components[i]));
  }
  return out;
}

HostPath ToHostPath(std::string_view dos_name) {
  internal::Resolved resolved = internal::Resolve(dos_name, internal::Last::kNameOnly);
  return {resolved.error, resolved.error == kOk ? resolved.path : std::string()};
}

std::optional<std::string> ToDosPath(std::string_view host_path) {
  if (host_path.empty() || host_path.front() != '/') return std::nullopt;
  const std::string normalised = NormaliseHostPath(host_path);
  std::string_view below;
  const DriveMapping* drive = DriveOfHostPath(normalised, &below);
  if (drive == nullptr) return std::nullopt;
  std::string out(1, drive->letter);
  out.append(":\\");
  for (char c : UpperAscii(below)) out.push_back(c == '/' ? '\\' : c);
  return out;
}

std::string OwnFullPath() {
  return own_full_path;
}

void SetOwnFullPath(std::string dos_path) {
  own_full_path = std::move(dos_path);
}

LookupBurst::LookupBurst() {
  ++burst_depth;
}

LookupBurst::~LookupBurst() {
  if (--burst_depth == 0) folders_listed_in_burst.clear();
}

void ResetForTests() {
  drives = {{'C', "/"}};
  current_host_directory = NormaliseHostPath(internal::RealCurrentDirectory());
  own_full_path.clear();
}

}  // namespace platform::dos
