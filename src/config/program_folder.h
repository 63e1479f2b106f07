// Where the program runs from: its own folder, StartDir, taken from the program's full path, and
// the configuration file MIREFEN.CFG in it.
#pragma once

// The entry point's first steps: LordPath one space, a clear screen, StartDir from the program's
// own path, IgmPath and IsInstalled.
void StartProgramState();
// Points IgmPath at StartDir and ConfigFile at its MIREFEN.CFG, and tells whether that file is
// there to read.
bool LocateConfiguration();
