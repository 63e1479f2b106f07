// Starting the platform: the drive map from MIRECFG_DRIVES, the current directory, the
// program's own path and the front end (terminal when standard input and output are both
// terminals, batch otherwise).
#pragma once

namespace platform {

// Sets everything up for the program. On a problem (a malformed drive map, a current directory
// on no drive, a terminal smaller than 80 x 25) prints a clear message to standard error before
// anything is touched and returns false.
bool StartPlatform(const char* argv0);

}  // namespace platform
