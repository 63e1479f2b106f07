// Case-blind look-up of a name in a host folder: the exact name, else the first spelling in
// sorted order that differs only in letter case; the folder listing it rests on, and bursts of
// look-ups in one folder that spare the listing for short names.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"

namespace platform::dos {

namespace {

using internal::IsLetter;
using internal::UpperLetter;

ReadFolderEntry read_folder_entry = readdir;

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperLetter(a[i]) != UpperLetter(b[i])) return false;
  }
  return true;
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

}  // namespace

void SetReadFolderEntryForTests(ReadFolderEntry read_entry) {
  read_folder_entry = read_entry != nullptr ? read_entry : readdir;
}

LookupBurst::LookupBurst() {
  ++burst_depth;
}

LookupBurst::~LookupBurst() {
  if (--burst_depth == 0) folders_listed_in_burst.clear();
}

namespace internal {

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

std::optional<std::string> LookUpSpelling(const std::string& directory, const std::string& name,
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
  if (listed != ENOENT && listed != ENOTDIR)
    *error = internal::ErrorFromErrno(listed, false, directory);
  return std::nullopt;
}

std::optional<bool> HasOtherSpelling(const std::string& folder, const std::string& name) {
  bool found = false;
  const std::string upper = internal::UpperAscii(name);
  const int listed = internal::ListFolder(folder, [&](std::string_view entry_name) {
    found = entry_name != name && internal::UpperAscii(entry_name) == upper;
    return !found;
  });
  if (listed != 0) return std::nullopt;
  return found;
}

}  // namespace internal

}  // namespace platform::dos
