/*
 * Turns a DOS name into a host path and reads its facts with one stat, without opening the file.
 */
#include "platform/dos_facts.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/dos.h"

namespace platform::dos {

FileFacts LookUpFile(std::string_view dos_name) {
  FileFacts facts;
  const HostPath host = ToHostPath(dos_name);
  if (host.error == kPathNotFound) return facts;  // a folder on the way is missing: nothing there
  if (host.error != kOk) {
    facts.error = host.error;
    return facts;
  }
  struct stat info {};
  if (stat(host.path.c_str(), &info) != 0) {
    // Absence is an answer, not an error: exists just stays unset. Any other failure, such as
    // EACCES, leaves the question open.
    if (errno != ENOENT && errno != ENOTDIR) facts.error = kAccessDenied;
    return facts;
  }
  // True for a folder too; callers need regular to tell.
  facts.exists = true;
  facts.regular = S_ISREG(info.st_mode);
  facts.size = static_cast<std::uint64_t>(info.st_size);
  facts.modified = static_cast<std::int64_t>(info.st_mtime);
  return facts;
}

}  // namespace platform::dos
