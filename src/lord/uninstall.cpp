// Not built yet.
#include "lord/uninstall.h"

void UninstallIgm() {}
void RemoveOutFiles() {}
