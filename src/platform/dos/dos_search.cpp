// The program's own path, PATH as DOS sees it, the DOS file search, full-path expansion and the
// split of a path into its parts.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"

namespace platform::dos {

namespace {

bool IsRegularFile(const std::string& host_path) {
  struct stat info;
  return stat(host_path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// An absolute host path: relative ones are taken against `base`.
std::string Absolute(std::string_view path, const std::string& base) {
  if (!path.empty() && path.front() == '/') return internal::NormaliseHostPath(path);
  return internal::NormaliseHostPath(base + "/" + std::string(path));
}

// True when the DOS name is a regular file (a directory or a missing name never is), looked at
// in the folder that holds it.
bool IsFoundFile(std::string_view dos_name) {
  const internal::Resolved target = internal::Resolve(dos_name, internal::Last::kNameOnly);
  struct stat info;
  return target.error == kOk &&
         fstatat(target.parent_folder.fd(), target.name.c_str(), &info, 0) == 0 &&
         S_ISREG(info.st_mode);
}

}  // namespace

std::optional<std::string> HostPathOfProgram(const char* argv0) {
  if (argv0 == nullptr || *argv0 == '\0') return std::nullopt;
  const std::string name(argv0);
  const std::string cwd = internal::RealCurrentDirectory();
  if (name.find('/') != std::string::npos) return Absolute(name, cwd);
  // Like a shell: the first PATH entry that holds an executable file of that name; an empty
  // entry stands for the current directory.
  const char* path = std::getenv("PATH");
  const std::string entries = path != nullptr ? path : "/bin:/usr/bin";
  std::size_t start = 0;
  for (;;) {
    std::size_t end = entries.find(':', start);
    std::string entry = entries.substr(start, end == std::string::npos ? end : end - start);
    std::string candidate = Absolute(entry.empty() ? name : entry + "/" + name, cwd);
    if (IsRegularFile(candidate) && access(candidate.c_str(), X_OK) == 0) return candidate;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return std::nullopt;
}

std::string DosPathVariable() {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return "";
  // Relative entries are taken against the current directory, as the host's shell would.
  HostPath current = ToHostPath(".");
  std::string out;
  bool first = true;
  for (const std::string& entry : internal::SplitComponents(path, ":")) {
    std::optional<std::string> dos = ToDosPath(Absolute(entry, current.path));
    if (!dos) continue;
    if (!first) out.push_back(';');
    out.append(*dos);
    first = false;
  }
  return out;
}

std::string FileSearch(std::string_view name, std::string_view directory_list) {
  if (name.empty()) return "";
  if (IsFoundFile(name)) return std::string(name);
  std::size_t start = 0;
  for (;;) {
    std::size_t end = directory_list.find(';', start);
    std::string_view entry =
        directory_list.substr(start, end == std::string_view::npos ? end : end - start);
    std::string candidate(entry);
    if (candidate.empty() || (candidate.back() != ':' && candidate.back() != '\\'))
      candidate.push_back('\\');
    candidate.append(name);
    if (IsFoundFile(candidate)) return candidate;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return "";
}

std::string FullPath(std::string_view name) {
  std::string upper = internal::UpperAscii(name);
  for (char& c : upper) {
    if (c == '/') c = '\\';
  }
  std::string_view rest = upper;
  char drive = CurrentDrive();
  if (rest.size() >= 2 && rest[1] == ':' && rest[0] >= 'A' && rest[0] <= 'Z') {
    drive = rest[0];
    rest.remove_prefix(2);
  }
  std::vector<std::string> parts;
  if (rest.empty() || rest.front() != '\\') {
    // Relative: below the drive's current directory (the root for any other drive).
    if (drive == CurrentDrive())
      parts = internal::SplitComponents(std::string_view(CurrentDosDirectory()).substr(3), "\\");
  }
  for (std::string& part : internal::SplitComponents(rest, "\\")) {
    if (part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(std::move(part));
  }
  std::string out(1, drive);
  out.append(":\\");
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.push_back('\\');
    out.append(parts[i]);
  }
  // A name that ends in a backslash keeps it.
  if (!parts.empty() && !rest.empty() && rest.back() == '\\') out.push_back('\\');
  return out;
}

PathParts SplitPath(std::string_view path) {
  PathParts parts;
  std::size_t cut = path.find_last_of("\\:");
  std::size_t name_start = cut == std::string_view::npos ? 0 : cut + 1;
  parts.directory = std::string(path.substr(0, name_start));
  std::string_view rest = path.substr(name_start);
  std::size_t dot = rest.rfind('.');
  if (dot == std::string_view::npos) dot = rest.size();
  parts.name = std::string(rest.substr(0, dot));
  parts.extension = std::string(rest.substr(dot));
  return parts;
}

}  // namespace platform::dos
