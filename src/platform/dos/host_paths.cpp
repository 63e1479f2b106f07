// Host paths as text: normalised absolute paths, a path's folder and last name, a name in a
// folder, components, ASCII upper case and the process's real current directory.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "platform/dos/dos_internal.h"

namespace platform::dos::internal {

// Purely textual: symbolic links are not followed, and a ".." at the top is dropped.
// "/srv/./bbs//../games/" becomes "/srv/games". The result has no slash at the end except for "/"
// itself, which BelowRoot relies on.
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

std::string ParentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // A slash at position 0 means the parent is the root, where the cut would otherwise leave an
  // empty string.
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string Child(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string LastComponent(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string RealCurrentDirectory() {
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.data());
    // ERANGE means only that the buffer was too small, so it is doubled and tried again; any other
    // failure, such as a removed directory, falls back to the root.
    if (errno != ERANGE) return "/";
    buffer.resize(buffer.size() * 2);
  }
}

// Each character of `separators` splits on its own, and empty pieces are dropped: "/a//b/" gives
// "a" and "b". An empty text gives no parts.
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
    // Only a to z change, whatever the locale, so bytes of multi-byte characters pass through and
    // the length stays the same.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace platform::dos::internal
