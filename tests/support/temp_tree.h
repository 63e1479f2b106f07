// A fresh temporary directory tree for one test, with drive C: mapped onto it and the current
// directory at its root.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testing_support {

class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  // The host path of the tree's root, drive C:\.
  const std::string& root() const { return root_; }
  // The host path of a path relative to the root ("DOORS/LORD/3RDPARTY.DAT").
  std::string Host(std::string_view relative) const;

  void MakeDir(std::string_view relative) const;
  // Writes the bytes exactly, making the directories on the way.
  void WriteFile(std::string_view relative, std::string_view bytes) const;
  std::string ReadFile(std::string_view relative) const;
  bool Exists(std::string_view relative) const;
  // The names in a folder of the tree, sorted.
  std::vector<std::string> Names(std::string_view relative) const;
  // Makes the host's and the program's current directory this one.
  void ChangeDir(std::string_view relative) const;

 private:
  std::string root_;
};

// The whole contents of a file at a host path ("" when it cannot be read).
std::string ReadHostFile(const std::string& host_path);
// Writes the bytes to a host path exactly, making the directories on the way.
void WriteHostFile(const std::string& host_path, std::string_view bytes);
// Writes each file (a name relative to the host directory `root`, and its bytes) the same way.
void WriteHostFiles(const std::string& root,
                    const std::vector<std::pair<std::string, std::string>>& files);
// Every name below a host directory with what it holds: a file's bytes, a link's target after
// "-> ", a directory as "<dir>".
std::map<std::string, std::string> TreeSnapshot(const std::string& root);

// Every line joined with CR LF, each line ended: Lines({"a", "b"}) is "a\r\nb\r\n".
std::string Lines(std::initializer_list<std::string_view> lines);
std::string Lines(const std::vector<std::string>& lines);
// The parts' lines one after another.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts);

}  // namespace testing_support
