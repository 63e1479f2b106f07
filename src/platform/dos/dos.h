// DOS files and directories on the host: DOS names ("C:\DOORS\LORD\3RDPARTY.DAT", "\LORD",
// "MIREFEN.CFG") mapped to host paths through the drive map, with DOS error numbers.
//
// Every operation that can fail returns a DOS error number (kOk when it worked); the caller
// decides whether a failure ends the program (see run_error.h).
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::dos {

namespace internal {
struct WriterPlace;
}  // namespace internal

// DOS error numbers.
inline constexpr int kOk = 0;
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;  // also a name longer than 79 characters
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;  // a directory, a read-only file or folder, no permission
inline constexpr int kFileExists = 80;   // an exclusive create found the file there
inline constexpr int kReadPastEnd = 100;
inline constexpr int kDiskWriteError = 101;

// The longest full name DOS accepts.
inline constexpr std::size_t kMaxNameLength = 79;

// ---- Drives and the current directory ----

struct DriveMapping {
  char letter;            // 'A' to 'Z'
  std::string host_root;  // an absolute host directory, without a trailing "/" (except "/")
};

// Parses a drive map such as "C=/srv/bbs;D=/mnt/games". On a malformed map, or one that names
// a directory that does not exist, returns a message for the person running the program.
std::optional<std::string> ParseDriveMap(std::string_view map_text, std::vector<DriveMapping>& out);
void SetDriveMap(std::vector<DriveMapping> drives);
const std::vector<DriveMapping>& DriveMap();

// The current directory, as a host directory that lies on a mapped drive. Returns a message
// when it does not lie on one.
std::optional<std::string> SetCurrentHostDirectory(std::string host_directory);
char CurrentDrive();                // 'C'
std::string CurrentDosDirectory();  // "C:\DOORS\MIRE" (the root is "C:\")

// The host path of a DOS name. Each component is looked up without regard to letter case (an
// exact match wins, then the first in sorted order). For a name that does not exist, the last
// component is spelled in upper case. Fails with kPathNotFound for a name over 79 characters,
// an unknown drive or a missing directory on the way.
struct HostPath {
  int error = kOk;
  std::string path;
};
HostPath ToHostPath(std::string_view dos_name);

// Why the last failing file operation failed, beyond its DOS error: a symbolic link that may not
// be followed, named with its owner, or a lock that another run broke. Empty when there is
// nothing to add; ClearRefusalNote empties it after an operation that worked.
const std::string& RefusalNote();
void ClearRefusalNote();

// The accounts whose directions the run follows besides the runner's and root's: the owners of
// the configurations read (see TextReader::OpenTrusted). While there is one, every file
// operation must also lie within its reach: search on every folder on the way, read on a file
// read, write on a file written, write and search on a folder whose names change (and the
// sticky rule there), judged by owners, groups and modes. Anything else is kAccessDenied.
void AddSteeringAccount(uid_t uid);
const std::vector<uid_t>& SteeringAccounts();

// The DOS form, in upper case, of an absolute host path that lies on a mapped drive.
std::optional<std::string> ToDosPath(std::string_view host_path);

// ---- Files ----

// True when the name is a regular file that can be opened for reading.
bool CanOpenForReading(std::string_view dos_name);
// The presence test that tells "missing" from "could not look": kOk with *present set when it is
// known whether the name is a regular file that can be opened for reading (a directory, a file
// without read permission or a name that is not there is not present); otherwise the DOS error
// that kept it from being known, for a file that is there but could not be opened or looked at.
int ProbeReadable(std::string_view dos_name, bool* present);
// Erases a file. A directory or a read-only file gives kAccessDenied.
int Erase(std::string_view dos_name);
// Renames a file; an existing file of the new name is replaced in one step.
int Rename(std::string_view from, std::string_view to);
// Creates an empty file that must not exist yet (in any spelling of its name), in one step.
// Gives kFileExists when it is there already, also as a link, which is never followed.
int CreateExclusive(std::string_view dos_name);

// Called at every open for reading, writing or appending (not for presence tests), with the DOS
// name and the host path; tests use it to look at lock files while a file is open.
using OpenObserver = std::function<void(std::string_view dos_name, const std::string& host_path)>;
void SetOpenObserver(OpenObserver observer);

// A line, or a piece of a long line, as TextReader::ReadLines gives it: a view of the reader's
// storage, good until the reader's next read or close. `ended` is false for a piece that the
// rest of its line follows.
struct TextLine {
  std::string_view text;
  bool ended = true;
};

// The lines of 64 bytes of a text file, as TextReader::ScanLines gives them: a bit for each
// byte, set where a line ends. A line ends at its CR, at its lone LF, at the byte 26 that ends
// the file, or, for a last line without a line end, at the place after the file's last byte.
struct LineBits {
  std::uint64_t ends = 0;    // the lines that end here
  std::uint64_t marked = 0;  // of those, the lines that are empty or begin with the scan's mark
  std::uint64_t sized = 0;   // of those, the lines of one of the scan's lengths
};

namespace internal {
class ReadAhead;
}

// A text file read line by line: a line ends at CR (an LF right after it goes with it) or at a
// lone LF; byte 26 ends the file; every line read after the end is empty.
class TextReader {
 public:
  TextReader();
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;
  ~TextReader();

  int Open(std::string_view dos_name);
  // Opens a configuration, which directs the run: only one that no account but the runner, root
  // or its folder's owner could have written, replaced or linked, else kAccessDenied with what
  // to change in RefusalNote. Its owner becomes a steering account (see AddSteeringAccount).
  int OpenTrusted(std::string_view dos_name);
  // True at the end of the file or at a byte 26.
  bool AtEnd();
  // The next line, cut to max_length characters; the rest of the line is skipped.
  std::string ReadLine(std::size_t max_length = 255);
  // The next piece of the current line, at most max_length characters (at least 1), so that a
  // line of any length is read in bounded memory. *line_ended tells whether the line ended
  // within the piece (its line end is read with it); otherwise the next call goes on with the
  // rest of the line. After the end of the file a piece is empty and ends its line.
  std::string ReadLinePiece(std::size_t max_length, bool* line_ended);
  // The same two into the caller's text, whose storage is used again from line to line, for a
  // reader of many lines; the piece's form returns whether the line ended.
  void ReadLine(std::string& line, std::size_t max_length);
  bool ReadLinePiece(std::string& piece, std::size_t max_length);
  int Close();
  // The error of the last read, kOk when all reads worked.
  int error() const { return error_; }
  // The next lines, as many as `lines` holds or the reader has at hand, without a copy: for a
  // reader of many lines. Each is cut to max_length characters, the rest of it skipped, or, with
  // `in_pieces`, given in pieces of max_length characters, each a TextLine of its own. Gives how
  // many it put in `lines`: 0 at the end of the file, and after a failed read (error() then says
  // so; a read error is never the end). A line that was begun in pieces is ended by a last piece,
  // empty at the end of the file.
  std::size_t ReadLines(std::span<TextLine> lines, std::size_t max_length, bool in_pieces);

  // The longest line whose text ScannedLine gives.
  static constexpr std::size_t kLongestScannedLine = 1024;
  // The next buffer of the file as bits, a LineBits for every 64 bytes in turn, no line handed
  // out: for a reader that tells lines apart by their shape and looks at the text of only a few.
  // `mark` is the first byte of the lines to mark, `lengths` (none above kLongestScannedLine)
  // the lengths of the lines to give as sized. Empty at the end of the file, and after a failed
  // read (error() then says so; a read error is never the end). A file scanned is read by
  // ScanLines alone, from its start.
  std::span<const LineBits> ScanLines(char mark, std::span<const std::size_t> lengths);
  // The text of a line of the last scan that ends at bit `bit` of its LineBits `block`, a sized
  // line or any other of at most kLongestScannedLine characters; empty for a longer one. It
  // stays valid until the next read.
  std::string_view ScannedLine(std::size_t block, int bit) const;
  // The first kLongestScannedLine characters of any line of the last scan that ends at bit
  // `bit` of its LineBits `block`, or the whole line when it is shorter: also of a line that
  // began one or more buffers before, whose head the scan keeps. It stays valid until the next
  // read.
  std::string_view ScannedLineHead(std::size_t block, int bit) const;

 private:
  struct Scan;
  bool Fill();
  // The whole buffers a reader reads for itself before a thread reads ahead for it: a
  // megabyte, below which no file starts one.
  static constexpr int kOwnReadsBeforeAhead = 16;
  void StartReadingAhead();
  int Peek();
  // Adds the current line's bytes to `text` up to `limit` characters and reads its line end;
  // true when the line ended. At the limit, the rest of the line is read and dropped when
  // `skip_rest`, else left unread (false).
  bool ReadLineInto(std::string& text, std::size_t limit, bool skip_rest);
  std::FILE* file_ = nullptr;
  int error_ = kOk;
  // The file's bytes are scanned a buffer at a time; those from next_ to end_ are not read yet.
  // The buffer's storage_ keeps kLongestScannedLine bytes before it, for ScanLines.
  std::unique_ptr<char[]> storage_;
  char* buffer_ = nullptr;
  std::size_t next_ = 0;
  std::size_t end_ = 0;
  bool read_failed_ = false;
  // Whole buffers read so far by the reader itself; from a file's first megabyte on, a thread
  // reads the next buffers while the reader works on the last.
  int own_full_reads_ = 0;
  std::unique_ptr<internal::ReadAhead> ahead_;
  // A line of ReadLines that runs over the end of the buffer, put together here.
  std::string joined_;
  // ReadLines has given a piece of a line whose rest is still to come.
  bool within_line_ = false;
  // What ScanLines keeps from one buffer to the next.
  std::unique_ptr<Scan> scan_;
  int OpenChecked(std::string_view dos_name, bool trusted);
};

// A text file written anew or appended to; lines end with CR LF. Either the whole text reaches
// the file or the file stays as it was:
// - a file written anew goes to a work file beside it, which Close puts on disk and renames over
//   the name (keeping its spelling), so that readers see the old file or the new one, whole;
// - an append writes at the end of the file itself (others may hold it open), and any failure
//   puts the file back byte for byte as it was before the append.
// A failed Write or Close has already given up the text. A writer destroyed without Close, and
// every open writer when the program ends with a run-time error or is stopped from outside (see
// RemoveHeldLocks), gives up its text the same way.
class TextWriter {
 public:
  TextWriter() = default;
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;
  ~TextWriter();

  // Writes the file anew: it replaces one that exists at Close.
  int Create(std::string_view dos_name);
  // Writes a configuration anew: as Create, but the new file's mode has no group or other write
  // bit, so that it stays one that may direct a run (see TextReader::OpenTrusted).
  int CreateConfiguration(std::string_view dos_name);
  // Writes the file anew through a work file of the given name, made beside the file (after
  // links) in one step; one of that name left by an earlier run goes first. The caller holds
  // the work name's lock.
  int CreateThrough(std::string_view dos_name, std::string_view work_name);
  // Writes a file that must not exist, in any spelling: kAccessDenied when it is there at the
  // start or at Close (then nothing is changed).
  int CreateNew(std::string_view dos_name);
  // Opens for appending: the new text starts at the first byte 26 among the file's last 128
  // bytes, and after a CR LF when the last line has no line end, so new lines start on a line
  // of their own.
  int Append(std::string_view dos_name);
  int Write(std::string_view text);
  int WriteLine(std::string_view text);
  // Flushes, puts the data on disk, closes and (for a file written anew) puts it in place.
  int Close();

 private:
  enum class Mode { kReplace, kCreateNew, kAppend };
  int Open(std::string_view dos_name, Mode mode, std::string_view work_name = {},
           mode_t cleared_bits = 0);
  // Closes a work file and puts it in place.
  int CloseWorkFile();
  // The rest of an opening for appending: where the new text starts, and what puts the file
  // back as it was.
  int StartAppend();
  // The rest of an opening for writing anew: the work file beside the file.
  int StartWorkFile();
  int Fail(int error);
  void GiveUp();
  int PutInPlace();
  void ForgetHeld();
  friend void AbandonOpenWriters();

  std::FILE* file_ = nullptr;
  int error_ = kOk;
  Mode mode_ = Mode::kReplace;
  std::string target_;  // host path of the file
  std::string work_;    // host path of the work file (written anew)
  std::string folder_;  // host folder of both
  // The folder of both, held, and their names in it.
  std::shared_ptr<internal::WriterPlace> place_;
  std::string work_name_;    // the work file's fixed name, or empty for one made up
  mode_t cleared_bits_ = 0;  // permission bits the new file never gets
  std::size_t written_ = 0;  // bytes given to Write since the opening
  // Written anew: whether a file is replaced, and how it was (its owner, group and mode stay).
  bool replaces_ = false;
  struct stat replaced_ {};
  // Appending: the file's size before the append, and its bytes from where the new text starts.
  off_t old_size_ = 0;
  off_t start_ = 0;
  std::string old_tail_;
  int held_append_ = -1;  // the append as kept for a stop from outside (held_locks.h)
};

// Gives up the text of every writer still open: work files are removed, appended files put back.
// Called when the program ends with a run-time error.
void AbandonOpenWriters();

// A file of fixed-size records, read in order.
class RecordReader {
 public:
  RecordReader() = default;
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;
  ~RecordReader();

  int Open(std::string_view dos_name, std::size_t record_size);
  // True when the read position is at or beyond the file's size.
  bool AtEnd();
  // Reads the next record into record (record_size bytes); a short piece gives kReadPastEnd.
  int Read(std::span<std::uint8_t> record);
  // Reads the next records into block, as many whole records as it holds and as the file has
  // up to its end, and sets `records` to how many. A short piece at the end, or a failed read,
  // gives kReadPastEnd, with `records` counting the whole records read before it. A block that
  // holds no whole record gives kReadPastEnd too, so that a reading loop cannot stall.
  int ReadRecords(std::span<std::uint8_t> block, std::size_t& records);
  int Close();

 private:
  std::FILE* file_ = nullptr;
  std::size_t record_size_ = 0;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;
};

// ---- Lock files ----

// A lock file is its name alone: it is created and removed as a name, never through a link.
// The locks this run takes are kept by their files (see held_locks.h), so that a lock that
// another run made after breaking ours is never taken for ours, and so that a stop from outside
// removes the locks that are still ours.

// Takes a lock: creates the lock file as CreateExclusive does and keeps it as held by this run.
// Gives kFileExists while a lock of the name is there, in any spelling.
int CreateLock(std::string_view lock_name);
// Removes a stale lock file: the name goes, whatever it is (a link too, dangling or not, and
// never what it names). kFileNotFound when it is gone already; *unbreakable is set, with
// kAccessDenied, for a folder in its place.
int BreakStaleLock(std::string_view lock_name, bool* unbreakable);
// What stands under a lock's name, seen by one open of the name: whether it is there, which file
// it is (device and inode) and whether a live run of this program on this machine holds it (an
// open-file-description lock on it that is not this process's own). Runs on DOS nodes and other
// machines take no such lock, nor is one seen across a network mount: their locks are only there.
struct LockSight {
  int error = 0;  // kOk, kFileNotFound when the name is gone, or why it could not be looked at
  dev_t device = 0;
  ino_t inode = 0;
  // Its status change time: a file made under the name after another was removed may get the
  // same inode number, never the same time.
  timespec changed{};
  bool live_holder = false;
  bool unbreakable = false;  // a folder stands in the lock's place
};
LockSight LookAtLock(std::string_view lock_name);
// BreakStaleLock for the lock file seen by LookAtLock: the name goes only while it is still that
// file (SameLockFile); kFileNotFound when it is gone or another file stands there now.
int BreakStaleLockFile(std::string_view lock_name, const LockSight& seen);
// True when two sights saw the same lock file.
bool SameLockFile(const LockSight& a, const LockSight& b);
// Gives back the lock this run holds under the name, in any spelling: its lock file goes when it
// is still the one this run made, and one that another run made after breaking ours stays.
// kOk also when this run holds no lock there (a name that cannot be resolved finds none);
// kAccessDenied when the lock file could not be removed.
int RemoveOwnLock(std::string_view lock_name);

// ---- The program's own path, PATH, search and path names ----

// The program's own full path in DOS form (upper case), as it was started.
std::string OwnFullPath();
void SetOwnFullPath(std::string dos_path);
// Finds the host path a program was started by: argv[0] made absolute against the current
// directory, or looked up along the host PATH as a shell does. Symbolic links are kept.
std::optional<std::string> HostPathOfProgram(const char* argv0);

// The environment variable PATH as DOS sees it: the host entries that lie on a mapped drive, in
// DOS form, joined by ";". Empty when PATH is not set.
std::string DosPathVariable();

// The DOS file search: the name alone first (the current directory), then each ";"-separated
// entry of the list (an empty entry is the root of the current drive). A directory never
// matches. Returns the match as it was spelled, or "" when nothing matched.
std::string FileSearch(std::string_view name, std::string_view directory_list);

// Expands a name to a full DOS path: drive put in front, the current directory inserted for a
// relative name, letters in upper case, "." and ".." resolved.
std::string FullPath(std::string_view name);

// Splits a path into directory (up to and including the last backslash or colon), name and
// extension (from the last dot of the rest, the dot included).
struct PathParts {
  std::string directory;
  std::string name;
  std::string extension;
};
PathParts SplitPath(std::string_view path);

// A burst of presence tests and opens in one folder, such as the scan of the OUT files: while
// one lasts, a folder that has been listed once without fault is not listed again to find a
// short name in another letter case. Every spelling of a name with at most four letters is asked
// of the file system by its exact name instead, in sorted order, so the answer is the one a new
// listing would give: a file that another program creates or removes meanwhile, in any spelling,
// is found or missed as ever. Longer names are looked up by a listing as outside a burst. Bursts
// may be nested; the folders listed are forgotten when the outermost ends.
class LookupBurst {
 public:
  LookupBurst();
  ~LookupBurst();
  LookupBurst(const LookupBurst&) = delete;
  LookupBurst& operator=(const LookupBurst&) = delete;
};

// Sets the drive map, current directory and own path back to their start values (tests).
void ResetForTests();

// The call that reads a folder's next entry: readdir, or a stand-in through which tests make a
// listing fail part-way, as it does on a file system whose entries the host cannot describe.
// nullptr puts readdir back.
using ReadFolderEntry = dirent* (*)(DIR*);
void SetReadFolderEntryForTests(ReadFolderEntry read_entry);
// Whether a burst may keep a folder's listing under a watch that tells of every change in it
// (true at the start); tests turn it off to look up names as on a file system whose changes no
// watch of this machine sees.
void SetFolderWatchesForTests(bool allowed);

}  // namespace platform::dos
