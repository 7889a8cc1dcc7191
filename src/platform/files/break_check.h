// Ctrl-Break checking and the run-time faults that end a run.
//
// A Ctrl-C (our Ctrl-Break), SIGTERM, SIGHUP or SIGQUIT only records itself in the signal handler;
// the program acts on it at safe points, where PollBreak runs the registered fault handler with
// code 255. Safe points are the console waits and key reads, the drawing operations (src/ui) and
// the start of every RecordRead and RecordWrite (dos_fs), so that a long pass without drawing
// still stops. While checking is off (SetBreakCheck(false), for stretches that must not be cut,
// such as the brief sort's hand-over) a break waits until it is switched on again.
//
// SIGFPE (an integer division by zero in our own arithmetic) cannot be resumed: its handler runs
// the fault handler with code 200 at once, and ends the process through EmergencyEnd if that
// returns. Crash signals (SIGSEGV, SIGBUS, SIGILL, SIGABRT) give the terminal back and then take
// their previous course, except a SIGBUS in a record view whose file was cut short, which the
// view's rescue answers (dos_file_io.h).
#pragma once

using FaultHandler = void (*)(int code);

// Installs the signal handlers (once) and the handler that PollBreak and SIGFPE call.
void InstallFaultTraps(FaultHandler handler);
// Puts the signals' previous actions back, switches checking off and forgets a pending break
// (tests, so that Ctrl-C stops the test program again).
void RemoveFaultTraps();
// A break was recorded and not yet handled.
bool BreakPending();
// Switches the acting on breaks on or off; switching on acts on a waiting break at once.
void SetBreakCheck(bool on);
bool BreakCheckOn();
// At a safe point: with checking on and a break recorded, clears it and calls the fault handler
// with 255 (which normally ends the run).
void PollBreak();
// Records a break as the signal handler does (tests; also a typed Ctrl-C in raw key modes).
void RaiseBreak();

// What the last recorded break was: a Ctrl-C typed in a raw key mode (or raised by a test), or
// one of the signals that stand for a break. Kept after PollBreak has acted on it, so that the
// fault handler can name it.
enum class BreakCause { CtrlBreak, Interrupt, Terminate, HangUp, Quit };
BreakCause LastBreakCause();
