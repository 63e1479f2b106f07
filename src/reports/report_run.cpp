// Not built yet.
#include "reports/report_run.h"

#include "platform/console.h"

void RunUsageReports() { platform::console::EndProgram(0); }
void DisplayTextFile(Text255) {}
