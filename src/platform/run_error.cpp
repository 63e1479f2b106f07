#include "platform/run_error.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/failure_note.h"
#include "platform/front_end.h"
#include "platform/pc/console.h"

namespace platform {

namespace {

constexpr int kHeapOverflow = 203;

void AppendEscaped(std::string& out, unsigned char byte) {
  constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out.push_back(kHex[byte >> 4]);
  out.push_back(kHex[byte & 15]);
}

// The length of the UTF-8 sequence that starts at `at`, or 0 when none does.
std::size_t SequenceLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  const std::size_t length = lead >= 0xc2 && lead <= 0xdf   ? 2
                             : lead >= 0xe0 && lead <= 0xef ? 3
                             : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                            : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (std::size_t i = at + 1; i < at + length; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return 0;
  }
  return length;
}

}  // namespace

std::string EscapeControls(std::string_view message) {
  std::string out;
  out.reserve(message.size());
  for (std::size_t i = 0; i < message.size();) {
    const auto byte = static_cast<unsigned char>(message[i]);
    if (byte < 0x20 || byte == 0x7f || (byte >= 0x80 && byte <= 0x9f)) {
      AppendEscaped(out, byte);
      ++i;
      continue;
    }
    const std::size_t length = byte >= 0x80 ? SequenceLength(message, i) : 1;
    // U+0080 to U+009F are the C1 controls in UTF-8.
    const unsigned char next = length == 2 ? static_cast<unsigned char>(message[i + 1]) : 0;
    if (byte == 0xc2 && length == 2 && next <= 0x9f) {
      AppendEscaped(out, byte);
      AppendEscaped(out, next);
    } else {
      out.append(message.substr(i, length == 0 ? 1 : length));
    }
    i += length == 0 ? 1 : length;
  }
  return out;
}

namespace {

// An account's name as the host knows it, or its number alone.
std::string UserName(uid_t uid) {
  const passwd* entry = getpwuid(uid);
  return entry != nullptr ? entry->pw_name : std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  const group* entry = getgrgid(gid);
  return entry != nullptr ? entry->gr_name : std::to_string(gid);
}

// A mode as ls shows it: the kind of file, then the bits of its owner, group and others.
std::string ModeText(mode_t mode) {
  std::string text = S_ISDIR(mode) ? "d" : S_ISLNK(mode) ? "l" : S_ISREG(mode) ? "-" : "?";
  const char* letters = "rwxrwxrwx";
  for (int bit = 0; bit < 9; ++bit) text += (mode & (0400 >> bit)) ? letters[bit] : '-';
  if (mode & S_ISUID) text[3] = (mode & S_IXUSR) ? 's' : 'S';
  if (mode & S_ISGID) text[6] = (mode & S_IXGRP) ? 's' : 'S';
  if (mode & S_ISVTX) text[9] = (mode & S_IXOTH) ? 't' : 'T';
  return text;
}

// "the folder /srv/bbs belongs to alice (uid 1000) and group bbs (gid 100), mode drwxr-xr-x"
std::string Ownership(const std::string& path, const struct stat& info) {
  return std::string(S_ISDIR(info.st_mode) ? "the folder " : "the file ") + path + " belongs to " +
         UserName(info.st_uid) + " (uid " + std::to_string(info.st_uid) + ") and group " +
         GroupName(info.st_gid) + " (gid " + std::to_string(info.st_gid) + "), mode " +
         ModeText(info.st_mode);
}

// Who the program runs as: its effective account and every group it is in.
std::string Runner() {
  std::string text = "the program runs as " + UserName(geteuid()) + " (uid " +
                     std::to_string(geteuid()) + ", groups " + GroupName(getegid());
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(getgroups(0, nullptr), 0)));
  const int count = getgroups(static_cast<int>(groups.size()), groups.data());
  for (int i = 0; i < count; ++i) {
    if (groups[static_cast<std::size_t>(i)] != getegid())
      text += " " + GroupName(groups[static_cast<std::size_t>(i)]);
  }
  return text + ")";
}

// For a refusal of permission: who runs the program, and the owner and mode of what refused it,
// the file and its folder, or the nearest folder that is there for a name that is not.
std::string PermissionFacts(const std::string& path) {
  std::string facts = Runner();
  std::string at = path;
  struct stat info;
  while (lstat(at.c_str(), &info) != 0 && at.size() > 1) {
    const std::size_t slash = at.find_last_of('/');
    at = slash == 0 || slash == std::string::npos ? "/" : at.substr(0, slash);
  }
  if (lstat(at.c_str(), &info) != 0) return facts;
  facts += "; " + Ownership(at, info);
  if (!S_ISDIR(info.st_mode) && at == path) {
    const std::size_t slash = at.find_last_of('/');
    const std::string folder = slash == 0 ? "/" : at.substr(0, slash);
    if (stat(folder.c_str(), &info) == 0) facts += "; " + Ownership(folder, info);
  }
  return facts;
}

