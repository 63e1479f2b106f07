// What the bytes 128 to 255 that a terminal sends stand for: in UTF-8 those that are not part of
// a valid character, otherwise every one (an 8-bit character set).
#pragma once

#include <array>
#include <cstddef>

namespace platform {

// The character of each byte from 128 up; 0 for a byte that stands for nothing.
using UpperHalf = std::array<char32_t, 128>;

// The upper half of ISO 8859-1, where each byte is the character of its number.
inline UpperHalf Latin1UpperHalf() {
  UpperHalf half;
  for (std::size_t i = 0; i < half.size(); ++i) half[i] = static_cast<char32_t>(0x80 + i);
  return half;
}

}  // namespace platform
