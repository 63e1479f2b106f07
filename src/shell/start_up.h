// The entry point and start-up: the configuration summary or the first-run choices.
#pragma once

// The whole run: derives StartDir, runs StartUp, shows the banner and ends with status 0.
[[noreturn]] void RunProgram();
void StartUp();
// Where the program's own folder holds no MIREFEN.CFG and is not the folder the sysop stands in
// (started through PATH, say, or by another name than MIRECFG.EXE), says on standard error
// where it looked and how to start it for a game: through a link named MIRECFG.EXE in the
// module's folder.
void NoteWhereItLooks();
