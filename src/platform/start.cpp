// Not built yet.
#include "platform/start.h"

namespace platform {
bool StartPlatform(const char*) { return false; }
}  // namespace platform
