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
// A symbolic link on the way is followed only where the link rule allows it (see FollowLinks);
// one that is not ends the resolution with kAccessDenied.
struct Resolved {
  int error = 0;
  std::string path;    // the host path of the name, as it stands in its folder
  std::string parent;  // the host directory that holds it
  // The file the name stands for: the name itself, or the file its link names (no link in it).
  // A file written anew replaces this one, with its work file beside it.
  std::string file;
  std::string file_parent;
  bool is_link = false;  // the name itself is a symbolic link
  bool exists = false;   // `file` is there
  struct stat info {};   // of `file`, valid when exists
};

// How the last component of a name is taken: the file it stands for, or the name alone (a lock
// file, which is created and removed as a name and never followed).
enum class Last { kFollow, kNameOnly };

// Resolves a DOS name (see ToHostPath) and looks at what is there.
Resolved Resolve(std::string_view dos_name, Last last = Last::kFollow);

// Follows the symbolic links in a host path below `trusted_root`, a folder given by the person
// running the program. In a folder that accounts other than its owner may write, a link is
// followed only when it belongs to the runner, to root or to the folder's owner (the rule the
// kernel keeps in sticky folders); any other gives kAccessDenied, with the reason kept for
// RefusalNote. With Last::kNameOnly a link at the end stays as it is. Sets *path to the path
// with every link followed, and *link_at_end when the last component was a link.
int FollowLinks(const std::string& trusted_root, const std::vector<std::string>& components,
                Last last, std::string* path, bool* link_at_end);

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

// True when accounts other than the folder's owner may make and remove names in it (a group or
// others write bit), or when it cannot be looked at.
bool OthersMayWrite(const std::string& folder);

// Keeps the reason for a refusal, for RefusalNote.
void NoteRefusal(std::string note);

// Tells the open observer about an open.
void NotifyOpen(std::string_view dos_name, const std::string& host_path);

// An absolute host path with ".", ".." and repeated "/" removed; "/" for the root.
std::string NormaliseHostPath(std::string_view absolute);
// The folder that holds an absolute host path ("/" for a name at the root), and a name in a
// host folder.
std::string ParentOf(const std::string& path);
std::string Child(const std::string& folder, const std::string& name);
// The process's real current directory ("/" when it cannot be read).
std::string RealCurrentDirectory();
// Splits on any of the separators, dropping empty pieces.
std::vector<std::string> SplitComponents(std::string_view text, std::string_view separators);
// ASCII upper case, as DOS stores names.
std::string UpperAscii(std::string_view text);

}  // namespace platform::dos::internal
