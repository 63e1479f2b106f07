#include "platform/terminal/terminal_front_end.h"

#define NCURSES_NOMACROS
#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos/held_locks.h"
#include "platform/pc/cp437.h"
#include "platform/pc/pc_keys.h"
#include "platform/pc/real_clock.h"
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

// Cursor keys with modifiers, by the names terminfo gives them: the digit is 2 for Shift, 3 Alt,
// 4 Alt+Shift (as Alt), 5 Ctrl, 6 Ctrl+Shift (as Ctrl), 7 Ctrl+Alt and 8 all three (as Alt).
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
      case '4':
      case '7':
      case '8':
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
const TerminalCharset* shown_charset = nullptr;
char last_screen_buffer[96 * 1024];
bool terminal_taken = false;
// The modes this program sets beside curses (the keypad's keys, bracketed paste) and what ends
// them and gives back the terminal's own cursor shape.
std::string modes_on;
char modes_off[128];
std::size_t modes_off_length = 0;
bool modes_sent = false;
// The cursor's shape as last set, sent again when the program is continued after a stop.
char cursor_sequence[32];
std::size_t cursor_sequence_length = 0;
// The terminal's sequence that hides the cursor, and whether the screen has it hidden.
std::string hide_cursor;
bool cursor_hidden = false;
volatile sig_atomic_t resized = 0;

// Bracketed paste: a paste comes between ESC [ 200 ~ and ESC [ 201 ~.
constexpr char kPasteOn[] = "\x1b[?2004h";
constexpr char kPasteOff[] = "\x1b[?2004l";

void NoteResize(int) {
  resized = 1;
}

void WriteAll(int fd, const char* data, std::size_t length);

// Ctrl+Z: the terminal is given back as at the end, the process stops, and once continued the
// program's screen and modes come back.
void StopForJobControl(int) {
  const int saved_errno = errno;
  sigset_t all, previous;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &previous);
  WriteAll(STDOUT_FILENO, modes_off, modes_off_length);
  endwin();
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTSTP, &action, nullptr);
  kill(getpid(), SIGTSTP);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // the process stops here until it is continued
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  action.sa_handler = StopForJobControl;
  sigaction(SIGTSTP, &action, nullptr);
  wrefresh(curscr);
  WriteAll(STDOUT_FILENO, modes_on.data(), modes_on.size());
  WriteAll(STDOUT_FILENO, cursor_sequence, cursor_sequence_length);
  if (cursor_hidden) WriteAll(STDOUT_FILENO, hide_cursor.data(), hide_cursor.size());
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  errno = saved_errno;
}

// Holds a job-control stop back while the screen is updated.
class JobStopHeld {
 public:
  JobStopHeld() {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_BLOCK, &stop, &previous_);
  }
  ~JobStopHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  JobStopHeld(const JobStopHeld&) = delete;
  JobStopHeld& operator=(const JobStopHeld&) = delete;

 private:
  sigset_t previous_;
};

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

int CollectModesOffByte(int ch) {
  if (modes_off_length < sizeof modes_off) modes_off[modes_off_length++] = static_cast<char>(ch);
  return ch;
}

std::string modes_on_collected;
int CollectModesOnByte(int ch) {
  modes_on_collected.push_back(static_cast<char>(ch));
  return ch;
}

