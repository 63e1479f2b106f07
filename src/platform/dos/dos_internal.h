// Helpers that the DOS room's own files share for names and paths, each under the file that
// holds it: the resolution of a DOS name, host paths as text, the drive map, case-blind look-up,
// the link rule and DOS errors. The helpers for opening, reading and writing files are in
// dos_files_internal.h.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"

namespace platform::dos::internal {

// ---- dos_paths.cpp: a DOS name resolved ----

// A host folder held open by its descriptor (O_PATH), shared by the copies of the handle and
// closed with the last of them. Calls on names in it are made relative to it, so that a folder
// on the way renamed or swapped for a link after the look-up is never entered: the folder held
// is the one used.
class HeldFolder {
 public:
  HeldFolder() = default;
  // Takes over the descriptor (none for a negative one).
  static HeldFolder Adopt(int fd);
  int fd() const { return descriptor_ ? descriptor_->fd : -1; }
  explicit operator bool() const { return descriptor_ != nullptr; }

 private:
  struct Descriptor {
    int fd = -1;
    ~Descriptor();
  };
  std::shared_ptr<const Descriptor> descriptor_;
};

// A folder on the way to a name: held, with its host path.
struct FolderOnTheWay {
  HeldFolder folder;
  std::string path;
};

// A DOS name resolved: the folders that hold it, held, with host paths for messages and notes,
// and what the caller needs to decide about the target. A symbolic link on the way is followed
// only where the link rule allows it (see MayFollowLink); one that is not ends the resolution
// with kAccessDenied.
struct Resolved {
  int error = 0;
  std::string path;          // the host path of the name, as it stands in its folder
  std::string parent;        // the host directory that holds it
  HeldFolder parent_folder;  // that directory, held
  std::string name;          // the name in it ("." for a drive's root)
  // The file the name stands for: the name itself, or the file its link names (no link in it).
  // A file written anew replaces this one, with its work file beside it.
  std::string file;
  std::string file_parent;
  HeldFolder file_folder;  // `file_parent`, held
  std::string file_name;   // the file's name in it
  // The folders walked through to `parent` and to `file_parent`, after links: the last of each
  // is that folder; the first is the drive's root (or the host's, after an absolute link).
  std::vector<FolderOnTheWay> way_to_parent;
  std::vector<FolderOnTheWay> way_to_file;
  bool is_link = false;  // the name itself is a symbolic link
  bool exists = false;   // `file` is there
  struct stat info {};   // of `file`, valid when exists
  // The owners of the links followed on the way that are neither the runner nor root: what the
  // name stands for was chosen by them too, and must lie within their reach (see CheckReach).
  std::vector<uid_t> link_owners;
};

// How the last component of a name is taken: the file it stands for, or the name alone (a lock
// file, which is created and removed as a name and never followed), or the name alone as it is
// to be made: spelled as given when it is not there, without a listing for another spelling
// (the caller that makes it looks for one once it is made).
enum class Last { kFollow, kNameOnly, kNewName };

// Resolves a DOS name (see ToHostPath) and looks at what is there.
Resolved Resolve(std::string_view dos_name, Last last = Last::kFollow);
// Closes the drives' roots held since they were first walked from (the drive map changes).
void ForgetHeldRoots();
// Calls `visit` with the status of every folder on the way, from the host's root down to the last
// of `way` (itself only with `with_last`), until it returns false: those above the first folder
// held as their host paths name them, the others relative to the held folder above them.
// False when a folder could not be looked at or the visit stopped.
bool VisitFoldersOnTheWay(const std::vector<FolderOnTheWay>& way, bool with_last,
                          const std::function<bool(const struct stat&)>& visit);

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

// Calls `visit` with the name of each entry of the held folder but "." and "..", until it
// returns false. Returns 0 when the folder was opened and listed to its end (or the visit stopped
// it), else the host's errno: a listing that fails part-way is an error, never its end.
int ListFolder(const HeldFolder& folder, const std::function<bool(std::string_view)>& visit);
// The spelling of `name` in the held folder (host path `shown`): the exact name when it is
// there, else the first entry in sorted order that differs only in letter case (in a burst, see
// LookupBurst, from the folder's listing kept while nothing changes in it). A folder that is
// there but cannot be listed to its end sets *error: the name is then not known to be missing.
// With `probed_missing`, the caller has just found the exact name missing.
std::optional<std::string> LookUpSpelling(const HeldFolder& folder, const std::string& shown,
                                          const std::string& name, int* error,
                                          bool probed_missing = false);
// In a burst, the answer of the folder's kept listing for `name` when it is known to be current:
// the spelling found, or nothing inside for a name that is not there; nothing at all when the
// folder has no such listing (the caller looks the name up).
std::optional<std::optional<std::string>> SpellingFromBurst(const HeldFolder& folder,
                                                            const std::string& name);
// Whether another entry in the folder differs from `name` only in letter case; nothing when the
// folder cannot be listed.
std::optional<bool> HasOtherSpelling(const HeldFolder& folder, const std::string& name);
// In a burst, the walk to a folder kept under a key of the caller's, and keeping one.
struct FolderWalk;
std::shared_ptr<const FolderWalk> WalkFromBurst(const std::string& key);
void KeepWalkInBurst(const std::string& key, std::shared_ptr<const FolderWalk> walk);

// ---- link_rule.cpp: when a link is followed ----

// True when a link found in the held folder (host path `link_path`) may be followed: in a folder
// that accounts other than its owner may write, only when it belongs to the runner, to root or
// to the folder's owner (the rule the kernel keeps in sticky folders); any other may have been
// planted there, and the reason is kept for RefusalNote.
bool MayFollowLink(const struct stat& link, const HeldFolder& folder, const std::string& link_path);
// An account as a person reads it: "node3 (uid 1003)", or "uid 1003" without a name.
std::string AccountName(uid_t uid);
// True when accounts other than the folder's owner may make and remove names in it (a group or
// others write bit), or when it cannot be looked at.
bool OthersMayWrite(const HeldFolder& folder);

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
// Notes a file this run put in place, `name` in the held folder, which fstat found `made`: a
// steering account that could make or replace the name could have made the file, and then read
// and written it as its own, whatever owner and mode the file system gave it. The file is held
// (O_PATH) for the run, so that its inode number cannot pass to another file.
void NoteMadeByThisRun(const HeldFolder& folder, const std::string& name, const struct stat& made);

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
