// The terminal front end: the screen model shown through ncursesw in a terminal of at least
// 80 x 25, and the terminal's keys turned into what a PC keyboard gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/front_end.h"
#include "platform/screen.h"

namespace platform {

// How a terminal reports shifted function keys: xterm and its kin as F13-F24 (Shift), F25-F36
// (Ctrl), F37-F48 (Ctrl+Shift), F49-F60 (Alt); the Linux console as F13-F20 for Shift+F3-F10.
enum class KeyNaming { kXterm, kLinuxConsole };

KeyNaming KeyNamingOfTerminal(std::string_view term);

// The PC key for a curses key code; `name` is the terminal's name for it (keyname()), which
// identifies the modified cursor keys. Nothing for a key the PC keyboard does not have.
std::optional<KeyPress> PcKeyOfCursesKey(int code, std::string_view name, KeyNaming naming);
// The PC key for a typed character. Nothing for a character code page 437 lacks.
std::optional<KeyPress> PcKeyOfCharacter(char32_t ch);
// The PC scan code of Alt and a letter (either case): Alt+Q 16 ... Alt+M 50.
std::optional<std::uint8_t> AltLetterScan(char32_t letter);

// The screen as it is left in the terminal when the program has ended: the rows down to the
// last one that shows something or holds the cursor, in colours (ANSI SGR, bright colours as
// 90-97 when the terminal has sixteen colours, as bold otherwise), each row ended with CR LF.
// Writes into buffer without allocating (it also runs in a signal handler); returns the length.
std::size_t FormatLastScreen(const Screen& screen, bool sixteen_colours, char* buffer,
                             std::size_t size);
std::string LastScreenText(const Screen& screen, bool sixteen_colours);

class TerminalFrontEnd : public FrontEnd {
 public:
  // Takes the terminal on standard input and output. On a problem (too small a terminal, an
  // unknown terminal type) returns nullptr with a message, and the terminal is left as it was.
  static TerminalFrontEnd* Open(std::string& message);

  KeyPress NextKey(const Screen& screen, WaitKind why) override;
  void Delay(const Screen& screen, std::uint32_t milliseconds) override;
  std::uint32_t TicksSinceMidnight() override;
  void Bell() override;
  void ReportError(std::string_view message) override;
  [[noreturn]] void Finish(const Screen& screen, int exit_status) override;

 private:
  TerminalFrontEnd() = default;
  void Draw(const Screen& screen);
  short PairOf(int fg, int bg);
  // The next key from the terminal, before Esc and a letter are joined into Alt+letter.
  std::optional<KeyPress> ReadTerminalKey(const Screen& screen);
  [[noreturn]] void EndOfInput(const Screen& screen);

  KeyNaming naming_ = KeyNaming::kXterm;
  bool colours_ = false;
  bool sixteen_colours_ = false;
  short pairs_[16][8] = {};
  short next_pair_ = 1;
  int cursor_visibility_ = -1;
  std::vector<std::string> errors_;
};

}  // namespace platform