// What is sent beside curses, and what endwin() sends, in its order, collected ahead so that a
// signal handler can send them with write() alone.
void PrepareModes(bool cursor_shapes) {
  modes_on_collected.clear();
  if (const char* smkx = Capability("smkx")) tputs(smkx, 1, CollectModesOnByte);
  modes_on = modes_on_collected + kPasteOn;
  modes_on_collected.clear();
  if (const char* civis = Capability("civis")) tputs(civis, 1, CollectModesOnByte);
  hide_cursor = modes_on_collected;
  modes_off_length = 0;
  for (char c : std::string_view(kPasteOff)) CollectModesOffByte(c);
  if (const char* se = Capability("Se"); se != nullptr && cursor_shapes)
    tputs(se, 1, CollectModesOffByte);
  if (const char* rmkx = Capability("rmkx")) tputs(rmkx, 1, CollectModesOffByte);
  exit_sequence_length = 0;
  for (const char* capability : {"sgr0", "op", "cnorm"}) {
    if (const char* value = Capability(capability)) tputs(value, 1, CollectExitByte);
  }
  for (std::size_t i = 0; i < modes_off_length; ++i) CollectExitByte(modes_off[i]);
  if (const char* rmcup = Capability("rmcup")) tputs(rmcup, 1, CollectExitByte);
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
  std::size_t n = FormatLastScreen(*shown_screen, shown_mode, last_screen_buffer,
                                   sizeof last_screen_buffer, shown_charset);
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

// The terminal's key sequences by their terminfo names and curses codes. The mouse's is left
// out: a mouse report is longer than its introducer, and this program never asks for one.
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
constexpr const char* kModifiedKeyStems[] = {"kUP",  "kDN",  "kLFT", "kRIT", "kHOM",
                                             "kEND", "kPRV", "kNXT", "kIC",  "kDC"};

// The escape sequences the terminal type names for its keys, with their PC keys.
std::vector<KeySequence> TerminfoSequences(KeyNaming naming) {
  std::vector<KeySequence> sequences;
  auto add = [&](const char* name, int code) {
    const char* value = Capability(name);
    if (value == nullptr || value[0] != '\x1b' || value[1] == '\0') return;
    sequences.push_back({value, PcKeyOfCursesKey(code, name, naming)});
  };
  for (const TerminfoKey& key : kTerminfoKeys) add(key.name, key.code);
  for (int n = 1; n <= 63; ++n) add(("kf" + std::to_string(n)).c_str(), KEY_F(n));
  for (const char* stem : kModifiedKeyStems) {
    for (char digit = '2'; digit <= '8'; ++digit) add((std::string(stem) + digit).c_str(), 0);
  }
  return sequences;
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
  if (code >= KEY_F(1) && code <= KEY_F(63)) return PcFunctionKey(code - KEY_F(0), naming);
  return NamedCursorKey(name);
}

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

std::size_t FormatLastScreen(const Screen& screen, ColourMode mode, char* buffer, std::size_t size,
                             const TerminalCharset* charset) {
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
      if (cell.ch == 0) {
        out.Put(" ");
      } else if (charset != nullptr) {
        const TerminalCharset::Printed& glyph = charset->printed[cell.ch];
        out.Put(std::string_view(glyph.bytes, glyph.length));
      } else {
        out.Put(Cp437ToUtf8(cell.ch));
      }
    }
    if (coloured) out.Put("\x1b[0m");
    out.Put("\r\n");
  }
  return out.length;
}

