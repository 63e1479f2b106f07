/*
 * Turns what terminfo and curses know about the terminal's keys into PC key presses, and reads or
 * blanks the terminal type's string capabilities. TerminfoSequences looks each key name up through
 * Capability and pairs its string with the result of PcKeyOfCursesKey, so the sequence table and
 * direct curses codes share one mapping. That mapping goes by code first and by name last. The
 * lookups use tigetstr, which needs a terminal already set up.
 */
#include "platform/terminal/terminfo.h"

#define NCURSES_NOMACROS
#include <curses.h>
#include <term.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/pc/pc_keys.h"

namespace platform {

namespace {

// Character 0 marks a key without a character, so the scan code alone tells which key it is.
KeyPress Extended(int scan) {
  return KeyPress{0, static_cast<std::uint8_t>(scan)};
}

// The cursor keys by the stems of the names terminfo gives them with modifiers (kUP5 ...).
struct NamedKey {
  std::string_view stem;
  pc_key::CursorKey key;
};
constexpr NamedKey kNamedKeys[] = {
    {"kUP", pc_key::CursorKey::kUp},      {"kDN", pc_key::CursorKey::kDown},
    {"kLFT", pc_key::CursorKey::kLeft},   {"kRIT", pc_key::CursorKey::kRight},
    {"kHOM", pc_key::CursorKey::kHome},   {"kEND", pc_key::CursorKey::kEnd},
    {"kPRV", pc_key::CursorKey::kPageUp}, {"kNXT", pc_key::CursorKey::kPageDown},
    {"kIC", pc_key::CursorKey::kInsert},  {"kDC", pc_key::CursorKey::kDelete},
};

// A cursor key with modifiers by its name: the digit is 2 for Shift, 3 Alt, 4 Alt+Shift (as
// Alt), 5 Ctrl, 6 Ctrl+Shift (as Ctrl), 7 Ctrl+Alt and 8 all three (as Alt).
std::optional<KeyPress> NamedCursorKey(std::string_view name) {
  // Also keeps an empty name, which a caller may pass, from reaching back() and from wrapping
  // size() - 1.
  if (name.size() < 3) return std::nullopt;
  char digit = name.back();
  std::string_view stem = name.substr(0, name.size() - 1);
  for (const NamedKey& named : kNamedKeys) {
    // The whole stem must match: "kUP10" leaves "kUP1", which is no stem, and gives nothing.
    if (named.stem != stem) continue;
    const pc_key::CursorScans& scans = pc_key::ScansOf(named.key);
    switch (digit) {
      case '2':
        return Extended(scans.plain);
      case '3':
      case '4':
      case '7':
      case '8':
        return Extended(scans.alt);
      case '5':
      case '6':
        return Extended(scans.ctrl);
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

// The terminal's key sequences by their terminfo names and curses codes.
struct TerminfoKey {
  const char* name;
  int code;
};
constexpr TerminfoKey kTerminfoKeys[] = {
    {"kcuu1", KEY_UP},   {"kcud1", KEY_DOWN},     {"kcub1", KEY_LEFT},  {"kcuf1", KEY_RIGHT},
    {"khome", KEY_HOME}, {"kend", KEY_END},       {"kpp", KEY_PPAGE},   {"knp", KEY_NPAGE},
    {"kich1", KEY_IC},   {"kdch1", KEY_DC},       {"kcbt", KEY_BTAB},   {"kent", KEY_ENTER},
    {"ka1", KEY_A1},     {"ka3", KEY_A3},         {"kb2", KEY_B2},      {"kc1", KEY_C1},
    {"kc3", KEY_C3},     {"kfnd", KEY_FIND},      {"kslt", KEY_SELECT}, {"kri", KEY_SR},
    {"kind", KEY_SF},    {"kLFT", KEY_SLEFT},     {"kRIT", KEY_SRIGHT}, {"kHOM", KEY_SHOME},
    {"kEND", KEY_SEND},  {"kPRV", KEY_SPREVIOUS}, {"kNXT", KEY_SNEXT},  {"kIC", KEY_SIC},
    {"kDC", KEY_SDC},
};

}  // namespace

const char* Capability(const char* name) {
  const char* value = tigetstr(name);
  // tigetstr gives -1 for a name that is no string capability and null for an absent one; callers
  // need only test for nullptr.
  return value == reinterpret_cast<char*>(-1) ? nullptr : value;
}

void SendNothingFor(const char* name) {
  char* value = tigetstr(name);
  // Both failure values must be ruled out before the write. Afterwards Capability gives an empty
  // string for this name, not nullptr.
  if (value != nullptr && value != reinterpret_cast<char*>(-1)) value[0] = '\0';
}

bool EndsAttributes(const char* sequence) {
  if (sequence == nullptr) return false;
  const std::string_view text = sequence;
  for (std::size_t at = text.find("\x1b["); at != std::string_view::npos;
       at = text.find("\x1b[", at + 2)) {
    std::size_t end = at + 2;
    while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == ';')) ++end;
    // Cut off, or another kind of sequence: ESC [ ? 25 l stops at the '?'. The search goes on
    // behind this introducer.
    if (end == text.size() || text[end] != 'm') continue;
    // Each parameter: empty or all zeros is the reset.
    const std::string_view parameters = text.substr(at + 2, end - at - 2);
    std::size_t start = 0;
    for (;;) {
      // The last parameter has no ';' behind it, so find gives npos, and min turns that into the
      // end of the text.
      const std::size_t stop = std::min(parameters.find(';', start), parameters.size());
      const std::string_view parameter = parameters.substr(start, stop - start);
      // True for "", "0" and "00" but not for "10": ESC [ 39;49 m resets nothing here, ESC [ 0;10
      // m does.
      if (parameter.find_first_not_of('0') == std::string_view::npos) return true;
      // Leaving before start moves on keeps it within the text. After a trailing ';', as in "1;",
      // start equals the size and the empty last parameter counts as a reset.
      if (stop == parameters.size()) break;
      start = stop + 1;
    }
  }
  return false;
}

std::vector<KeySequence> TerminfoSequences(KeyNaming naming) {
  std::vector<KeySequence> sequences;
  auto add = [&](const char* name, int code) {
    const char* value = Capability(name);
    // A key that sends a single byte, such as a carriage return or a bare ESC, is no escape
    // sequence and is skipped.
    if (value == nullptr || value[0] != '\x1b' || value[1] == '\0') return;
    // A sequence is listed even if the PC has no such key: "kb2" gets an empty key. Equal strings
    // under two names give two entries.
    sequences.push_back({value, PcKeyOfCursesKey(code, name, naming)});
  };
  for (const TerminfoKey& key : kTerminfoKeys) add(key.name, key.code);
  for (int n = 1; n <= 63; ++n) add(("kf" + std::to_string(n)).c_str(), KEY_F(n));
  for (const NamedKey& named : kNamedKeys) {
    // Code 0 matches no case and no function key, so PcKeyOfCursesKey falls through to the name,
    // such as "kUP5".
    for (char digit = '2'; digit <= '8'; ++digit) add((std::string(named.stem) + digit).c_str(), 0);
  }
  return sequences;
}

std::optional<KeyPress> PcKeyOfCursesKey(int code, std::string_view name, KeyNaming naming) {
  switch (code) {
    case KEY_UP:
    case KEY_SR:
      return Extended(pc_key::kUp);
    case KEY_DOWN:
    case KEY_SF:
      return Extended(pc_key::kDown);
    case KEY_LEFT:
    case KEY_SLEFT:
      return Extended(pc_key::kLeft);
    case KEY_RIGHT:
    case KEY_SRIGHT:
      return Extended(pc_key::kRight);
    case KEY_HOME:
    case KEY_SHOME:
    // The keypad's corners act as on a PC keypad: A1 Home, A3 Page Up, C1 End, C3 Page Down.
    case KEY_A1:
    case KEY_FIND:
      return Extended(pc_key::kHome);
    case KEY_END:
    case KEY_SEND:
    case KEY_C1:
    case KEY_SELECT:
      return Extended(pc_key::kEnd);
    case KEY_PPAGE:
    case KEY_SPREVIOUS:
    case KEY_A3:
      return Extended(pc_key::kPageUp);
    case KEY_NPAGE:
    case KEY_SNEXT:
    case KEY_C3:
      return Extended(pc_key::kPageDown);
    case KEY_IC:
    case KEY_SIC:
      return Extended(pc_key::kInsert);
    case KEY_DC:
    case KEY_SDC:
      return Extended(pc_key::kDelete);
    case KEY_BTAB:
      return Extended(pc_key::kShiftTab);
    case KEY_BACKSPACE:
      return KeyPress{pc_key::kBackspace, 0};
    case KEY_ENTER:
      return KeyPress{pc_key::kEnter, 0};
    default:
      break;
  }
  // Subtracting KEY_F(0) gives the key's number, 13 for KEY_F(13); naming then decides which
  // modifier that number means.
  if (code >= KEY_F(1) && code <= KEY_F(63)) return PcFunctionKey(code - KEY_F(0), naming);
  // Curses numbers the modified cursor keys at run time, so no constant exists to switch on and
  // only the name identifies them.
  return NamedCursorKey(name);
}

}  // namespace platform
