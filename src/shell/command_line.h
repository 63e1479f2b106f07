// What the program says about itself when asked on the command line: its usage and its version.
#pragma once

#include <string>

// The short usage printed for --help.
std::string UsageText();
// The one line printed for --version: the program's name and version.
std::string VersionLine();
// True when the first argument asks for the usage as DOS and shell habit spell it: -h or help,
// in any letter case.
bool AsksForHelp(int argc, char** argv);
