// Stopping from outside: SIGINT, SIGTERM, SIGHUP and SIGQUIT give the terminal back, remove the
// lock files this process holds and end the program with 128 + the signal number.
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
