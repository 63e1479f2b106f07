// Not built yet.
#include "lord/add_on_list.h"

bool IsIgmProgramLine(Text255) { return false; }
void CreateThirdPartyFile() {}
bool FindIgmEntry() { return false; }
