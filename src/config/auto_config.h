// Automatic configuration on a first run: find LORD.EXE, check the module's program, ask for the
// names and write MIREFEN.CFG.
#pragma once

#include "platform/text.h"

void AutoConfigure();
Text255 AskBoardName(Text255 current);
Text255 AskSysopName(Text255 current);
Text255 AskSysopHandle(Text255 current);
