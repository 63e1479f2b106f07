// Not built yet.
#include "lord/install.h"

void InstallIgm() {}
void CreateLogNowFile() {}
void AnnounceInstall() {}
