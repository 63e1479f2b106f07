// Helpers that the DOS room's own files share for names and paths, each under the file that
// holds it: the resolution of a DOS name, host paths as text, the drive map, case-blind look-up,
// the link rule and DOS errors. The helpers for opening, reading and writing files are in
// dos_files_internal.h.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"

namespace platform::dos::internal {

// ---- dos_paths.cpp: a DOS name resolved ----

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
  // The owners of the links followed on the way that are neither the runner nor root: what the
  // name stands for was chosen by them too, and must lie within their reach (see CheckReach).
  std::vector<uid_t> link_owners;
};

// How the last component of a name is taken: the file it stands for, or the name alone (a lock
// file, which is created and removed as a name and never followed).
enum class Last { kFollow, kNameOnly };

// Resolves a DOS name (see ToHostPath) and looks at what is there.
Resolved Resolve(std::string_view dos_name, Last last = Last::kFollow);

// ---- host_paths.cpp: host paths as text ----

// An absolute host path with ".", ".." and repeated "/" removed; "/" for the root.
std::string NormaliseHostPath(std::string_view absolute);
// The folder that holds an absolute host path ("/" for a name at the root), a name in a host
// folder, and the last name of a host path.
std::string ParentOf(const std::string& path);
std::string Child(const std::string& folder, const std::string& name);
std::string LastComponent(const std::string& path);
// The process's real current directory ("/" when it cannot be read).
std::string RealCurrentDirectory();
// Splits on any of the separators, dropping empty pieces.
std::vector<std::string> SplitComponents(std::string_view text, std::string_view separators);
// ASCII upper case, as DOS stores names.
std::string UpperAscii(std::string_view text);
// The same for one character, and whether it is an ASCII letter (a drive letter, a letter of a
// name whose case does not matter).
inline char UpperLetter(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
inline bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// ---- drive_map.cpp: the drive map and where the program stands ----

// The mapped drive of a letter in either case, or nullptr.
const DriveMapping* FindDrive(char letter);
// The current drive and the host components of the current directory below its root. A current
// directory that the drive map does not cover counts as the root of the first drive.
const DriveMapping* CurrentLocation(std::vector<std::string>* components);

// ---- name_lookup.cpp: case-blind look-up ----

// Calls `visit` with the name of each entry of the host folder but "." and "..", until it returns
// false. Returns 0 when the folder was opened and listed to its end (or the visit stopped it),
// else the host's errno: a listing that fails part-way is an error, never its end.
int ListFolder(const std::string& folder, const std::function<bool(std::string_view)>& visit);
// The spelling of `name` in the host directory: the exact name when it is there, else the first
// entry in sorted order that differs only in letter case (in a burst, see LookupBurst, asked of
// the file system spelling by spelling for a short name). A directory that is there but cannot
// be opened or read to the end of its listing sets *error: the name is then not known to be
// missing.
std::optional<std::string> LookUpSpelling(const std::string& directory, const std::string& name,
                                          int* error);
// Whether another entry in the folder differs from `name` only in letter case; nothing when the
// folder cannot be listed.
std::optional<bool> HasOtherSpelling(const std::string& folder, const std::string& name);

// ---- link_rule.cpp: when a link is followed ----

// Follows the symbolic links in a host path below `trusted_root`, a folder given by the person
// running the program. In a folder that accounts other than its owner may write, a link is
// followed only when it belongs to the runner, to root or to the folder's owner (the rule the
// kernel keeps in sticky folders); any other gives kAccessDenied, with the reason kept for
// RefusalNote. With Last::kNameOnly a link at the end stays as it is. Sets *path to the path
// with every link followed, and *link_at_end when the last component was a link.
int FollowLinks(const std::string& trusted_root, const std::vector<std::string>& components,
                Last last, std::string* path, bool* link_at_end,
                std::vector<uid_t>* link_owners = nullptr);
// An account as a person reads it: "node3 (uid 1003)", or "uid 1003" without a name.
std::string AccountName(uid_t uid);
// True when accounts other than the folder's owner may make and remove names in it (a group or
// others write bit), or when it cannot be looked at.
bool OthersMayWrite(const std::string& folder);

// ---- reach.cpp: what the accounts that direct a run could do themselves ----

// What an operation does with a resolved name.
enum class Reach {
  kRead,        // reads the file
  kWrite,       // writes the file itself (an append)
  kReplace,     // puts a new file in the place of `file`, in its folder
  kMakeName,    // makes the name `path` in its folder
  kRemoveName,  // removes the name `path` from its folder
};
// kOk when every steering account of the run (see AddSteeringAccount), and the owner of every
// link followed to the name, could do the operation itself, judged by owners, groups and modes
// alone; else kAccessDenied with the account and the file named for RefusalNote.
int CheckReach(const Resolved& target, Reach reach);
// Forgets the steering accounts (tests start afresh).
void ForgetSteeringAccounts();
// Notes a file this run put in place (by device and inode): a steering account that could make
// or replace the name could have made the file, and then read and written it as its own, whatever
// owner and mode the file system gave it.
void NoteMadeByThisRun(const struct stat& made);

// ---- trusted_config.cpp: a configuration that may direct the run ----

// kOk when the resolved file may direct this run: its owner is the runner, root or its
// folder's owner; no one else may write it; its name and every folder on the way are steady (no
// one else may remove or replace them); and, in a folder others may write, it has one name.
// Then the accounts that chose it (its owner, the owners of links to it) become steering
// accounts. Otherwise kAccessDenied with what to change for RefusalNote.
int TrustConfiguration(const Resolved& target);

// ---- dos_errors.cpp: DOS errors ----

// The DOS error number for a failed host call; `writing` turns unknown write failures into
// disk write errors instead of access denied. With the host path the call failed on, the
// failure is noted for the run-time error's report (failure_note.h).
int ErrorFromErrno(int host_errno, bool writing, const std::string& host_path = {});
// Keeps the reason for a refusal, for RefusalNote.
void NoteRefusal(std::string note);

}  // namespace platform::dos::internal
