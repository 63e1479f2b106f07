// What the host said when a file operation failed: the host path it failed on and the system's
// error number, kept beside the DOS error number the operation gave, so that a run-time error's
// report can name them. Noted where host calls fail and where a check refuses a file; the
// resolution of every DOS name starts afresh, so that what is kept is the operation's own.
#pragma once

#include <optional>
#include <string>

namespace platform::dos {

struct Failure {
  std::string host_path;
  int host_errno = 0;
  int dos_error = 0;
};

// Keeps the failure of a host call (or a refusal, with the errno that stands for it).
void NoteFailure(const std::string& host_path, int host_errno, int dos_error);
// The failure noted last since the last ClearFailure, if any.
std::optional<Failure> LastFailure();
void ClearFailure();

}  // namespace platform::dos
