// The commands' usage and each command's own help.
#pragma once

#include <string>

#include "commands/command_options.h"

// The usage of the commands, for --help and for a refused command line.
std::string CommandUsageText();
// One command's usage and options, for COMMAND --help.
std::string CommandHelpText(CommandKind kind);
