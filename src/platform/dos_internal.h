// Helpers shared by the DOS layer's own files: name resolution details, host error mapping and
// the checks that stand in for DOS's read-only attribute.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::dos::internal {

// A DOS name resolved to a host path, with what the caller needs to decide about the target.
struct Resolved {
  int error = 0;
  std::string path;    // the host path of the name
  std::string parent;  // the host directory that holds it
  bool exists = false;
  struct stat info {};  // valid when exists
};

// Resolves a DOS name (see ToHostPath) and looks at what is there.
Resolved Resolve(std::string_view dos_name);

// The DOS error number for a failed host call; `writing` turns unknown write failures into
// disk write errors instead of access denied.
int ErrorFromErrno(int host_errno, bool writing);

// True when a file or folder has a write bit, or a read bit, in its mode at all. DOS knows only
// a read-only attribute; a mode without any write bit stands for it, also for root.
inline bool HasWriteBit(mode_t mode) {
  return (mode & 0222) != 0;
}
inline bool HasReadBit(mode_t mode) {
  return (mode & 0444) != 0;
}

// kOk when new entries may be made in (or removed from) the folder, else kAccessDenied or
// kPathNotFound.
int CheckFolderWritable(const std::string& folder);

// Calls `visit` with the name of each entry of the host folder but "." and "..", until it returns
// false. Returns 0 when the folder was opened and listed to its end (or the visit stopped it),
// else the host's errno: a listing that fails part-way is an error, never its end.
int ListFolder(const std::string& folder, const std::function<bool(std::string_view)>& visit);

// Tells the open observer about an open.
void NotifyOpen(std::string_view dos_name, const std::string& host_path);

// An absolute host path with ".", ".." and repeated "/" removed; "/" for the root.
std::string NormaliseHostPath(std::string_view absolute);
// The process's real current directory ("/" when it cannot be read).
std::string RealCurrentDirectory();
// Splits on any of the separators, dropping empty pieces.
std::vector<std::string> SplitComponents(std::string_view text, std::string_view separators);
// ASCII upper case, as DOS stores names.
std::string UpperAscii(std::string_view text);

}  // namespace platform::dos::internal
