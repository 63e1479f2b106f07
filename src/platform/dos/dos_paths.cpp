// Resolution of DOS names: the drive and the current directory from the drive map, each
// component looked up without regard to letter case, the links on the way followed by the link
// rule, and a look at what is there.
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"
#include "platform/dos/failure_note.h"

namespace platform::dos {

namespace {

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

bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

namespace internal {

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
    std::optional<std::string> found = LookUpSpelling(folder, part, &out.error);
    if (out.error != kOk) return out;
    if (last) {
      host.push_back(found ? *found : UpperAscii(part));
      break;
    }
    if (!found || !IsDirectory(JoinHost(folder, {*found}, 1))) {
      out.error = kPathNotFound;
      NoteFailure(JoinHost(folder, {found ? *found : UpperAscii(part)}, 1),
                  found ? ENOTDIR : ENOENT, out.error);
      return out;
    }
    host.push_back(*found);
  }
  out.path = JoinHost(drive->host_root, host, host.size());
  out.parent = JoinHost(drive->host_root, host, host.empty() ? 0 : host.size() - 1);
  out.error = FollowLinks(drive->host_root, host, last, &out.file, &out.is_link, &out.link_owners);
  if (out.error != kOk) return out;
  out.file_parent = ParentOf(out.file);
  out.exists = lstat(out.file.c_str(), &out.info) == 0;
  // A name that could not be looked at is not missing.
  if (!out.exists && errno != ENOENT && errno != ENOTDIR)
    out.error = ErrorFromErrno(errno, false, out.file);
  return out;
}

}  // namespace internal

HostPath ToHostPath(std::string_view dos_name) {
  internal::Resolved resolved = internal::Resolve(dos_name, internal::Last::kNameOnly);
  return {resolved.error, resolved.error == kOk ? resolved.path : std::string()};
}

}  // namespace platform::dos
