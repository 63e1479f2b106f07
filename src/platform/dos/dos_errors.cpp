// DOS error numbers for failed host calls, and the note that says more about a refusal than its
// error number does.
#include <cerrno>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"
#include "platform/dos/failure_note.h"

namespace platform::dos {

namespace {

std::string refusal_note;

}  // namespace

const std::string& RefusalNote() {
  return refusal_note;
}

void ClearRefusalNote() {
  refusal_note.clear();
}

namespace internal {

namespace {

int DosErrorOf(int host_errno, bool writing) {
  switch (host_errno) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
    case EBUSY:
      return kAccessDenied;
    default:
      return writing ? kDiskWriteError : kAccessDenied;
  }
}

}  // namespace

int ErrorFromErrno(int host_errno, bool writing, const std::string& host_path) {
  const int error = DosErrorOf(host_errno, writing);
  if (!host_path.empty()) NoteFailure(host_path, host_errno, error);
  return error;
}

void NoteRefusal(std::string note) {
  refusal_note = std::move(note);
}

}  // namespace internal

}  // namespace platform::dos
