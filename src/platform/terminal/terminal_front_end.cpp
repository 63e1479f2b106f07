#include "platform/terminal/terminal_front_end.h"

#define NCURSES_NOMACROS
#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>

#include "platform/dos/held_locks.h"
#include "platform/pc/cp437.h"
#include "platform/pc/real_clock.h"
#include "platform/signals.h"
#include "platform/terminal/terminal_session.h"
#include "platform/terminal/terminfo.h"
#include "platform/write_all.h"

namespace platform {

namespace {

using terminal_session::JobStopHeld;

// Gives curses the terminal's own size. LINES and COLUMNS in the environment (exported by some
// shells) would otherwise hold its idea of the size fixed, at the start and through a resize.
void FollowTerminalSize() {
  winsize size = {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0 &&
      (size.ws_col != COLS || size.ws_row != LINES))
    resizeterm(size.ws_row, size.ws_col);
}

bool SameTerminal(int a, int b) {
  struct stat first, second;
  return isatty(a) && isatty(b) && fstat(a, &first) == 0 && fstat(b, &second) == 0 &&
         first.st_rdev == second.st_rdev;
}

std::string Codeset() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr ? codeset : "";
}

// The character set of the terminal, as the locale names it: an 8-bit set (ISO 8859-*, KOI8-*,
// CP* ...) is kept; every other locale, C and POSIX among them (no locale set at all, usual over
// ssh and in cron), gets glyphs in UTF-8, as a terminal today expects.
std::string ChooseLocaleCodeset() {
  std::setlocale(LC_CTYPE, "");
  std::string codeset = Codeset();
  if (codeset == "UTF-8") return codeset;
  if (MB_CUR_MAX == 1 && codeset != "ANSI_X3.4-1968" && !codeset.empty()) return codeset;
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "C.utf8");
  return "UTF-8";
}

std::string TooSmall(int width, int height) {
  return "this terminal has " + std::to_string(width) + " columns and " + std::to_string(height) +
         " rows; the program needs at least 80 x 25.";
}

std::string UnknownType(const char* term) {
  return std::string("the terminal type \"") + term + "\" is unknown here.";
}

// Why the terminal cannot show the program's screens, before anything of it is touched: too
// small a terminal, no or an unknown terminal type, a type that cannot place the cursor.
std::optional<std::string> RefusalOfTerminal(const char* term) {
  winsize size = {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0 &&
      (size.ws_col < kScreenColumns || size.ws_row < kScreenRows))
    return TooSmall(size.ws_col, size.ws_row);
  if (term == nullptr || *term == '\0')
    return "TERM is not set, so the type of this terminal is unknown.";
  int setup_status = 0;
  if (setupterm(term, STDOUT_FILENO, &setup_status) != OK) return UnknownType(term);
  // A screen is drawn by placing the cursor: a terminal type that cannot (dumb, a printer)
  // would run the rows together into one line.
  const bool places_cursor = Capability("cup") != nullptr;
  del_curterm(cur_term);
  if (!places_cursor) {
    return std::string("the terminal type \"") + term +
           "\" cannot place the cursor, so it cannot show the program's screens. Run it "
           "in a full-screen terminal (TERM=xterm, linux, screen, tmux ...), or in batch mode "
           "with its input or output redirected.";
  }
  return std::nullopt;
}

// Curses on the terminal, at the terminal's own size; or why not, with the terminal as it was.
std::optional<std::string> StartCurses(const char* term) {
  SCREEN* terminal = newterm(nullptr, stdout, stdin);
  if (terminal == nullptr) return UnknownType(term);
  FollowTerminalSize();
  if (COLS < kScreenColumns || LINES < kScreenRows) {
    endwin();
    delscreen(terminal);
    return TooSmall(COLS, LINES);
  }
  return std::nullopt;
}

}  // namespace

int EscapeDelayOf(const char* escdelay) {
  if (escdelay == nullptr || *escdelay == '\0') return kDefaultEscapeDelay;
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(escdelay, &end, 0);
  if (*end != '\0' || errno != 0 || value < 0) return kDefaultEscapeDelay;
  return static_cast<int>(std::min(value, 60000L));
}

bool NoColourAsked(const char* no_color) {
  return no_color != nullptr && *no_color != '\0';
}

