// The drive map and where the program stands on it: the drives, the current drive and
// directory, the program's own full path, and the DOS form of host paths.
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"

namespace platform::dos {

namespace {

using internal::IsLetter;
using internal::NormaliseHostPath;
using internal::SplitComponents;
using internal::UpperAscii;
using internal::UpperLetter;

// Pointers handed out by FindDrive and CurrentLocation point into this vector, so they must not be
// kept across SetDriveMap or ResetForTests, which replace its contents.
std::vector<DriveMapping> drives = {{'C', "/"}};
// The current directory as a normalised absolute host path; empty until first needed, then the
// process's real current directory.
std::string current_host_directory;
std::string own_full_path;

// The part of a normalised host path below a root, or nullopt when it lies outside it.
std::optional<std::string_view> BelowRoot(std::string_view path, std::string_view root) {
  // The root "/" already ends in the separator, so only that one character is dropped; the general
  // test below would look for a second slash and reject every path but "/" itself.
  if (root == "/") return path.substr(1);
  if (path == root) return std::string_view();
  // The slash after the root is required so that a root matches whole components only: with root
  // "/srv/bbs", "/srv/bbs/files" gives "files", while "/srv/bbs2" lies outside.
  if (path.size() > root.size() && path.substr(0, root.size()) == root && path[root.size()] == '/')
    return path.substr(root.size() + 1);
  return std::nullopt;
}

// The mapped drive with the longest root that holds the path, and the path below that root.
const DriveMapping* DriveOfHostPath(std::string_view normalised, std::string_view* below) {
  // Roots may nest, so every drive is tried: with C on "/srv" and D on "/srv/games",
  // "/srv/games/doom" gives D and "doom". When two roots are equal, the drive listed first wins.
  // `below` is a view into the caller's string, which must outlive it, and it is left untouched
  // when no drive matches.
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
  // Read from the system once and then kept, so a later chdir of the process does not move the DOS
  // current directory.
  if (current_host_directory.empty())
    current_host_directory = NormaliseHostPath(internal::RealCurrentDirectory());
  return current_host_directory;
}

}  // namespace

namespace internal {

// Stored letters are upper case, so folding the argument makes the lookup blind to case.
const DriveMapping* FindDrive(char letter) {
  letter = UpperLetter(letter);
  for (const DriveMapping& drive : drives) {
    if (drive.letter == letter) return &drive;
  }
  return nullptr;
}

const DriveMapping* CurrentLocation(std::vector<std::string>* components) {
  std::string_view below;
  const DriveMapping* drive = DriveOfHostPath(CurrentHostDirectory(), &below);
  // When the current directory lies on no drive, the first drive stands in and `components` is
  // left as it came, so a caller that passes an empty vector gets that drive's root.
  if (drive == nullptr) return drives.empty() ? nullptr : &drives.front();
  if (components != nullptr) *components = SplitComponents(below, "/");
  return drive;
}

}  // namespace internal

// Returns the error text, or nullopt on success. `out` is assigned only after every entry has
// passed, so a bad map leaves the caller's old one intact.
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
    // Two semicolons in a row or one at the end of the text give an empty entry, which is refused
    // rather than skipped.
    if (entry.empty()) return shown + " is empty" + example;
    if (entry.size() < 2 || !IsLetter(entry[0]) || entry[1] != '=')
      return shown + " does not start with a drive letter A to Z and \"=\"" + example;
    const char letter = UpperLetter(entry[0]);
    std::string directory = entry.substr(2);
    if (directory.empty() || directory.front() != '/')
      return shown + " does not name an absolute host directory" + example;
    // Letters are compared after folding, so "c=/a;C=/b" counts as a duplicate.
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

// Letters and roots are brought into the form that FindDrive and BelowRoot compare against; the
// directories are not checked for existence here, as ParseDriveMap does.
void SetDriveMap(std::vector<DriveMapping> map) {
  for (DriveMapping& drive : map) {
    drive.letter = UpperLetter(drive.letter);
    drive.host_root = NormaliseHostPath(drive.host_root);
  }
  drives = std::move(map);
  internal::ForgetHeldRoots();
}

const std::vector<DriveMapping>& DriveMap() {
  return drives;
}

std::optional<std::string> SetCurrentHostDirectory(std::string host_directory) {
  // A relative directory is taken against the process's real directory, not against the one stored
  // by an earlier call.
  if (host_directory.empty() || host_directory.front() != '/')
    host_directory = internal::RealCurrentDirectory() + "/" + host_directory;
  std::string normalised = NormaliseHostPath(host_directory);
  std::string_view below;
  // Checked before the assignment, so a refused directory leaves the current one as it was. The
  // process itself is not moved.
  if (DriveOfHostPath(normalised, &below) == nullptr)
    return "The current directory " + normalised + " lies on no drive of MIRECFG_DRIVES";
  current_host_directory = std::move(normalised);
  return std::nullopt;
}

char CurrentDrive() {
  const DriveMapping* drive = internal::CurrentLocation(nullptr);
  return drive == nullptr ? 'C' : drive->letter;
}

// The result starts with three characters such as "C:\", which FullPath cuts off, and has no
// backslash at the end except at the root.
std::string CurrentDosDirectory() {
  std::vector<std::string> components;
  const DriveMapping* drive = internal::CurrentLocation(&components);
  std::string out(1, drive == nullptr ? 'C' : drive->letter);
  out.append(":\\");
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0) out.push_back('\\');
    out.append(UpperAscii(components[i]));
  }
  return out;
}

// Works on the text alone, so the path need not exist. With C on "/srv/bbs",
// "/srv/bbs/Files/a.txt" becomes "C:\FILES\A.TXT", and the root itself becomes "C:\".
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

void ResetForTests() {
  drives = {{'C', "/"}};
  internal::ForgetHeldRoots();
  current_host_directory = NormaliseHostPath(internal::RealCurrentDirectory());
  own_full_path.clear();
  internal::ForgetSteeringAccounts();
}

}  // namespace platform::dos
