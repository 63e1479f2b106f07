#include "platform/terminal/terminal_session.h"

#define NCURSES_NOMACROS
#include <curses.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>

#include "platform/signals.h"
#include "platform/terminal/last_screen.h"
#include "platform/terminal/terminfo.h"
#include "platform/write_all.h"

namespace platform::terminal_session {

namespace {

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
// Whether this program handles the keyboard's stop.
bool stop_taken = false;

// Bracketed paste: a paste comes between ESC [ 200 ~ and ESC [ 201 ~.
constexpr char kPasteOn[] = "\x1b[?2004h";
constexpr char kPasteOff[] = "\x1b[?2004l";

void NoteResize(int) {
  resized = 1;
}

// Ctrl+Z: the terminal is given back as at the end, the process stops, and once continued the
// program's screen and modes come back.
void StopForJobControl(int) {
  const int saved_errno = errno;
  sigset_t all, previous;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &previous);
  WriteAll(STDOUT_FILENO, std::string_view(modes_off, modes_off_length));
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
  WriteAll(STDOUT_FILENO, modes_on);
  WriteAll(STDOUT_FILENO, std::string_view(cursor_sequence, cursor_sequence_length));
  if (cursor_hidden) WriteAll(STDOUT_FILENO, hide_cursor);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  errno = saved_errno;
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

void PrintLastScreen() {
  if (shown_screen == nullptr) return;
  std::size_t n = FormatLastScreen(*shown_screen, shown_mode, last_screen_buffer,
                                   sizeof last_screen_buffer, shown_charset);
  WriteAll(STDOUT_FILENO, std::string_view(last_screen_buffer, n));
}

// Gives the terminal back from a signal handler: its saved modes, the end of the full-screen
// mode, and the last screen below whatever the terminal showed before.
void GiveBackFromSignal() {
  if (!terminal_taken) return;
  terminal_taken = false;
  if (termios_saved) tcsetattr(tty_fd, TCSANOW, &saved_termios);
  WriteAll(STDOUT_FILENO, std::string_view(exit_sequence, exit_sequence_length));
  PrintLastScreen();
}

sigset_t ResizeSet() {
  sigset_t winch;
  sigemptyset(&winch);
  sigaddset(&winch, SIGWINCH);
  return winch;
}

}  // namespace

void TakeSignals() {
  tty_fd = STDIN_FILENO;
  termios_saved = tcgetattr(tty_fd, &saved_termios) == 0;
  struct sigaction on_resize = {};
  on_resize.sa_handler = NoteResize;
  sigemptyset(&on_resize.sa_mask);
  sigaction(SIGWINCH, &on_resize, nullptr);
  struct sigaction stop = {};
  if (sigaction(SIGTSTP, nullptr, &stop) == 0 && stop.sa_handler == SIG_DFL) {
    stop.sa_handler = StopForJobControl;
    sigemptyset(&stop.sa_mask);
    stop.sa_flags = 0;
    sigaction(SIGTSTP, &stop, nullptr);
    stop_taken = true;
  }
  const sigset_t winch = ResizeSet();
  sigprocmask(SIG_BLOCK, &winch, nullptr);
}

void GiveSignalsBack() {
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(SIGWINCH, &default_action, nullptr);
  if (stop_taken) sigaction(SIGTSTP, &default_action, nullptr);
  stop_taken = false;
  const sigset_t winch = ResizeSet();
  sigprocmask(SIG_UNBLOCK, &winch, nullptr);
}

void TakeTerminal(const TerminalCharset& charset, bool cursor_shapes) {
  StopSignalsHeld held;
  PrepareModes(cursor_shapes);
  shown_charset = &charset;
  terminal_taken = true;
  SetStopHook(GiveBackFromSignal);
}

void Showing(const Screen& screen, ColourMode mode) {
  shown_screen = &screen;
  shown_mode = mode;
}

void SendModesOnce() {
  if (modes_sent) return;
  WriteAll(STDOUT_FILENO, modes_on);
  modes_sent = true;
}

void SendCursorStyle(std::string_view sequence) {
  if (sequence.size() >= sizeof cursor_sequence) return;
  cursor_sequence_length = sequence.size();
  sequence.copy(cursor_sequence, sequence.size());
  WriteAll(STDOUT_FILENO, sequence);
}

void NoteCursorHidden(bool hidden) {
  cursor_hidden = hidden;
}

bool TakeResize() {
  if (!resized) return false;
  resized = 0;
  return true;
}

sigset_t WaitMask() {
  sigset_t unblocked;
  sigprocmask(SIG_BLOCK, nullptr, &unblocked);
  sigdelset(&unblocked, SIGWINCH);
  return unblocked;
}

void GiveBack(const Screen& screen) {
  endwin();
  WriteAll(STDOUT_FILENO, std::string_view(modes_off, modes_off_length));
  terminal_taken = false;
  SetStopHook(nullptr);
  shown_screen = &screen;
  PrintLastScreen();
}

JobStopHeld::JobStopHeld() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_BLOCK, &stop, &previous_);
}

JobStopHeld::~JobStopHeld() {
  sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace platform::terminal_session
