#include "platform/terminal_front_end.h"

#define NCURSES_NOMACROS
#include <curses.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"
#include "platform/held_locks.h"
#include "platform/pc_keys.h"
#include "platform/real_clock.h"
#include "platform/signals.h"

namespace platform {

namespace {

// DOS numbers its colours blue 1, green 2, red 4; curses and ANSI red 1, green 2, blue 4.
int AnsiOfDos(int colour) {
  return ((colour & 1) << 2) | (colour & 2) | ((colour & 4) >> 2);
}

KeyPress Extended(int scan) {
  return KeyPress{0, static_cast<std::uint8_t>(scan)};
}

// Function key n (1-based) on the PC: F1-F10 59-68, F11 133, F12 134; Shift, Ctrl and Alt
// shift F1-F10 by 25, 35 and 45 and F11-F12 by 2, 4 and 6.
int PcFunctionKey(int n, int modifier_step, int high_step) {
  return n <= 10 ? 58 + n + modifier_step : 122 + n + high_step;
}

std::optional<KeyPress> FunctionKey(int n, KeyNaming naming) {
  if (n >= 1 && n <= 12) return Extended(PcFunctionKey(n, 0, 0));
  if (naming == KeyNaming::kLinuxConsole) {
    // The console sends F11 and F12 for Shift+F1 and F2, and F13-F20 for Shift+F3-F10.
    if (n >= 13 && n <= 20) return Extended(PcFunctionKey(n - 10, 25, 2));
    return std::nullopt;
  }
  if (n >= 13 && n <= 24) return Extended(PcFunctionKey(n - 12, 25, 2));  // Shift
  if (n >= 25 && n <= 36) return Extended(PcFunctionKey(n - 24, 35, 4));  // Ctrl
  if (n >= 37 && n <= 48) return Extended(PcFunctionKey(n - 36, 35, 4));  // Ctrl+Shift: as Ctrl
  if (n >= 49 && n <= 60) return Extended(PcFunctionKey(n - 48, 45, 6));  // Alt
  if (n >= 61 && n <= 63) return Extended(PcFunctionKey(n - 60, 45, 6));  // Alt+Shift: as Alt
  return std::nullopt;
}

// Cursor keys with modifiers, by the names terminfo gives them: the digit is 2 for Shift, 3 Alt,
// 5 Ctrl, 6 Ctrl+Shift (as Ctrl), 7 Ctrl+Alt (as Alt).
struct NamedKey {
  std::string_view stem;
  std::uint8_t plain, alt, ctrl;
};
constexpr NamedKey kNamedKeys[] = {
    {"kUP", 72, 152, 141},  {"kDN", 80, 160, 145},  {"kLFT", 75, 155, 115}, {"kRIT", 77, 157, 116},
    {"kHOM", 71, 151, 119}, {"kEND", 79, 159, 117}, {"kPRV", 73, 153, 132}, {"kNXT", 81, 161, 118},
    {"kIC", 82, 162, 146},  {"kDC", 83, 163, 147},
};

std::optional<KeyPress> NamedCursorKey(std::string_view name) {
  if (name.size() < 3) return std::nullopt;
  char digit = name.back();
  std::string_view stem = name.substr(0, name.size() - 1);
  for (const NamedKey& key : kNamedKeys) {
    if (key.stem != stem) continue;
    switch (digit) {
      case '2':
        return Extended(key.plain);
      case '3':
      case '7':
        return Extended(key.alt);
      case '5':
      case '6':
        return Extended(key.ctrl);
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

// ---- What a stop signal needs to give the terminal back (set up once, read in the handler) ----

int tty_fd = -1;
termios saved_termios;
bool termios_saved = false;
char exit_sequence[256];
std::size_t exit_sequence_length = 0;
const Screen* shown_screen = nullptr;
ColourMode shown_mode = ColourMode::kNone;
char last_screen_buffer[96 * 1024];
bool terminal_taken = false;

// A terminal capability's string, or nullptr where the terminal type has none.
const char* Capability(const char* name) {
  const char* value = tigetstr(name);
  return value == reinterpret_cast<char*>(-1) ? nullptr : value;
}

int CollectExitByte(int ch) {
  if (exit_sequence_length < sizeof exit_sequence)
    exit_sequence[exit_sequence_length++] = static_cast<char>(ch);
  return ch;
}

// The capabilities endwin() sends, in its order, collected ahead so that a signal handler can
// send them with write() alone.
void PrepareExitSequence() {
  exit_sequence_length = 0;
  for (const char* capability : {"sgr0", "op", "cnorm", "rmkx", "rmcup"}) {
    if (const char* value = Capability(capability)) tputs(value, 1, CollectExitByte);
  }
}

void WriteAll(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    length -= static_cast<std::size_t>(n);
  }
}

void PrintLastScreen() {
  if (shown_screen == nullptr) return;
  std::size_t n =
      FormatLastScreen(*shown_screen, shown_mode, last_screen_buffer, sizeof last_screen_buffer);
  WriteAll(STDOUT_FILENO, last_screen_buffer, n);
}

// Gives the terminal back from a signal handler: its saved modes, the end of the full-screen
// mode, and the last screen below whatever the terminal showed before.
void GiveBackFromSignal() {
  if (!terminal_taken) return;
  terminal_taken = false;
  if (termios_saved) tcsetattr(tty_fd, TCSANOW, &saved_termios);
  WriteAll(STDOUT_FILENO, exit_sequence, exit_sequence_length);
  PrintLastScreen();
}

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

bool UsesUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

// Glyphs go out as UTF-8 whatever the locale says, as a terminal today expects.
void ChooseUtf8Locale() {
  std::setlocale(LC_CTYPE, "");
  if (UsesUtf8()) return;
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "C.utf8");
}

// Appends to a fixed buffer, dropping what does not fit.
struct Sink {
  char* buffer;
  std::size_t size;
  std::size_t length = 0;
  void Put(std::string_view text) {
    for (char c : text) {
      if (length < size) buffer[length++] = c;
    }
  }
  void PutNumber(int n) {
    char digits[4];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n > 0 && count < 4);
    while (count > 0) Put(std::string_view(&digits[--count], 1));
  }
};

bool ShowsNothing(const Cell& cell) {
  return (cell.ch == ' ' || cell.ch == 0) && cell.bg == 0;
}

// What a cell looks like in the colour mode: cells with the same key need no new SGR between them.
int StyleKey(const Cell& cell, ColourMode mode) {
  if (mode == ColourMode::kNone)
    return (cell.fg >= 8 ? 1 : 0) | (cell.bg != 0 ? 2 : 0) | (cell.blink ? 4 : 0);
  return cell.fg | cell.bg << 4 | (cell.blink ? 1 << 7 : 0);
}

// The SGR sequence that sets a cell's look from the terminal's plain state.
void PutStyle(Sink& out, const Cell& cell, ColourMode mode) {
  out.Put("\x1b[0");
  if (mode == ColourMode::kNone) {
    if (cell.fg >= 8) out.Put(";1");
    if (cell.bg != 0) out.Put(";7");
  } else {
    out.Put(";");
    if (mode == ColourMode::kSixteen) {
      out.PutNumber((cell.fg >= 8 ? 90 : 30) + AnsiOfDos(cell.fg));
    } else {
      out.PutNumber(30 + AnsiOfDos(cell.fg));
      if (cell.fg >= 8) out.Put(";1");
    }
    out.Put(";");
    out.PutNumber(40 + AnsiOfDos(cell.bg));
  }
  if (cell.blink) out.Put(";5");
  out.Put("m");
}

}  // namespace

KeyNaming KeyNamingOfTerminal(std::string_view term) {
  return term.substr(0, 5) == "linux" ? KeyNaming::kLinuxConsole : KeyNaming::kXterm;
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
  if (code >= KEY_F(1) && code <= KEY_F(63)) return FunctionKey(code - KEY_F(0), naming);
  return NamedCursorKey(name);
}

std::optional<KeyPress> PcKeyOfCharacter(char32_t ch) {
  // A 0 byte (Ctrl+@) would read as the start of an extended key: the PC gives 0 and 3 for it.
  if (ch == 0) return Extended(pc_key::kCtrlAt);
  if (ch == 10 || ch == 13) return KeyPress{pc_key::kEnter, 0};
  if (ch == 127) return KeyPress{pc_key::kBackspace, 0};
  std::optional<std::uint8_t> byte = UnicodeToCp437(ch);
  if (!byte) return std::nullopt;
  return KeyPress{*byte, 0};
}

std::optional<std::uint8_t> AltLetterScan(char32_t letter) {
  // Scan codes of the letter keys, row by row of the keyboard: Q-P 16-25, A-L 30-38, Z-M 44-50.
  static constexpr std::uint8_t kScans[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                              49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  if (letter >= U'a' && letter <= U'z') return kScans[letter - U'a'];
  if (letter >= U'A' && letter <= U'Z') return kScans[letter - U'A'];
  return std::nullopt;
}

bool NoColourAsked(const char* no_color) {
  return no_color != nullptr && *no_color != '\0';
}

std::size_t FormatLastScreen(const Screen& screen, ColourMode mode, char* buffer,
                             std::size_t size) {
  Sink out{buffer, size};
  int last_row = screen.cursor_column() > 1 ? screen.cursor_row() : screen.cursor_row() - 1;
  for (int row = kScreenRows; row > last_row; --row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      if (!ShowsNothing(screen.CellAt(column, row))) {
        last_row = row;
        break;
      }
    }
  }
  for (int row = 1; row <= last_row; ++row) {
    int last_column = kScreenColumns;
    while (last_column > 0 && ShowsNothing(screen.CellAt(last_column, row))) --last_column;
    bool coloured = false;
    int current = 0;
    for (int column = 1; column <= last_column; ++column) {
      const Cell& cell = screen.CellAt(column, row);
      if (!coloured || StyleKey(cell, mode) != current) {
        PutStyle(out, cell, mode);
        coloured = true;
        current = StyleKey(cell, mode);
      }
      out.Put(cell.ch == 0 ? std::string_view(" ") : Cp437ToUtf8(cell.ch));
    }
    if (coloured) out.Put("\x1b[0m");
    out.Put("\r\n");
  }
  return out.length;
}

std::string LastScreenText(const Screen& screen, ColourMode mode) {
  std::string text(96 * 1024, '\0');
  text.resize(FormatLastScreen(screen, mode, text.data(), text.size()));
  return text;
}

TerminalFrontEnd* TerminalFrontEnd::Open(std::string& message) {
  winsize size = {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0 &&
      (size.ws_col < kScreenColumns || size.ws_row < kScreenRows)) {
    message = "this terminal has " + std::to_string(size.ws_col) + " columns and " +
              std::to_string(size.ws_row) + " rows; the program needs at least 80 x 25.";
    return nullptr;
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    message = "TERM is not set, so the type of this terminal is unknown.";
    return nullptr;
  }
  const std::string unknown = std::string("the terminal type \"") + term + "\" is unknown here.";
  int setup_status = 0;
  if (setupterm(term, STDOUT_FILENO, &setup_status) != OK) {
    message = unknown;
    return nullptr;
  }
  // A screen is drawn by placing the cursor: a terminal type that cannot (dumb, a printer)
  // would run the rows together into one line.
  const bool places_cursor = Capability("cup") != nullptr;
  del_curterm(cur_term);
  if (!places_cursor) {
    message = std::string("the terminal type \"") + term +
              "\" cannot place the cursor, so it cannot show the program's screens. Run it "
              "in a full-screen terminal (TERM=xterm, linux, screen, tmux ...), or in batch mode "
              "with its input or output redirected.";
    return nullptr;
  }

  // Cp437 glyphs are built before any signal handler may need them.
  Cp437ToUnicode(0);
  ChooseUtf8Locale();
  tty_fd = STDIN_FILENO;
  termios_saved = tcgetattr(tty_fd, &saved_termios) == 0;

  SCREEN* terminal = newterm(nullptr, stdout, stdin);
  if (terminal == nullptr) {
    message = unknown;
    return nullptr;
  }
  FollowTerminalSize();
  if (COLS < kScreenColumns || LINES < kScreenRows) {
    endwin();
    delscreen(terminal);
    message = "this terminal has " + std::to_string(COLS) + " columns and " +
              std::to_string(LINES) + " rows; the program needs at least 80 x 25.";
    return nullptr;
  }

  static TerminalFrontEnd front_end;
  {
    StopSignalsHeld held;
    PrepareExitSequence();
    terminal_taken = true;
    SetStopHook(GiveBackFromSignal);
  }
  set_escdelay(25);
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  front_end.naming_ = KeyNamingOfTerminal(term);
  if (!NoColourAsked(std::getenv("NO_COLOR")) && has_colors() && start_color() == OK)
    front_end.mode_ = COLORS >= 16 ? ColourMode::kSixteen : ColourMode::kEight;
  shown_mode = front_end.mode_;
  return &front_end;
}

short TerminalFrontEnd::PairOf(int fg, int bg) {
  int index = mode_ == ColourMode::kSixteen ? fg : fg & 7;
  short& pair = pairs_[index][bg];
  if (pair == 0 && next_pair_ < COLOR_PAIRS && next_pair_ <= 128) {
    int curses_fg = AnsiOfDos(index & 7) | (index & 8);
    if (init_pair(next_pair_, static_cast<short>(curses_fg), static_cast<short>(AnsiOfDos(bg))) ==
        OK)
      pair = next_pair_++;
  }
  return pair;  // 0, the terminal's own colours, once the pairs have run out
}

void TerminalFrontEnd::Draw(const Screen& screen) {
  StopSignalsHeld held;
  shown_screen = &screen;
  if (COLS < kScreenColumns || LINES < kScreenRows) {
    DrawSizeNotice();
    return;
  }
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
      wchar_t glyph[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.ch)), L'\0'};
      cchar_t styled;
      setcchar(&styled, glyph, attributes, pair, nullptr);
      // The last cell of the screen cannot move the cursor on: curses reports that, and the
      // cell is shown all the same.
      mvwadd_wch(stdscr, row - 1, column - 1, &styled);
    }
  }
  CursorShape shape = screen.cursor_shape();
  int visibility = shape.hidden() ? 0 : shape.block() ? 2 : 1;
  if (visibility != cursor_visibility_) {
    // Some terminals' "very visible" sequence does not undo a hidden cursor: show it first.
    if (visibility == 2 && cursor_visibility_ != 1) curs_set(1);
    if (curs_set(visibility) == ERR && visibility == 2) curs_set(1);
    cursor_visibility_ = visibility;
  }
  wmove(stdscr, screen.cursor_row() - 1, screen.cursor_column() - 1);
  wrefresh(stdscr);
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
  }
  wrefresh(stdscr);
}

