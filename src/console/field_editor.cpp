// Not built yet.
#include "console/field_editor.h"

void EditField(std::uint8_t, Text255&) {}
