// The commands for scripts: `MIRECFG.EXE status|configure|install|uninstall|report ...`. Each runs
// the interactive flow's own routines, answering its questions from the options, and writes the
// lines the flow writes (or, with --json, one JSON object).
#pragma once

#include <string>

#include "commands/command_help.h"
#include "commands/command_options.h"

// True when the first argument names a command, in any letter case.
bool IsCommandLine(int argc, char** argv);
// Runs the command named by argv[1] and ends the program. Returns only when the command line
// is refused or the platform cannot start: with exit status 1, before anything is touched.
int RunCommand(int argc, char** argv);
// Refuses a first argument that is neither a command nor an option of the program: the message
// and the usage (and with --json among the arguments a JSON answer), exit status 1.
int RefuseArguments(int argc, char** argv);