TerminalFrontEnd* TerminalFrontEnd::Open(std::string& message) {
  const char* term = std::getenv("TERM");
  if (std::optional<std::string> refusal = RefusalOfTerminal(term)) {
    message = *refusal;
    return nullptr;
  }
  // Cp437 glyphs are built before any signal handler may need them.
  Cp437ToUnicode(0);
  static TerminalFrontEnd front_end;
  front_end.charset_ = CharsetOfCodeset(ChooseLocaleCodeset());
  terminal_session::TakeSignals();
  if (std::optional<std::string> problem = StartCurses(term)) {
    terminal_session::GiveSignalsBack();
    message = *problem;
    return nullptr;
  }
  front_end.TakeTerminal();
  front_end.SetUpKeys(term);
  front_end.SetUpColours();
  return &front_end;
}

void TerminalFrontEnd::TakeTerminal() {
  // Line drawing that the terminal's alternate set would send as a byte from 128 to 159 is shown
  // as its plain character.
  if (!charset_.utf8) AvoidControlsInAlternateSet(charset_, Capability("acsc"));
  shapes_ = Capability("Ss") != nullptr;
  terminal_session::TakeTerminal(charset_, shapes_);
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  // The input is read and decoded here, not by curses; an update is never cut short for it.
  typeahead(-1);
}

void TerminalFrontEnd::SetUpKeys(const char* term) {
  naming_ = KeyNamingOfTerminal(term);
  escape_delay_ = EscapeDelayOf(std::getenv("ESCDELAY"));
  decoder_.emplace(TerminfoSequences(naming_), charset_.utf8, charset_.input);
}

void TerminalFrontEnd::SetUpColours() {
  // The palette is never changed here, so nothing resets it: curses would send orig_colors
  // (xterm's ESC ] 104) when it takes the terminal again after a stop, and drop a palette the
  // user set.
  SendNothingFor("oc");
  if (!NoColourAsked(std::getenv("NO_COLOR")) && has_colors() && start_color() == OK)
    mode_ = COLORS >= 16 ? ColourMode::kSixteen : ColourMode::kEight;
  // Eight colours make 64 combinations of text colour and background, one more than the pairs
  // a terminal with 64 gives beside pair 0. Pair 0 is then light grey on black, sent as those
  // colours. A terminal that erases in its own colours rather than the background set
  // (without back_color_erase) is sent blanks instead by curses itself, as these are not the
  // terminal's own colours.
  if (mode_ == ColourMode::kEight && COLOR_PAIRS <= 64 &&
      assume_default_colors(COLOR_WHITE, COLOR_BLACK) == OK)
    grey_on_black_is_pair_0_ = true;
  // A terminal whose return to its own colours (op) ends bold and blinking too (xterm-color's
  // ESC [ m) would lose them on every cell drawn after a change to pair 0, as curses sends op
  // after the attributes. Without op, pair 0's colours are set as any other pair's are.
  if (mode_ != ColourMode::kNone && EndsAttributes(Capability("op"))) SendNothingFor("op");
}

short TerminalFrontEnd::PairOf(int fg, int bg) {
  const int index = mode_ == ColourMode::kSixteen ? fg : fg & 7;
  // Light grey on black is pair 0, which curses paints so itself (see SetUpColours).
  if (grey_on_black_is_pair_0_ && index == 7 && bg == 0) return 0;
  short& pair = pairs_[index][bg];
  if (pair != 0) {
    pair_uses_[static_cast<std::size_t>(pair)].drawn = draws_;
    return pair;
  }
  // A pair not yet used, or else the one drawn longest ago and not in this drawing.
  const int usable = std::min(COLOR_PAIRS - 1, 128);
  if (pair_uses_.empty()) pair_uses_.resize(1);
  short chosen = 0;
  if (static_cast<int>(pair_uses_.size()) <= usable) {
    chosen = static_cast<short>(pair_uses_.size());
    pair_uses_.emplace_back();
  } else {
    for (std::size_t p = 1; p < pair_uses_.size(); ++p) {
      if (pair_uses_[p].drawn < draws_ &&
          (chosen == 0 || pair_uses_[p].drawn < pair_uses_[static_cast<std::size_t>(chosen)].drawn))
        chosen = static_cast<short>(p);
    }
    if (chosen == 0) return 0;  // the terminal's own colours: this screen uses every pair
  }
  PairUse& use = pair_uses_[static_cast<std::size_t>(chosen)];
  if (use.fg >= 0) pairs_[use.fg][use.bg] = 0;
  const int curses_fg = AnsiOfDos(index & 7) | (index & 8);
  if (init_pair(chosen, static_cast<short>(curses_fg), static_cast<short>(AnsiOfDos(bg))) != OK) {
    use = PairUse{};
    return 0;
  }
  use = PairUse{index, bg, draws_};
  pair = chosen;
  return pair;
}

