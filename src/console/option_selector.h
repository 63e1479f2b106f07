// The hot-key option selector: a check mark beside the current option of a drawn menu.
#pragma once

#include <cstdint>

#include "console/text.h"

// Options stand on rows top_row, top_row + 1, ...; the mark is in `column`. On entry `index` is
// where the mark starts, on return the chosen option.
void ChooseOption(std::uint8_t column, std::uint8_t top_row, Text255 hot_keys, std::uint8_t& index);
