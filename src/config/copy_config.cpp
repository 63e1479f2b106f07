// Not built yet.
#include "config/copy_config.h"

void CopyConfiguration() {}