void TerminalFrontEnd::Redraw(const Screen& screen) {
  StopSignalsHeld held;
  FollowTerminalSize();
  // Nothing the terminal showed before the change is trusted: every cell and the cursor's
  // shape are sent again.
  werase(stdscr);
  clearok(curscr, TRUE);
  cursor_visibility_ = -1;
  Draw(screen);
}

TerminalFrontEnd::Input TerminalFrontEnd::ReadInput(int timeout_ms) {
  const auto started = std::chrono::steady_clock::now();
  wtimeout(stdscr, timeout_ms);
  wint_t ch = 0;
  errno = 0;
  int result = wget_wch(stdscr, &ch);
  wtimeout(stdscr, -1);
  if (result == ERR) {
    // A signal broke the wait, or nothing came in time; else the input has ended or failed.
    if (errno == EINTR) return {};
    if (timeout_ms >= 0 &&
        std::chrono::steady_clock::now() - started >= std::chrono::milliseconds(timeout_ms))
      return {};
    return {Input::kEnded, {}};
  }
  if (result == KEY_CODE_YES) {
    if (ch == KEY_RESIZE) return {Input::kResized, {}};
    const char* name = keyname(static_cast<int>(ch));
    if (std::optional<KeyPress> key =
            PcKeyOfCursesKey(static_cast<int>(ch), name ? name : "", naming_))
      return {Input::kKey, *key};
    return {};
  }
  if (ch != 27) {
    if (std::optional<KeyPress> key = PcKeyOfCharacter(static_cast<char32_t>(ch)))
      return {Input::kKey, *key};
    return {};
  }

  // Esc: a lone one has been told apart by the escape delay; what came with it makes the Alt key.
  wtimeout(stdscr, 0);
  wint_t next = 0;
  int next_result = wget_wch(stdscr, &next);
  wtimeout(stdscr, -1);
  if (next_result == OK) {
    if (std::optional<std::uint8_t> scan = AltLetterScan(static_cast<char32_t>(next)))
      return {Input::kKey, Extended(*scan)};
    unget_wch(static_cast<wchar_t>(next));
  } else if (next_result == KEY_CODE_YES) {
    const char* name = keyname(static_cast<int>(next));
    std::optional<KeyPress> key =
        PcKeyOfCursesKey(static_cast<int>(next), name ? name : "", naming_);
    if (key && key->scan >= 59 && key->scan <= 68) return {Input::kKey, Extended(key->scan + 45)};
    if (key && (key->scan == 133 || key->scan == 134))
      return {Input::kKey, Extended(key->scan + 6)};
    ungetch(static_cast<int>(next));
  }
  return {Input::kKey, KeyPress{27, 0}};
}