void TerminalFrontEnd::Draw(const Screen& screen) {
  StopSignalsHeld held;
  JobStopHeld job_stop_held;
  terminal_session::Showing(screen, mode_);
  if (COLS < kScreenColumns || LINES < kScreenRows) {
    DrawSizeNotice();
    return;
  }
  ++draws_;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& cell = screen.CellAt(column, row);
      attr_t attributes = cell.blink ? A_BLINK : A_NORMAL;
      short pair = 0;
      if (mode_ != ColourMode::kNone) {
        pair = PairOf(cell.fg, cell.bg);
        if (mode_ == ColourMode::kEight && cell.fg >= 8) attributes |= A_BOLD;
      } else {
        if (cell.fg >= 8) attributes |= A_BOLD;
        if (cell.bg != 0) attributes |= A_REVERSE;
      }
      const TerminalCharset::Glyph& glyph = charset_.screen[cell.ch];
      wchar_t text[CCHARW_MAX] = {static_cast<wchar_t>(glyph.ch), L'\0'};
      if (glyph.line_drawing) {
        // The alternate character set's glyph, or the plain stand-in curses keeps for it.
        attr_t acs_attributes = 0;
        short acs_pair = 0;
        getcchar(NCURSES_WACS(static_cast<unsigned char>(glyph.ch)), text, &acs_attributes,
                 &acs_pair, nullptr);
        attributes |= acs_attributes & A_ALTCHARSET;
      }
      cchar_t styled;
      setcchar(&styled, text, attributes, pair, nullptr);
      // The last cell of the screen cannot move the cursor on: curses reports that, and the
      // cell is shown all the same.
      mvwadd_wch(stdscr, row - 1, column - 1, &styled);
    }
  }
  wmove(stdscr, screen.cursor_row() - 1, screen.cursor_column() - 1);
  wrefresh(stdscr);
  terminal_session::SendModesOnce();
  ShowCursorShape(screen.cursor_shape());
  last_draw_ = std::chrono::steady_clock::now();
}

void TerminalFrontEnd::ShowCursorShape(CursorShape shape) {
  const int visibility = shape.hidden() ? 0 : shape.block() ? 2 : 1;
  if (visibility != cursor_visibility_) {
    if (shapes_) {
      curs_set(visibility == 0 ? 0 : 1);
    } else {
      // Some terminals' "very visible" sequence does not undo a hidden cursor: show it first.
      if (visibility == 2 && cursor_visibility_ != 1) curs_set(1);
      if (curs_set(visibility) == ERR && visibility == 2) curs_set(1);
    }
    cursor_visibility_ = visibility;
    terminal_session::NoteCursorHidden(visibility == 0);
    cursor_style_ = -1;  // showing the cursor may have set the terminal's own style again
  }
  // The PC's cursors blink: a blinking underline (DECSCUSR 3) and a blinking block (1).
  const int style = visibility == 2 ? 1 : 3;
  if (shapes_ && visibility != 0 && style != cursor_style_) {
    if (const char* ss = Capability("Ss")) {
      if (const char* sequence = tiparm(ss, style)) terminal_session::SendCursorStyle(sequence);
    }
    cursor_style_ = style;
  }
}

void TerminalFrontEnd::DrawSizeNotice() {
  const std::string notice[] = {
      "MIRECFG.EXE needs 80 x 25.",
      "This terminal is " + std::to_string(COLS) + " x " + std::to_string(LINES) + ".",
      "Enlarge it to see the screen.",
  };
  werase(stdscr);
  for (int row = 0; row < 3 && row < LINES; ++row)
    mvwaddnstr(stdscr, row, 0, notice[row].c_str(), COLS);
  if (cursor_visibility_ != 0) {
    curs_set(0);
    cursor_visibility_ = 0;
    terminal_session::NoteCursorHidden(true);
  }
  wrefresh(stdscr);
}

void TerminalFrontEnd::Redraw(const Screen& screen) {
  StopSignalsHeld held;
  JobStopHeld job_stop_held;
  FollowTerminalSize();
  // Nothing the terminal showed before the change is trusted: every cell and the cursor's
  // shape are sent again.
  werase(stdscr);
  clearok(curscr, TRUE);
  cursor_visibility_ = -1;
  cursor_style_ = -1;
  Draw(screen);
}

