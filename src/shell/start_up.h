// The entry point and start-up: the configuration summary or the first-run choices.
#pragma once

// The whole run: derives StartDir, runs StartUp, shows the banner and ends with status 0.
[[noreturn]] void RunProgram();
// The entry point's first steps: LordPath one space, a clear screen, StartDir from the program's
// own path, IgmPath and IsInstalled.
void StartProgramState();
// Points IgmPath at StartDir and ConfigFile at its MIREFEN.CFG, and tells whether that file is
// there to read.
bool LocateConfiguration();
void StartUp();
