/*
 * Keeps a single process-wide record of the latest failure: each new note replaces the one before,
 * and clearing empties it.
 */
#include "platform/dos/failure_note.h"

namespace platform::dos {

namespace {

std::optional<Failure> last_failure;

}  // namespace

void NoteFailure(const std::string& host_path, int host_errno, int dos_error) {
  last_failure = Failure{host_path, host_errno, dos_error};
}

std::optional<Failure> LastFailure() {
  return last_failure;
}

void ClearFailure() {
  last_failure.reset();
}

}  // namespace platform::dos