TerminalFrontEnd::Input TerminalFrontEnd::ReadInput(int timeout_ms) {
  using std::chrono::steady_clock;
  const steady_clock::time_point deadline =
      steady_clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    if (std::optional<DecodedKey> key = decoder_->Next()) return {Input::kKey, *key};
    if (terminal_session::TakeResize()) return {Input::kResized, {}};
    // How long to wait: for the rest of a sequence, up to the escape delay after its last byte;
    // else for the next key, up to the time-out.
    int wait = -1;
    const steady_clock::time_point now = steady_clock::now();
    if (decoder_->Waiting()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          last_byte_ + std::chrono::milliseconds(escape_delay_) - now);
      if (left.count() <= 0) {
        decoder_->TimeOut();
        continue;
      }
      wait = static_cast<int>(left.count());
    }
    if (timeout_ms >= 0) {
      const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
      if (rest.count() <= 0) return {};
      if (wait < 0 || rest.count() < wait) wait = static_cast<int>(rest.count());
    }
    pollfd input = {STDIN_FILENO, POLLIN, 0};
    timespec limit = {wait / 1000, (wait % 1000) * 1000000L};
    const sigset_t unblocked = terminal_session::WaitMask();
    const int ready = ppoll(&input, 1, wait < 0 ? nullptr : &limit, &unblocked);
    if (ready < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return {Input::kEnded, {}};
    }
    if (ready == 0) continue;
    char bytes[256];
    const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return {Input::kEnded, {}};
    decoder_->Feed(std::string_view(bytes, static_cast<std::size_t>(n)));
    last_byte_ = steady_clock::now();
  }
}

KeyPress TerminalFrontEnd::NextKey(const Screen& screen, WaitKind) {
  Draw(screen);
  for (;;) {
    DecodedKey key;
    if (!typed_.empty()) {
      key = typed_.front();
      typed_.pop_front();
    } else {
      Input input = ReadInput(-1);
      if (input.kind == Input::kResized) Redraw(screen);
      if (input.kind == Input::kEnded) EndOfInput(screen);
      if (input.kind != Input::kKey) continue;
      key = input.key;
    }
    // A paste is text for a field or a line; where the cursor is hidden (a menu, a pause) the
    // program takes no text, and a pasted character is no key pressed.
    if (key.pasted && screen.cursor_shape().hidden()) continue;
    return key.key;
  }
}

void TerminalFrontEnd::Delay(const Screen& screen, std::uint32_t milliseconds) {
  using std::chrono::steady_clock;
  Draw(screen);
  const steady_clock::time_point deadline =
      steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now());
    if (left.count() <= 0) return;
    Input input = ReadInput(static_cast<int>(left.count()));
    switch (input.kind) {
      case Input::kKey:
        typed_.push_back(input.key);
        break;
      case Input::kResized:
        Redraw(screen);
        break;
      case Input::kNothing:
        break;
      case Input::kEnded: {
        // Nothing more can come: the wait runs out its time, and the next key wait reports it.
        const auto rest =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now());
        if (rest.count() > 0) SleepMilliseconds(static_cast<std::uint32_t>(rest.count()));
        return;
      }
    }
  }
}

void TerminalFrontEnd::Working(const Screen& screen) {
  // Told every so many screen operations: one look at the clock, and a drawing now and then,
  // whose cost curses keeps to the cells that changed.
  if (std::chrono::steady_clock::now() - last_draw_ >= kRefreshInterval) Draw(screen);
}

std::uint32_t TerminalFrontEnd::TicksSinceMidnight() {
  return RealTicksSinceMidnight();
}

void TerminalFrontEnd::Bell() {
  StopSignalsHeld held;
  JobStopHeld job_stop_held;
  beep();
}

void TerminalFrontEnd::ReportError(std::string_view message) {
  errors_.emplace_back(message);
}

void TerminalFrontEnd::ReportNote(std::string_view message) {
  notes_.emplace_back(message);
}

void TerminalFrontEnd::EndOfInput(const Screen& screen) {
  ReportError("MIRECFG.EXE: the terminal's input ended while the program waited for a key.");
  RemoveHeldLocks();
  TerminalFrontEnd::Finish(screen, 255);
}

void TerminalFrontEnd::Finish(const Screen& screen, int exit_status) {
  {
    StopSignalsHeld held;
    JobStopHeld job_stop_held;
    Draw(screen);
    terminal_session::GiveBack(screen);
  }
  // Messages go to standard error, unless that is the very terminal the last screen is in,
  // where they stand already (a run-time error's report is on the screen).
  if (!SameTerminal(STDOUT_FILENO, STDERR_FILENO)) {
    for (const std::string& error : errors_) {
      WriteAll(STDERR_FILENO, error + "\n");
    }
  }
  // What the screen does not show goes below it in any case.
  for (const std::string& note : notes_) {
    WriteAll(STDERR_FILENO, note + "\n");
  }
  std::exit(exit_status);
}

}  // namespace platform
