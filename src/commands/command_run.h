// The commands for scripts: `MIRECFG.EXE status|configure|install|uninstall|report ...`. Each runs
// the interactive flow's own routines, answering its questions from the options, and writes the
// lines the flow writes (or, with --json, one JSON object).
#pragma once

#include <string>

// True when the first argument names a command.
bool IsCommandLine(int argc, char** argv);
// Runs the command named by argv[1] and ends the program. Returns only when the command line
// is refused or the platform cannot start: with exit status 1, before anything is touched.
int RunCommand(int argc, char** argv);
// The usage of the commands, for --help and for a refused command line.
std::string CommandUsageText();
