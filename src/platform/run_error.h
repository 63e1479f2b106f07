// The run-time error report: a failing file operation that the program does not test itself
// ends it with "Runtime error N at PLACE." and exit status N.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// A message as it goes to standard error, which may be a terminal: control bytes (0 to 31, 127,
// and the C1 controls 128 to 159, as single bytes or in UTF-8) are shown as \xHH, so that no
// name taken from a file or folder can move the cursor, clear or retitle the terminal.
std::string EscapeControls(std::string_view message);

// The line that follows a run-time error's report on standard error: what the host saw of the
// failure at `place` ("ROUTINE NAME"): the host path, the system's reason and, where permission
// was refused, the account the program runs as and the owner and mode of what refused it.
// Empty where there is nothing to say (a place without a file).
std::string HostFailureLine(int error, std::string_view place);

// Shows the report on the screen and standard error, with the reason of a refused name or the
// host's line below it on standard error, and ends the program with status `error`. Lock files
// are left where they are, to be broken later as stale.
[[noreturn]] void RunError(int error, std::string_view place);

// Makes an allocation that fails a run-time error like any other: "Runtime error 203 at heap."
// (203, the heap overflow), open writers given up and lock files left, never an abort. Called
// once at start.
void ReportFailedAllocations();

// Ends the program with the report when `error` is not 0. The place names the routine and the
// DOS file, as "ROUTINE FILE".
void CheckIo(int error, std::string_view routine, std::string_view dos_name);

}  // namespace platform
