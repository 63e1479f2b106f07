// What the program says about itself when asked on the command line: its usage and its version.
#pragma once

#include <string>

// The short usage printed for --help.
std::string UsageText();
// The one line printed for --version: the program's name and version.
std::string VersionLine();
