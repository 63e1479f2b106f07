// Not built yet: replaced by the real automatic configuration.
#include "config/auto_config.h"

void AutoConfigure() {}
Text255 AskBoardName(Text255 current) { return current; }
Text255 AskSysopName(Text255 current) { return current; }
Text255 AskSysopHandle(Text255 current) { return current; }
