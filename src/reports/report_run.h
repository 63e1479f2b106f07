// The main menu's report action: write the reports, show them page by page, end the program.
#pragma once

#include "console/text.h"

[[noreturn]] void RunUsageReports();
void DisplayTextFile(Text255 name);
