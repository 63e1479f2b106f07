// What the host said when a file operation failed: the host path it failed on and the system's
// error number, kept beside the DOS error number the operation gave, so that a run-time error's
// report can name them. Noted where host calls fail and where a check refuses a file; kept
// through the operations that work after it (the clean-up before a report), until a later
// failure takes its place or a success the program checks (CheckIo) clears it. A failure that
// has no host path of its own (a name on no drive) clears it too.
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
