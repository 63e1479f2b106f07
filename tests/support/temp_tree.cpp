/*
 * Gives a test a temporary directory that stands for drive C:, and offers file helpers for it and
 * for plain host paths. The TempTree methods turn a relative name into a host path with Host and
 * then use the free functions or std::filesystem. Constructing a tree also changes state shared by
 * the whole process, namely the drive map and the current directory, so two live trees would
 * compete for it. The destructor moves out of the tree and then deletes it.
 */
#include "support/temp_tree.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/dos/dos.h"

namespace fs = std::filesystem;

namespace testing_support {

TempTree::TempTree() {
  std::string pattern = (fs::temp_directory_path() / "mirecfg-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  platform::dos::ResetForTests();
  platform::dos::SetDriveMap({{'C', root_}});
  // An empty name means the root itself, so the test starts with its current directory at C:\.
  ChangeDir("");
}

TempTree::~TempTree() {
  std::error_code ignored;
  // A test that worked inside the tree leaves it first, so later commands have a current folder.
  fs::current_path(fs::temp_directory_path(), ignored);
  // Read-only folders made by a test must not stop the clean-up.
  for (auto it = fs::recursive_directory_iterator(root_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // The iterator enters a folder only when it is incremented, so the owner's rights are added
    // here before the walk tries to read what is inside.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(root_, ignored);
}

std::string TempTree::Host(std::string_view relative) const {
  // Returning early keeps a trailing slash off the root: "" gives root_, while "A/B" gives root_ +
  // "/A/B".
  if (relative.empty()) return root_;
  return root_ + "/" + std::string(relative);
}

void TempTree::MakeDir(std::string_view relative) const {
  fs::create_directories(Host(relative));
}

void TempTree::WriteFile(std::string_view relative, std::string_view bytes) const {
  WriteHostFile(Host(relative), bytes);
}

std::string TempTree::ReadFile(std::string_view relative) const {
  return ReadHostFile(Host(relative));
}

std::string ReadHostFile(const std::string& host_path) {
  std::ifstream in(host_path, std::ios::binary);
  std::ostringstream contents;
  // A file that cannot be opened and an empty one both end as "", so callers that must tell them
  // apart need a check such as Exists.
  contents << in.rdbuf();
  return contents.str();
}

void WriteHostFile(const std::string& host_path, std::string_view bytes) {
  const fs::path path = host_path;
  // An ofstream makes no directories, so without this step a file in a new folder could not be
  // opened.
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void WriteHostFiles(const std::string& root,
                    const std::vector<std::pair<std::string, std::string>>& files) {
  for (const auto& [relative, bytes] : files) WriteHostFile(root + "/" + relative, bytes);
}

std::map<std::string, std::string> TreeSnapshot(const std::string& root) {
  std::map<std::string, std::string> names;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(entry.path(), root).string();
    // Links are tested first because is_directory follows them: a link to a folder would otherwise
    // be recorded as "<dir>" and its target lost.
    if (entry.is_symlink())
      names[relative] = "-> " + fs::read_symlink(entry.path()).string();
    else if (entry.is_directory())
      names[relative] = "<dir>";
    else
      names[relative] = ReadHostFile(entry.path().string());
  }
  return names;
}

bool TempTree::Exists(std::string_view relative) const {
  return fs::exists(Host(relative));
}

std::vector<std::string> TempTree::Names(std::string_view relative) const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(Host(relative)))
    names.push_back(entry.path().filename().string());
  // The directory iterator promises no order, so sorting makes the result comparable. The order is
  // by byte, with "B" before "a".
  std::sort(names.begin(), names.end());
  return names;
}

void TempTree::ChangeDir(std::string_view relative) const {
  std::string dir = Host(relative);
  // The host's directory changes first, so a failure throws before the program's idea of the
  // current directory is touched.
  if (chdir(dir.c_str()) != 0) throw std::runtime_error("chdir failed: " + dir);
  platform::dos::SetCurrentHostDirectory(dir);
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  // Blank lines keep their own ending: {"a", ""} gives "a\r\n\r\n", and no lines at all give "".
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (std::string_view line : lines) {
    out.append(line);
    out.append("\r\n");
  }
  return out;
}

}  // namespace testing_support
