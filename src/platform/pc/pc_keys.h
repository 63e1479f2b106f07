// The codes of the PC keyboard as the program reads them: an ordinary key as its character, an
// extended key as 0 and then its scan code.
#pragma once

#include <cstdint>

namespace platform::pc_key {

inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kEnter = 13;
inline constexpr std::uint8_t kEsc = 27;

// Scan codes of the extended keys.
inline constexpr std::uint8_t kCtrlAt = 3;
inline constexpr std::uint8_t kShiftTab = 15;
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kPageUp = 73;
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kDown = 80;
inline constexpr std::uint8_t kPageDown = 81;
inline constexpr std::uint8_t kInsert = 82;
inline constexpr std::uint8_t kDelete = 83;

// The cursor keys, and the scan codes the PC gives for each plain, with Alt and with Ctrl; with
// Shift it gives the plain one.
enum class CursorKey {
  kUp,
  kDown,
  kRight,
  kLeft,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kInsert,
  kDelete
};
struct CursorScans {
  std::uint8_t plain, alt, ctrl;
};
// In the order of CursorKey.
inline constexpr CursorScans kCursorScans[] = {
    {kUp, 152, 141},     {kDown, 160, 145},   {kRight, 157, 116},  {kLeft, 155, 115},
    {kHome, 151, 119},   {kEnd, 159, 117},    {kPageUp, 153, 132}, {kPageDown, 161, 118},
    {kInsert, 162, 146}, {kDelete, 163, 147},
};
constexpr const CursorScans& ScansOf(CursorKey key) {
  return kCursorScans[static_cast<int>(key)];
}

}  // namespace platform::pc_key