KeyPress TerminalFrontEnd::NextKey(const Screen& screen, WaitKind) {
  Draw(screen);
  for (;;) {
    if (!typed_.empty()) {
      KeyPress key = typed_.front();
      typed_.pop_front();
      return key;
    }
    Input input = ReadInput(-1);
    switch (input.kind) {
      case Input::kKey:
        return input.key;
      case Input::kResized:
        Redraw(screen);
        break;
      case Input::kNothing:
        break;
      case Input::kEnded:
        EndOfInput(screen);
    }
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

std::uint32_t TerminalFrontEnd::TicksSinceMidnight() {
  return RealTicksSinceMidnight();
}

void TerminalFrontEnd::Bell() {
  StopSignalsHeld held;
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
    Draw(screen);
    endwin();
    terminal_taken = false;
    SetStopHook(nullptr);
    shown_screen = &screen;
    PrintLastScreen();
  }
  // Messages go to standard error, unless that is the very terminal the last screen is in,
  // where they stand already (a run-time error's report is on the screen).
  if (!SameTerminal(STDOUT_FILENO, STDERR_FILENO)) {
    for (const std::string& error : errors_) {
      std::string line = error + "\n";
      WriteAll(STDERR_FILENO, line.data(), line.size());
    }
  }
  // What the screen does not show goes below it in any case.
  for (const std::string& note : notes_) {
    std::string line = note + "\n";
    WriteAll(STDERR_FILENO, line.data(), line.size());
  }
  std::exit(exit_status);
}

}  // namespace platform
