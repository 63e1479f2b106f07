// Automatic configuration on a first run: find LORD.EXE, check the module's program, ask for the
// names and write MIREFEN.CFG.
#pragma once

#include "console/text.h"

void AutoConfigure();
Text255 AskBoardName(Text255 current);
Text255 AskSysopName(Text255 current);
Text255 AskSysopHandle(Text255 current);

// The ancestors of the module directory, each after a ";", the drive's root first:
// "C:\BBS\MIRE\" gives ";C:\;C:\BBS\;C:\BBS\MIRE\".
Text255 LordSearchList(Text255 igm_path);
// The directories searched for LORD.EXE: PATH, then "\LORD", the root, then the search list.
Text255 LordSearchString(Text255 path_variable, Text255 search_list);
