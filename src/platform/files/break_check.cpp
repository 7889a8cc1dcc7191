// Signal handlers and the break flag. The handlers of the deferred signals only set a flag of
// type sig_atomic_t, which is all an asynchronous handler may safely do.
#include "platform/files/break_check.h"

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <thread>

#include "platform/files/dos_file_io.h"
#include "platform/terminal/terminal.h"

namespace {

volatile sig_atomic_t BreakRecorded = 0;
// The signal that recorded the pending break; 0 for a break raised otherwise (a typed Ctrl-C).
volatile sig_atomic_t BreakSignal = 0;
// A pending break is acted on by the thread that runs the program (here at start-up), never by a
// helper: its handler ends the run, which only that thread may do.
const std::thread::id ProgramThread = std::this_thread::get_id();
bool CheckingOn = false;
FaultHandler Handler = nullptr;

enum class Trap { Deferred, Division, Crash };
struct TrappedSignal {
  int Signal;
  Trap Kind;
  struct sigaction Previous;
};
TrappedSignal Trapped[] = {
    {SIGINT, Trap::Deferred, {}}, {SIGTERM, Trap::Deferred, {}}, {SIGHUP, Trap::Deferred, {}},
    {SIGQUIT, Trap::Deferred, {}}, {SIGFPE, Trap::Division, {}},  {SIGSEGV, Trap::Crash, {}},
    {SIGBUS, Trap::Crash, {}},     {SIGILL, Trap::Crash, {}},     {SIGABRT, Trap::Crash, {}},
};
// Which entries of Trapped carry our handler (and so a previous action to go back to).
bool Installed[sizeof Trapped / sizeof Trapped[0]] = {};

void OnDeferredSignal(int sig) {
  BreakSignal = sig;
  BreakRecorded = 1;
}

void OnDivisionFault(int) {
  if (Handler) Handler(200);
  EmergencyEnd("zelvora: Division by zero");
}

// Gives the terminal back, then lets the signal take the course it had before (a core dump, or a
// sanitizer's report): raised again under the old action, it is delivered when this returns.
void OnCrashSignal(int sig) {
  for (size_t i = 0; i < sizeof Trapped / sizeof Trapped[0]; ++i) {
    if (Trapped[i].Signal != sig) continue;
    if (sigaction(sig, &Trapped[i].Previous, nullptr) != 0 && signal(sig, SIG_DFL) == SIG_ERR) _exit(128 + sig);
    Installed[i] = false;
  }
  RestoreTerminalFromSignal();
  raise(sig);
}

// A SIGBUS in a view whose file another program cut short is no crash: the view is made readable
// again (dos_file_io.h) and the run goes on to find the base changed. Any other is one.
void OnBusSignal(int sig, siginfo_t* info, void*) {
  if (info != nullptr && RescueRecordViewAt(info->si_addr)) return;
  OnCrashSignal(sig);
}

void (*FunctionFor(Trap kind))(int) {
  switch (kind) {
    case Trap::Deferred: return OnDeferredSignal;
    case Trap::Division: return OnDivisionFault;
    case Trap::Crash: return OnCrashSignal;
  }
  return OnDeferredSignal;
}

}  // namespace

void InstallFaultTraps(FaultHandler handler) {
  Handler = handler;
  for (size_t i = 0; i < sizeof Trapped / sizeof Trapped[0]; ++i) {
    if (Installed[i]) continue;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = FunctionFor(Trapped[i].Kind);
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (Trapped[i].Signal == SIGBUS) {
      action.sa_sigaction = OnBusSignal;
      action.sa_flags |= SA_SIGINFO;
    }
    // A signal whose handler cannot be installed keeps its default action, which still ends the
    // process; there is nothing better to do at start.
    Installed[i] = sigaction(Trapped[i].Signal, &action, &Trapped[i].Previous) == 0;
  }
}

void RemoveFaultTraps() {
  for (size_t i = 0; i < sizeof Trapped / sizeof Trapped[0]; ++i) {
    if (!Installed[i]) continue;
    Installed[i] = sigaction(Trapped[i].Signal, &Trapped[i].Previous, nullptr) != 0;
  }
  Handler = nullptr;
  CheckingOn = false;
  BreakRecorded = 0;
  BreakSignal = 0;
}

bool BreakPending() { return BreakRecorded != 0; }

void SetBreakCheck(bool on) {
  CheckingOn = on;
  if (on) PollBreak();
}

bool BreakCheckOn() { return CheckingOn; }

void PollBreak() {
  // The thread first: a helper that writes must not look at what the program's thread changes.
  if (std::this_thread::get_id() != ProgramThread || !CheckingOn || !BreakRecorded) return;
  BreakRecorded = 0;
  if (Handler) Handler(255);
}

void RaiseBreak() {
  BreakSignal = 0;
  BreakRecorded = 1;
}

BreakCause LastBreakCause() {
  switch (BreakSignal) {
    case SIGTERM: return BreakCause::Terminate;
    case SIGHUP: return BreakCause::HangUp;
    case SIGQUIT: return BreakCause::Quit;
    case SIGINT: return BreakCause::Interrupt;
    default: return BreakCause::CtrlBreak;
  }
}