// The reason for a DOS error where no host call said one, from what the host path is.
std::string ReasonOfError(int error, const std::string& path, int* host_errno) {
  struct stat info;
  const bool there = lstat(path.c_str(), &info) == 0;
  switch (error) {
    case dos::kFileNotFound:
    case dos::kPathNotFound:
      *host_errno = ENOENT;
      break;
    case dos::kTooManyOpenFiles:
      *host_errno = EMFILE;
      break;
    case dos::kReadPastEnd:
      return "it ended before all the data asked for, or could not be read";
    case dos::kDiskWriteError:
      return "it could not be written whole";
    default:
      if (there && S_ISDIR(info.st_mode)) {
        *host_errno = EISDIR;
      } else if (there && !S_ISREG(info.st_mode)) {
        return "it is not a regular file";
      } else {
        *host_errno = EACCES;
      }
      break;
  }
  return std::strerror(*host_errno);
}

// The drive map as MIRECFG_DRIVES gives it: "C=/srv/bbs;D=/mnt/games".
std::string DriveMapText() {
  std::string text;
  for (const dos::DriveMapping& drive : dos::DriveMap()) {
    if (!text.empty()) text += ';';
    text += std::string(1, drive.letter) + "=" + drive.host_root;
  }
  return text;
}

// The DOS name of a report's place, "ROUTINE NAME": its part after the routine's name.
std::string_view DosNameOfPlace(std::string_view place) {
  const std::size_t space = place.find(' ');
  return space == std::string_view::npos ? std::string_view() : place.substr(space + 1);
}

}  // namespace

std::string HostFailureLine(int error, std::string_view place) {
  std::optional<dos::Failure> failure = dos::LastFailure();
  if (failure && failure->dos_error != error) failure.reset();
  const std::string_view dos_name = DosNameOfPlace(place);
  if (!failure && dos_name.empty()) return "";
  std::string path;
  int host_errno = 0;
  std::string reason;
  if (failure) {
    path = failure->host_path;
    host_errno = failure->host_errno;
    reason = std::strerror(host_errno);
  } else {
    // Resolving the name again notes what is missing on the way, or what could not be looked at.
    dos::ClearFailure();
    const dos::HostPath host = dos::ToHostPath(dos_name);
    if (std::optional<dos::Failure> found = dos::LastFailure()) {
      path = found->host_path;
      host_errno = found->host_errno;
      reason = std::strerror(host_errno);
    } else if (host.error != dos::kOk) {
      if (dos_name.size() > dos::kMaxNameLength)
        return "MIRECFG.EXE: " + std::string(dos_name) + " is longer than the " +
               std::to_string(dos::kMaxNameLength) + " characters of a DOS name.";
      return "MIRECFG.EXE: " + std::string(dos_name) + " lies on no drive of MIRECFG_DRIVES (" +
             DriveMapText() + ").";
    } else {
      path = host.path;
      reason = ReasonOfError(error, path, &host_errno);
    }
  }
  std::string line = "MIRECFG.EXE: on this host " + path + ": " + reason;
  if (host_errno == EACCES || host_errno == EPERM) line += "; " + PermissionFacts(path);
  return line + ".";
}

void RunError(int error, std::string_view place) {
  // Why a name was refused, where the error number alone does not say (a link not followed, a
  // lock another run broke); else what the host said of the failure, taken before anything
  // else calls the host.
  const std::string& refusal = dos::RefusalNote();
  const std::string note =
      !refusal.empty() ? "MIRECFG.EXE: " + refusal : HostFailureLine(error, place);
  // Text not yet in place is given up, so that no file is left with part of it.
  dos::AbandonOpenWriters();
  std::string report = "Runtime error " + std::to_string(error) + " at ";
  report.append(place);
  report.push_back('.');
  if (console::CursorColumn() != 1) console::EndLine();
  console::WriteText(report);
  console::EndLine();
  // The names in it come from files and folders: on standard error they are text only.
  CurrentFrontEnd().ReportError(EscapeControls(report));
  if (!note.empty()) CurrentFrontEnd().ReportNote(EscapeControls(note));
  console::EndProgram(error);
}

namespace {

// Memory set aside at start and given back when an allocation fails, so that the report can be
// made and shown whatever is left.
constexpr std::size_t kReserveSize = 64 * 1024;
char* reserve = nullptr;

void OnFailedAllocation() {
  std::set_new_handler(nullptr);
  delete[] reserve;
  reserve = nullptr;
  RunError(kHeapOverflow, "heap");
}

}  // namespace

void ReportFailedAllocations() {
  if (reserve == nullptr) reserve = new char[kReserveSize];
  std::set_new_handler(OnFailedAllocation);
}

void CheckIo(int error, std::string_view routine, std::string_view dos_name) {
  if (error == 0) {
    dos::ClearRefusalNote();
    dos::ClearFailure();
    return;
  }
  std::string place(routine);
  place.push_back(' ');
  place.append(dos_name);
  RunError(error, place);
}

}  // namespace platform
