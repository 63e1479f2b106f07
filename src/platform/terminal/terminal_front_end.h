// The terminal front end: the screen model shown through ncursesw in a terminal of at least
// 80 x 25, and the terminal's keys turned into what a PC keyboard gives. The screen is drawn
// anew whenever the terminal changes size, also during a timed wait; while the terminal is
// smaller than 80 x 25 it shows a notice of the size needed instead of a cut screen.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/front_end.h"
#include "platform/pc/screen.h"
#include "platform/pc/screen_text.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_charset.h"

namespace platform {

// Whether the NO_COLOR convention asks for no colour: the variable is set and not empty.
bool NoColourAsked(const char* no_color);

// The escape delay in milliseconds: ESCDELAY when it holds a number, as curses reads it, or
// else long enough for the bytes of a key to cross a slow link.
int EscapeDelayOf(const char* escdelay);
inline constexpr int kDefaultEscapeDelay = 100;

// How old the terminal's picture of the screen may grow while the program works.
inline constexpr std::chrono::milliseconds kRefreshInterval{100};

class TerminalFrontEnd : public FrontEnd {
 public:
  // Takes the terminal on standard input and output. On a problem (too small a terminal, an
  // unknown terminal type, one that cannot place the cursor) returns nullptr with a message,
  // and the terminal is left as it was.
  static TerminalFrontEnd* Open(std::string& message);

  // The screen is drawn at its waits and now and then while the program works.
  ScreenWatch Watches() const override { return ScreenWatch::kWhileWorking; }
  KeyPress NextKey(const Screen& screen, WaitKind why) override;
  void Delay(const Screen& screen, std::uint32_t milliseconds) override;
  // While the program works between its waits, the terminal is brought up to date whenever its
  // last drawing is kRefreshInterval old: a long listing is seen scrolling, as on the PC.
  void Working(const Screen& screen) override;
  std::uint32_t TicksSinceMidnight() override;
  void Bell() override;
  void ReportError(std::string_view message) override;
  void ReportNote(std::string_view message) override;
  [[noreturn]] void Finish(const Screen& screen, int exit_status) override;

 private:
  // What one read of the terminal gave.
  struct Input {
    enum Kind { kKey, kResized, kNothing, kEnded } kind = kNothing;
    DecodedKey key;
  };

  TerminalFrontEnd() = default;
  // Once curses has the terminal: the glyphs and modes shown, the session taken, input raw.
  void TakeTerminal();
  // The terminal type's keys, and the escape delay.
  void SetUpKeys(const char* term);
  // The colours the terminal can show, and whether pair 0 is light grey on black.
  void SetUpColours();
  void Draw(const Screen& screen);
  // Shown instead of the screen while the terminal is smaller than 80 x 25.
  void DrawSizeNotice();
  // The whole screen drawn anew after a change of the terminal's size.
  void Redraw(const Screen& screen);
  short PairOf(int fg, int bg);
  // The cursor's visibility and, where the terminal can set it, its shape.
  void ShowCursorShape(CursorShape shape);
  // The next key, resize or end of input within timeout_ms (-1: no limit).
  Input ReadInput(int timeout_ms);
  [[noreturn]] void EndOfInput(const Screen& screen);

  KeyNaming naming_ = KeyNaming::kXterm;
  ColourMode mode_ = ColourMode::kNone;
  TerminalCharset charset_;
  std::optional<KeyDecoder> decoder_;
  int escape_delay_ = kDefaultEscapeDelay;
  std::chrono::steady_clock::time_point last_byte_;
  // When the screen was last drawn.
  std::chrono::steady_clock::time_point last_draw_;
  // Keys typed during a timed wait, kept for the next key waits.
  std::deque<DecodedKey> typed_;
  // The colour pair of each text colour (0-15, or 0-7 where bold makes the bright ones) and
  // background, 0 for none yet; and which combination each pair shows and when it was last used.
  short pairs_[16][8] = {};
  struct PairUse {
    int fg = -1, bg = -1;
    unsigned long drawn = 0;
  };
  std::vector<PairUse> pair_uses_;
  unsigned long draws_ = 0;
  bool grey_on_black_is_pair_0_ = false;
  int cursor_visibility_ = -1;
  bool shapes_ = false;    // the terminal can set the cursor's shape (terminfo's Ss)
  int cursor_style_ = -1;  // the style last set, -1 for none
  std::vector<std::string> errors_;
  std::vector<std::string> notes_;
};

}  // namespace platform
