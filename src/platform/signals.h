// Stopping from outside: SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2,
// SIGXCPU and SIGXFSZ (each unless it was ignored at the start) give the terminal back, remove
// the lock files this process holds and its work files, and end the program with 128 + the
// signal number.
#pragma once

#include <csignal>

namespace platform {

// Installs the handlers. Called once at start, before a front end takes the terminal.
void InstallStopHandlers();
// Runs inside the handler before the locks go: must be safe in a signal handler. nullptr for none.
using StopHook = void (*)();
void SetStopHook(StopHook hook);

// Holds the stop signals back for its lifetime, so that a stop never lands in the middle of an
// update of the terminal; one that came meanwhile is handled at the end.
class StopSignalsHeld {
 public:
  StopSignalsHeld();
  ~StopSignalsHeld();
  StopSignalsHeld(const StopSignalsHeld&) = delete;
  StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace platform
