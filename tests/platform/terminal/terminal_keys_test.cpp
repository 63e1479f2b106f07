// The terminal's keys as the PC keyboard gives them.
#include <gtest/gtest.h>

#define NCURSES_NOMACROS
#include <curses.h>

#include "platform/terminal/terminal_front_end.h"
#include "platform/terminal/terminfo.h"

namespace {

using platform::KeyNaming;
using platform::KeyPress;

// Checks how terminal input turns into PC key presses: curses key codes, typed characters, and
// characters typed with Alt. Shown turns an optional KeyPress into one string that the tables can
// compare: "none" without a key, the decimal character code if that is not 0, otherwise "0+" and
// the scan code. A key with a character is therefore compared by that character alone, and its
// scan code goes unchecked. Two further tests cover the settings behind this: which key naming a
// terminal type uses, and how long to wait after Esc.
std::string Shown(const std::optional<KeyPress>& key) {
  if (!key) return "none";
  if (key->ascii != 0) return std::to_string(key->ascii);
  return "0+" + std::to_string(key->scan);
}

// The name matters for codes above KEY_MAX, which have no fixed meaning in curses: there the tests
// expect the name to decide the key.
struct CursesCase {
  int code;
  const char* name;
  KeyNaming naming;
  const char* pc;
};

TEST(TerminalKeys, CursesKeysBecomePcKeys) {
  constexpr KeyNaming x = KeyNaming::kXterm;
  constexpr KeyNaming linux_console = KeyNaming::kLinuxConsole;
  // With xterm naming, function keys come in groups of twelve: 1 to 12 plain, 13 to 24 with Shift,
  // 25 to 36 with Ctrl, 37 to 48 with Ctrl and Shift, and from 49 with Alt. So KEY_F(25) and
  // KEY_F(37) both give 94, Ctrl+F1. The Linux console's shifted keys differ: KEY_F(13) is 86,
  // Shift+F3, there, but 84, Shift+F1, under xterm. In extended names the last digit is the
  // modifier: 5 is Ctrl (kLFT5 gives 115), 3 is Alt (kUP3 gives 152), and a name without a digit
  // gives no key.
  const CursesCase cases[] = {
      {KEY_HOME, "", x, "0+71"},
      {KEY_UP, "", x, "0+72"},
      {KEY_PPAGE, "", x, "0+73"},
      {KEY_LEFT, "", x, "0+75"},
      {KEY_RIGHT, "", x, "0+77"},
      {KEY_END, "", x, "0+79"},
      {KEY_DOWN, "", x, "0+80"},
      {KEY_NPAGE, "", x, "0+81"},
      {KEY_IC, "", x, "0+82"},
      {KEY_DC, "", x, "0+83"},
      {KEY_A1, "", x, "0+71"},
      {KEY_C3, "", x, "0+81"},
      {KEY_SLEFT, "", x, "0+75"},
      {KEY_SR, "", x, "0+72"},
      {KEY_BTAB, "", x, "0+15"},
      {KEY_BACKSPACE, "", x, "8"},
      {KEY_ENTER, "", x, "13"},
      {KEY_F(1), "", x, "0+59"},
      {KEY_F(10), "", x, "0+68"},
      {KEY_F(11), "", x, "0+133"},
      {KEY_F(12), "", x, "0+134"},
      {KEY_F(13), "", x, "0+84"},
      {KEY_F(18), "", x, "0+89"},
      {KEY_F(22), "", x, "0+93"},
      {KEY_F(23), "", x, "0+135"},
      {KEY_F(24), "", x, "0+136"},
      {KEY_F(25), "", x, "0+94"},
      {KEY_F(34), "", x, "0+103"},
      {KEY_F(36), "", x, "0+138"},
      {KEY_F(37), "", x, "0+94"},
      {KEY_F(49), "", x, "0+104"},
      {KEY_F(58), "", x, "0+113"},
      {KEY_F(60), "", x, "0+140"},
      {KEY_F(61), "", x, "0+104"},
      {KEY_F(12), "", linux_console, "0+134"},
      {KEY_F(13), "", linux_console, "0+86"},
      {KEY_F(20), "", linux_console, "0+93"},
      {KEY_F(21), "", linux_console, "none"},
      {KEY_MAX + 1, "kLFT5", x, "0+115"},
      {KEY_MAX + 2, "kRIT5", x, "0+116"},
      {KEY_MAX + 3, "kHOM5", x, "0+119"},
      {KEY_MAX + 4, "kEND5", x, "0+117"},
      {KEY_MAX + 5, "kUP3", x, "0+152"},
      {KEY_MAX + 6, "kDC3", x, "0+163"},
      {KEY_MAX + 7, "kRIT2", x, "0+77"},
      {KEY_MAX + 8, "kNXT6", x, "0+118"},
      {KEY_MAX + 9, "kxIN", x, "none"},
      {KEY_MAX + 10, "kUP", x, "none"},
      {KEY_MOUSE, "KEY_MOUSE", x, "none"},
  };
  for (const CursesCase& c : cases) {
    // keyname may return null for a code it does not know, and a std::string must not be built
    // from null.
    SCOPED_TRACE(std::string(keyname(c.code) ? keyname(c.code) : "?") + " " + c.name);
    EXPECT_EQ(Shown(platform::PcKeyOfCursesKey(c.code, c.name, c.naming)), c.pc);
  }
}

TEST(TerminalKeys, TypedCharactersBecomePcKeys) {
  // Characters beyond ASCII become their code page 437 byte: é is 130, while € has none. ☺ gives
  // no key although the screen can show it as byte 1, which as a key would be Ctrl+A. Both line
  // ends become Enter's 13, and 127 becomes Backspace's 8.
  const std::pair<char32_t, const char*> cases[] = {
      {U'a', "97"},  {U'Q', "81"},  {U'\r', "13"},  {U'\n', "13"},  {127, "8"},
      {8, "8"},      {9, "9"},      {27, "27"},     {3, "3"},       {0, "0+3"},
      {U'é', "130"}, {U'£', "156"}, {U'€', "none"}, {U'☺', "none"},
  };
  for (const auto& [ch, pc] : cases) {
    // The cast puts the character's number in the trace.
    SCOPED_TRACE(static_cast<std::uint32_t>(ch));
    EXPECT_EQ(Shown(platform::PcKeyOfCharacter(ch)), pc);
  }
}

TEST(TerminalKeys, AltAndACharacterGiveThePcsAltKeys) {
  // These codes stand for keys, not characters, so both cases of a letter agree and a shifted sign
  // gives the code of the key it sits on: @ gives 121, the same as Alt+2 in the run from 120 for 1
  // to 129 for 0. Space is the exception, arriving as character 32 instead of a scan code.
  const std::pair<char32_t, const char*> cases[] = {
      // the letters by their keys' scan codes
      {U'q', "0+16"},
      {U'Q', "0+16"},
      {U'w', "0+17"},
      {U'p', "0+25"},
      {U'a', "0+30"},
      {U'l', "0+38"},
      {U'z', "0+44"},
      {U'c', "0+46"},
      {U'm', "0+50"},
      {U'M', "0+50"},
      // the digits' row, and a shifted character as its key
      {U'1', "0+120"},
      {U'9', "0+128"},
      {U'0', "0+129"},
      {U'@', "0+121"},
      {U'-', "0+130"},
      {U'=', "0+131"},
      {U'+', "0+131"},
      // the signs beside the letters
      {U'[', "0+26"},
      {U']', "0+27"},
      {U';', "0+39"},
      {U'"', "0+40"},
      {U'`', "0+41"},
      {U'\\', "0+43"},
      {U',', "0+51"},
      {U'.', "0+52"},
      {U'?', "0+53"},
      // Enter, Backspace, Tab, and Space, which is the space itself
      {U'\r', "0+28"},
      {U'\n', "0+28"},
      {127, "0+14"},
      {8, "0+14"},
      {9, "0+165"},
      {U' ', "32"},
      // none for Esc, other controls, and characters beyond ASCII
      {27, "none"},
      {1, "none"},
      {0, "none"},
      {U'é', "none"},
  };
  for (const auto& [ch, pc] : cases) {
    SCOPED_TRACE(static_cast<std::uint32_t>(ch));
    EXPECT_EQ(Shown(platform::AltKeyOfCharacter(ch)), pc);
  }
}

TEST(TerminalKeys, TheLinuxConsoleNamesItsShiftedKeysItsOwnWay) {
  EXPECT_EQ(platform::KeyNamingOfTerminal("linux"), KeyNaming::kLinuxConsole);
  // A variant of the type with a suffix counts as the Linux console too; other names, even an
  // empty one, fall back to xterm naming.
  EXPECT_EQ(platform::KeyNamingOfTerminal("linux-16color"), KeyNaming::kLinuxConsole);
  EXPECT_EQ(platform::KeyNamingOfTerminal("xterm-256color"), KeyNaming::kXterm);
  EXPECT_EQ(platform::KeyNamingOfTerminal("tmux-256color"), KeyNaming::kXterm);
  EXPECT_EQ(platform::KeyNamingOfTerminal(""), KeyNaming::kXterm);
}

}  // namespace

namespace {

TEST(TerminalKeys, TheEscapeDelayIsEscdelayOrLongEnoughForASlowLink) {
  // Only a value that is a whole non-negative number is taken, and "0" is kept as no delay. Unset,
  // empty, negative or partly numeric values such as "10ms" give the default of 100.
  const std::pair<const char*, int> cases[] = {
      {nullptr, 100}, {"", 100},    {"0", 0},    {"250", 250},
      {"1000", 1000}, {"abc", 100}, {"-5", 100}, {"10ms", 100},
  };
  for (const auto& [value, delay] : cases) {
    SCOPED_TRACE(value ? value : "unset");
    EXPECT_EQ(platform::EscapeDelayOf(value), delay);
  }
}

}  // namespace
