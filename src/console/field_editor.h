// Editing one line of text in place, in a field of fixed width at the cursor.
#pragma once

#include <cstdint>

#include "console/text.h"

// After Enter, `text` holds the edited value; after Esc it is unchanged.
void EditField(std::uint8_t width, Text255& text);