std::string LastScreenText(const Screen& screen, ColourMode mode, const TerminalCharset* charset) {
  std::string text(96 * 1024, '\0');
  text.resize(FormatLastScreen(screen, mode, text.data(), text.size(), charset));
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
  static TerminalFrontEnd front_end;
  front_end.charset_ = CharsetOfCodeset(ChooseLocaleCodeset());
  tty_fd = STDIN_FILENO;
  termios_saved = tcgetattr(tty_fd, &saved_termios) == 0;

  // Resizes are noted by a handler of this program's own (curses then installs none), and held
  // back but while the front end waits for input, so that none can slip in before the wait.
  struct sigaction on_resize = {};
  on_resize.sa_handler = NoteResize;
  sigemptyset(&on_resize.sa_mask);
  sigaction(SIGWINCH, &on_resize, nullptr);
  // A stop from the keyboard, unless whoever started the program has it ignored.
  struct sigaction stop = {};
  if (sigaction(SIGTSTP, nullptr, &stop) == 0 && stop.sa_handler == SIG_DFL) {
    stop.sa_handler = StopForJobControl;
    sigemptyset(&stop.sa_mask);
    stop.sa_flags = 0;
    sigaction(SIGTSTP, &stop, nullptr);
  }
  sigset_t winch;
  sigemptyset(&winch);
  sigaddset(&winch, SIGWINCH);
  sigprocmask(SIG_BLOCK, &winch, nullptr);
  // Where the terminal is not taken after all, the signals are as they were.
  auto give_signals_back = [&] {
    struct sigaction default_action = {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(SIGWINCH, &default_action, nullptr);
    if (stop.sa_handler == StopForJobControl) sigaction(SIGTSTP, &default_action, nullptr);
    sigprocmask(SIG_UNBLOCK, &winch, nullptr);
  };

  SCREEN* terminal = newterm(nullptr, stdout, stdin);
  if (terminal == nullptr) {
    give_signals_back();
    message = unknown;
    return nullptr;
  }
  FollowTerminalSize();
  if (COLS < kScreenColumns || LINES < kScreenRows) {
    endwin();
    delscreen(terminal);
    give_signals_back();
    message = "this terminal has " + std::to_string(COLS) + " columns and " +
              std::to_string(LINES) + " rows; the program needs at least 80 x 25.";
    return nullptr;
  }

  // Line drawing that the terminal's alternate set would send as a byte from 128 to 159 (ansi's
  // pound sign) is shown as its plain character: an 8-bit terminal takes that for a control.
  if (!front_end.charset_.utf8) {
    const char* acsc = Capability("acsc");
    for (std::size_t i = 0; acsc != nullptr && acsc[i] != '\0' && acsc[i + 1] != '\0'; i += 2) {
      const auto sent = static_cast<unsigned char>(acsc[i + 1]);
      if (sent < 0x80 || sent >= 0xA0) continue;
      for (int byte = 0; byte < 256; ++byte) {
        TerminalCharset::Glyph& glyph = front_end.charset_.screen[byte];
        if (glyph.line_drawing && glyph.ch == static_cast<unsigned char>(acsc[i]))
          glyph = {static_cast<char32_t>(PlainCharacter(static_cast<std::uint8_t>(byte))), false};
      }
    }
  }
  front_end.shapes_ = Capability("Ss") != nullptr;
  {
    StopSignalsHeld held;
    PrepareModes(front_end.shapes_);
    shown_charset = &front_end.charset_;
    terminal_taken = true;
    SetStopHook(GiveBackFromSignal);
  }
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  // The input is read and decoded here, not by curses; an update is never cut short for it.
  typeahead(-1);
  front_end.naming_ = KeyNamingOfTerminal(term);
  front_end.escape_delay_ = EscapeDelayOf(std::getenv("ESCDELAY"));
  front_end.decoder_.emplace(TerminfoSequences(front_end.naming_), front_end.charset_.utf8,
                             front_end.charset_.input);
  if (!NoColourAsked(std::getenv("NO_COLOR")) && has_colors() && start_color() == OK)
    front_end.mode_ = COLORS >= 16 ? ColourMode::kSixteen : ColourMode::kEight;
  // Eight colours make 64 combinations of text colour and background, one more than the pairs
  // a terminal with 64 gives beside pair 0. Pair 0 is then light grey on black, sent as those
  // colours. A terminal that erases in its own colours rather than the background set
  // (without back_color_erase) is sent blanks instead: its own need not be grey on black.
  if (front_end.mode_ == ColourMode::kEight && COLOR_PAIRS <= 64 &&
      assume_default_colors(COLOR_WHITE, COLOR_BLACK) == OK) {
    front_end.grey_on_black_is_pair_0_ = true;
    if (!back_color_erase) {
      clear_screen = nullptr;
      clr_eos = nullptr;
      clr_eol = nullptr;
      clr_bol = nullptr;
      erase_chars = nullptr;
    }
  }
  shown_mode = front_end.mode_;
  return &front_end;
}

short TerminalFrontEnd::PairOf(int fg, int bg) {
  const int index = mode_ == ColourMode::kSixteen ? fg : fg & 7;
  // Light grey on black is pair 0, which curses paints so itself (see Open).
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
  shown_screen = &screen;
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
  if (!modes_sent) {
    WriteAll(STDOUT_FILENO, modes_on.data(), modes_on.size());
    modes_sent = true;
  }
  ShowCursorShape(screen.cursor_shape());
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
    cursor_hidden = visibility == 0;
    cursor_style_ = -1;  // showing the cursor may have set the terminal's own style again
  }
  // The PC's cursors blink: a blinking underline (DECSCUSR 3) and a blinking block (1).
  const int style = visibility == 2 ? 1 : 3;
  if (shapes_ && visibility != 0 && style != cursor_style_) {
    if (const char* ss = Capability("Ss")) {
      const char* sequence = tiparm(ss, style);
      if (sequence != nullptr && std::strlen(sequence) < sizeof cursor_sequence) {
        cursor_sequence_length = std::strlen(sequence);
        std::memcpy(cursor_sequence, sequence, cursor_sequence_length);
        WriteAll(STDOUT_FILENO, sequence, cursor_sequence_length);
      }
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
    cursor_hidden = true;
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
    if (resized) {
      resized = 0;
      return {Input::kResized, {}};
    }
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
    sigset_t unblocked;
    sigprocmask(SIG_BLOCK, nullptr, &unblocked);
    sigdelset(&unblocked, SIGWINCH);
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
    endwin();
    WriteAll(STDOUT_FILENO, modes_off, modes_off_length);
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
