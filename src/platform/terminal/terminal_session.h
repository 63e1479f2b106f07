// The terminal given back whatever stops the program, and taken again after a job-control stop.
// The modes this program sets beside curses, and the sequences that end them and the full-screen
// mode, are collected ahead, so that a signal handler can send them with write() alone: a stop
// signal gives the terminal its saved modes back and leaves the last screen below what it showed
// before; Ctrl+Z gives it back for the stop and, once the program is continued, brings back its
// screen and modes. Resizes are noted here for the front end.
#pragma once

#include <signal.h>

#include <string_view>

#include "platform/pc/screen.h"
#include "platform/pc/screen_text.h"
#include "platform/terminal/terminal_charset.h"

namespace platform::terminal_session {

// Saves the terminal's modes and takes the signals: resizes are noted by a handler of this
// program's own (curses then installs none), and held back but while the front end waits for
// input, so that none can slip in before the wait; a stop from the keyboard is handled, unless
// whoever started the program has it ignored.
void TakeSignals();
// Where the terminal is not taken after all, the signals are as they were.
void GiveSignalsBack();
// Curses has the terminal: what giving it back sends is collected (with the end of the cursor's
// shape where the terminal can set it), and from here on a stop signal gives it back.
void TakeTerminal(const TerminalCharset& charset, bool cursor_shapes);

// The screen being shown and its colours: what a stop signal leaves in the terminal.
void Showing(const Screen& screen, ColourMode mode);
// After the first drawing, the modes beside curses: the keypad's keys and bracketed paste.
void SendModesOnce();
// Sends the terminal's sequence for the cursor's shape, sent again when the program is continued
// after a stop.
void SendCursorStyle(std::string_view sequence);
// Whether the screen has the cursor hidden, for the same.
void NoteCursorHidden(bool hidden);

// Whether the terminal changed its size since the last call.
bool TakeResize();
// The signal mask of a wait for input: the present one, with resizes let through.
sigset_t WaitMask();

// At the end: curses ended, the modes undone, stop signals no longer give the terminal back, and
// the last screen printed below what the terminal showed before.
void GiveBack(const Screen& screen);

// Holds a job-control stop back while the screen is updated.
class JobStopHeld {
 public:
  JobStopHeld();
  ~JobStopHeld();
  JobStopHeld(const JobStopHeld&) = delete;
  JobStopHeld& operator=(const JobStopHeld&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace platform::terminal_session
