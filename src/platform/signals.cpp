#include "platform/signals.h"

#include <unistd.h>

#include "platform/dos/held_locks.h"

namespace platform {

namespace {

// Every signal whose default is to end the program that can come from outside: a keyboard, a
// hang-up, kill, a reader of the output that went away, timers and the resource limits.
constexpr int kStopSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE,
                                SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ};

volatile StopHook stop_hook = nullptr;

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kStopSignals) sigaddset(&set, sig);
  return set;
}

void OnStopSignal(int sig) {
  StopHook hook = stop_hook;
  if (hook != nullptr) hook();
  RemoveHeldLocks();
  _exit(128 + sig);
}

}  // namespace

void InstallStopHandlers() {
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  action.sa_mask = StopSet();  // a second stop waits for the first to finish
  for (int sig : kStopSignals) {
    // A signal ignored by whoever started the program (nohup, a background job) stays ignored.
    struct sigaction current = {};
    if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaction(sig, &action, nullptr);
  }
}

void SetStopHook(StopHook hook) {
  stop_hook = hook;
}

StopSignalsHeld::StopSignalsHeld() {
  sigset_t set = StopSet();
  sigprocmask(SIG_BLOCK, &set, &previous_);
}

StopSignalsHeld::~StopSignalsHeld() {
  sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace platform
