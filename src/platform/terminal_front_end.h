// The terminal front end: the screen model shown through ncursesw in a terminal of at least
// 80 x 25, and the terminal's keys turned into what a PC keyboard gives. The screen is drawn
// anew whenever the terminal changes size, also during a timed wait; while the terminal is
// smaller than 80 x 25 it shows a notice of the size needed instead of a cut screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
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

// How the screen's colours are shown: sixteen text colours, eight and bold for the bright ones,
// or none (a terminal without colour, or NO_COLOR asked for). Without colour, as on a
// monochrome PC display, bright text is bold, a cell on a background other than black is in
// reverse video, and blinking stays.
enum class ColourMode { kSixteen, kEight, kNone };

// Whether the NO_COLOR convention asks for no colour: the variable is set and not empty.
bool NoColourAsked(const char* no_color);

// The PC key for a curses key code; `name` is the terminal's name for it (keyname()), which
// identifies the modified cursor keys. Nothing for a key the PC keyboard does not have.
std::optional<KeyPress> PcKeyOfCursesKey(int code, std::string_view name, KeyNaming naming);
// The PC key for a typed character. Nothing for a character code page 437 lacks.
std::optional<KeyPress> PcKeyOfCharacter(char32_t ch);
// The PC scan code of Alt and a letter (either case): Alt+Q 16 ... Alt+M 50.
std::optional<std::uint8_t> AltLetterScan(char32_t letter);

// The screen as it is left in the terminal when the program has ended: the rows down to the
// last one that shows something or holds the cursor, in colours (ANSI SGR, bright colours as
// 90-97 in sixteen colours, as bold in eight; without colour only bold, reverse video and
// blinking), each row ended with CR LF.
// Writes into buffer without allocating (it also runs in a signal handler); returns the length.
std::size_t FormatLastScreen(const Screen& screen, ColourMode mode, char* buffer, std::size_t size);
std::string LastScreenText(const Screen& screen, ColourMode mode);

class TerminalFrontEnd : public FrontEnd {
 public:
  // Takes the terminal on standard input and output. On a problem (too small a terminal, an
  // unknown terminal type, one that cannot place the cursor) returns nullptr with a message,
  // and the terminal is left as it was.
  static TerminalFrontEnd* Open(std::string& message);

  KeyPress NextKey(const Screen& screen, WaitKind why) override;
  void Delay(const Screen& screen, std::uint32_t milliseconds) override;
  std::uint32_t TicksSinceMidnight() override;
  void Bell() override;
  void ReportError(std::string_view message) override;
  void ReportNote(std::string_view message) override;
  [[noreturn]] void Finish(const Screen& screen, int exit_status) override;

 private:
  // What one read of the terminal gave.
  struct Input {
    enum Kind { kKey, kResized, kNothing, kEnded } kind = kNothing;
    KeyPress key;
  };

  TerminalFrontEnd() = default;
  void Draw(const Screen& screen);
  // Shown instead of the screen while the terminal is smaller than 80 x 25.
  void DrawSizeNotice();
  // The whole screen drawn anew after a change of the terminal's size.
  void Redraw(const Screen& screen);
  short PairOf(int fg, int bg);
  // The next key, resize or end of input within timeout_ms (-1: no limit); Esc and what came
  // with it are joined into Alt+letter.
  Input ReadInput(int timeout_ms);
  [[noreturn]] void EndOfInput(const Screen& screen);

  KeyNaming naming_ = KeyNaming::kXterm;
  ColourMode mode_ = ColourMode::kNone;
  // Keys typed during a timed wait, kept for the next key waits.
  std::deque<KeyPress> typed_;
  short pairs_[16][8] = {};
  short next_pair_ = 1;
  int cursor_visibility_ = -1;
  std::vector<std::string> errors_;
  std::vector<std::string> notes_;
};

}  // namespace platform
