// Starting the platform: the drive map from MIRECFG_DRIVES, the current directory, the
// program's own path and the front end (terminal when standard input and output are both
// terminals, batch otherwise).
#pragma once

#include <string_view>

namespace platform {

// What the command line asks for: the program's run, or only its usage or its version. The
// first --help or --version decides; every other argument is ignored.
enum class Request { kRun, kHelp, kVersion };
Request CommandLineRequest(int argc, char** argv);

// Writes an answer to standard output, before anything else is touched. Returns the exit
// status: 0, or 1 (with a message on standard error) when the answer could not be written whole.
int PrintAnswer(std::string_view text);

// Sets everything up for the program. On a problem (a malformed drive map, a current directory
// on no drive, a terminal smaller than 80 x 25) prints a clear message to standard error before
// anything is touched and returns false. A front end given here is used instead of the terminal
// or batch one (the commands bring their own).
class FrontEnd;
bool StartPlatform(const char* argv0, FrontEnd* front_end = nullptr);

// A check the program makes once StartPlatform has set everything up and the front end is in
// place, before anything runs: a note for whoever started it, say. Set before StartPlatform.
using StartCheck = void (*)();
void SetStartCheck(StartCheck check);

}  // namespace platform
