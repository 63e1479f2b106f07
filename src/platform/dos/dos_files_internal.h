// Helpers that the DOS room's file operations, readers and writers share, each under the file
// that holds it: the checks before a file is opened and the opens themselves, and the putting of
// a new file in place. The helpers for names and paths are in dos_internal.h.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "platform/dos/dos_internal.h"

namespace platform::dos::internal {

// Large buffers: the report files and the player database can run to many megabytes.
inline constexpr std::size_t kBufferSize = 1 << 16;
// The byte that ends a text file.
inline constexpr int kEndOfFileByte = 26;

// ---- dos_open.cpp: the checks before an open, and the opens ----

// True when a file or folder has a write bit, or a read bit, in its mode at all. DOS knows only
// a read-only attribute; a mode without any write bit stands for it, also for root.
inline bool HasWriteBit(mode_t mode) {
  return (mode & 0222) != 0;
}
inline bool HasReadBit(mode_t mode) {
  return (mode & 0444) != 0;
}

// kOk when new entries may be made in (or removed from) the held folder (host path `shown`),
// else kAccessDenied or kPathNotFound.
int CheckFolderWritable(const HeldFolder& folder, const std::string& shown);
// The checks before a file is opened for reading: it must be a readable regular file, and one
// that may be read on this run's directions (see CheckMayRead).
int CheckReadable(const Resolved& target);
// Whether a file that is there may be read on this run's directions: within the reach of the
// accounts that direct it, and not a file of several names in a folder that others may write
// (a hard link someone made there to a file elsewhere). kOk for a name that is not there.
int CheckMayRead(const Resolved& target);
// kOk unless the file is there with more than one name in a folder that others may write;
// then kAccessDenied, the note saying that it is not `done`.
int CheckOneName(const Resolved& target, const char* done);
// The checks before a file is written, emptied or erased: a regular file, not read-only, and in
// a folder that is not read-only (the folder whose entry changes, held, and its host path).
int CheckWritable(const Resolved& target, const HeldFolder& folder, const std::string& shown);
// The checks before a file is replaced or appended to: those above, and the runner must be
// allowed to write the file itself. A rename needs only the folder's right, but a file that is
// not the runner's to write is not the runner's to replace.
// `reach` says what the accounts that direct the run must be able to do (see CheckReach).
int CheckReplaceable(const Resolved& target, Reach reach = Reach::kReplace);

// Opens the regular file `name` in the held folder (host path `shown` for the failure noted),
// never through a link and never waiting: a FIFO or a device put in its place is refused as soon
// as it is opened. Gives the descriptor, or -1 with the DOS error.
int OpenRegular(const HeldFolder& folder, const std::string& name, const std::string& shown,
                int flags, bool writing, int* error);
// The same as a buffered stream; on failure returns the DOS error.
int OpenStream(const HeldFolder& folder, const std::string& name, const std::string& shown,
               int flags, const char* mode, bool writing, std::FILE** file);

// Tells the open observer about an open.
void NotifyOpen(std::string_view dos_name, const std::string& host_path);

// ---- dos_replace.cpp: putting a new file in place ----

// kOk while every lock this process holds is still its own. A lock taken as stale and broken by
// another run means that run may be writing the same files now: nothing of ours goes in place.
int CheckLocksStillOurs();

// A name in a held folder, with its host path for messages and notes.
struct NameInFolder {
  HeldFolder folder;
  std::string name;
  std::string path;
};

// Creates the work file of a file written anew beside it, in its held folder: a name that was
// not there before, made in one step (never through a link someone left there), readable and
// writable by the runner alone until Close gives it its final mode.
int CreateWorkFile(const NameInFolder& target, NameInFolder* work, int* fd);
// The same with a fixed name in the folder: one of that name left there by an earlier run (the
// caller holds the name's lock) is removed first, never what a link there names; a link there
// is refused.
int CreateNamedWorkFile(const HeldFolder& folder, const std::string& shown_folder,
                        const std::string& name, NameInFolder* work, int* fd);
// Before a work file, closed, is renamed into place: kOk when its name still holds the file the
// run wrote (`own`, from fstat before the close), else kAccessDenied with the note that another
// account replaced it.
int CheckWorkFileStillOurs(const NameInFolder& work, const struct stat& own);
// After the rename: kOk when the name holds the run's file, else kAccessDenied with the note
// that the file put in place is not this run's.
int CheckPutInPlace(const NameInFolder& target, const struct stat& own);
// Removes a work file by its name only while the name still holds the run's own file.
void RemoveOwnWorkFile(const NameInFolder& work, const struct stat& own);
// The work files of `target_name` that a run stopped by a kill or a power cut left behind. Called
// while this process holds the target's lock: any other run that wrote one has given it up.
void ClearAbandonedWorkFiles(const HeldFolder& folder, const std::string& target_name);

// Gives a new file its final owner, group and mode before it is put in place: those of the file
// it replaces (`replaced`), as far as the runner may set them, or a new file's mode when it
// replaces none. A set-uid or set-gid bit whose owner or group could not be kept is dropped.
// `cleared_bits` are never given (a configuration's group and other write bits).
int GiveFinalAttributes(int fd, const struct stat* replaced, mode_t cleared_bits = 0);

// Puts a held folder's entries on disk. Some file systems cannot flush a folder; they say so with
// EINVAL, ENOSYS, EOPNOTSUPP or EROFS, and there is nothing more to do.
int FlushFolder(const HeldFolder& folder);
// Puts a file's data on disk, as FlushFolder does for folders: a file system that cannot flush
// says so in the same way.
bool FlushFile(int fd);

// True for the answers of a file system that does not have a call at all (FAT, SMB without Unix
// extensions, many FUSE file systems), as against one that refused it to this runner.
bool Unsupported(int host_errno);

// Makes a call that renames or removes a name (true when it worked, errno set when not), again
// for a short while as long as it is refused with EBUSY: right after this run closed the file,
// an SMB or FUSE mount may still count it as open until the close reaches it. EBUSY means that
// only for a file this run has just let go, so only such calls go through here.
bool WhileBusy(const std::function<bool()>& call);

}  // namespace platform::dos::internal
