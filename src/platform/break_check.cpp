// Signal handlers and the break flag. The handlers of the deferred signals only set a flag of
// type sig_atomic_t, which is all an asynchronous handler may safely do.
#include "platform/break_check.h"

#include <signal.h>
#include <string.h>

#include "platform/terminal.h"

namespace {

volatile sig_atomic_t BreakRecorded = 0;
bool CheckingOn = false;
FaultHandler Handler = nullptr;

const int DeferredSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
const int CrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGABRT};
struct sigaction PreviousCrashActions[4];

void OnDeferredSignal(int) { BreakRecorded = 1; }

void OnDivisionFault(int) {
  if (Handler) Handler(200);
  EmergencyEnd("zelvora: Division by zero");
}

// Gives the terminal back, then lets the signal take the course it had before (a core dump, or a
// sanitizer's report); a fault signal that returns here strikes again under the old action.
void OnCrashSignal(int sig) {
  for (int i = 0; i < 4; ++i) {
    if (CrashSignals[i] == sig) sigaction(sig, &PreviousCrashActions[i], nullptr);
  }
  RestoreTerminalFromSignal();
  raise(sig);
}

bool Install(int sig, void (*function)(int), struct sigaction* previous) {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = function;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  return sigaction(sig, &action, previous) == 0;
}

}  // namespace

void InstallFaultTraps(FaultHandler handler) {
  Handler = handler;
  // A handler that cannot be installed leaves that signal with its default action, which still
  // ends the process; there is nothing better to do at start.
  for (int sig : DeferredSignals) {
    if (!Install(sig, OnDeferredSignal, nullptr)) continue;
  }
  if (!Install(SIGFPE, OnDivisionFault, nullptr)) { /* default action: the process ends */ }
  for (int i = 0; i < 4; ++i) {
    if (!Install(CrashSignals[i], OnCrashSignal, &PreviousCrashActions[i])) continue;
  }
}

bool BreakPending() { return BreakRecorded != 0; }

void SetBreakCheck(bool on) {
  CheckingOn = on;
  if (on) PollBreak();
}

bool BreakCheckOn() { return CheckingOn; }

void PollBreak() {
  if (!CheckingOn || !BreakRecorded) return;
  BreakRecorded = 0;
  if (Handler) Handler(255);
}

void RaiseBreak() { BreakRecorded = 1; }
