// The one way to give up and the one way to end a run.
//
// FatalError shows the message in the error box, cut to 80 characters, and writes it whole to
// standard error as one clean line, "zelvora: " + message: without a terminal at once, on a
// terminal once the terminal is given back, so that it stays in the shell's scrollback after the
// box has gone. It removes every file the run made and has not put in place (the .NEW files while
// they are disposable, the sort's work file, a netmail draft; msgbase/new_files.h) and ends the
// run through NormalExit with exit code 1. NormalExit restores the operator's drive, directory and
// screen and ends the process, with exit code 0 after a good run. FatalErrorExitHandler turns the
// faults of the run time (division by zero, exhausted memory, Ctrl-Break and its kin) into a
// FatalError with the message of its code, once.
#pragma once

#include <string>
#include <string_view>

// Shows the message in the error box, removes the files the run made and ends the run.
[[noreturn]] void FatalError(std::string_view message);
// The same, with another line for the shell than the box shows: the box keeps its designed text,
// the line says the rest (the file and the system's reason, what was done before the failure).
[[noreturn]] void FatalErrorWithLine(std::string_view message, std::string_view line);
// A failed operation on the file dosPath: the line adds its reason (support/file_failure.h),
// "Unable to open C:\Fd\Fd.Sys: permission denied".
[[noreturn]] void FatalFileError(std::string_view message, std::string_view dosPath);
// A message that names no single file: the line adds the file of the last failure and its reason.
[[noreturn]] void FatalLastFileError(std::string_view message);
// Something the run could not do but goes on without (a report, a notice for the mailer): one
// line "zelvora: warning: " + warning on standard error, at once without a terminal, after the
// terminal is given back on one. The exit code stays as the run ends.
void WarnTheShell(std::string_view warning);
// One line "zelvora: " + note on standard error, of a run that goes on: at once without a
// terminal, on a terminal once it is given back (as a fatal error's line). A dry run changed
// nothing: it says "zelvora: dry run: " + dryRunNote, which tells what the run would do.
void NoteOnStandardError(std::string_view note, std::string_view dryRunNote);
// Restores the operator's drive, directory and screen and ends the process.
[[noreturn]] void NormalExit();

// ---- Runs inside another program ----
//
// The program ends its process at the end of every run. The fuzz targets, and tests that follow a
// run to its very end, run the program's phases in their own process, one run after another; for
// them EndRunsInProcess(true) brings every end back to the caller. FatalError then does all it
// does on the way out (the error box, the removal of the half-written files, NormalExit's return
// to the operator's drive, directory and screen), and NormalExit, where it would end the process,
// resets the state of the way out, so that the next run starts as in a fresh process, and throws:
// FatalErrorRaised with the message after a fatal error, RunEnded after a good run. What a phase
// holds when the exception passes through it (the open message files, the sort engine's memory
// and work file) it gives back on the way.
struct FatalErrorRaised {
  std::string Message;  // as the box shows it
  std::string Line;     // as the line for the shell says it, without "zelvora: "
};
struct RunEnded {};
void EndRunsInProcess(bool inProcess);

// Set by FatalError; NormalExit then ends the process with exit code 1.
extern bool FatalErrorOccurred;

// "Bye, " + SysopFirstName + "." centred on row 25 in AttrStatus.
void ShowGoodbye();
// The closing animation: the upper half of the screen moves up, the lower half down, until black.
void CloseScreenEffect();

// Arms FatalErrorExitHandler and hooks it to the run time: Ctrl-Break and the ending signals
// (255), division by zero (200), exhausted memory (203), and uncaught exceptions.
void InstallExitHandler();
// Given the code of a fault: returns for 0; otherwise, the first time after InstallExitHandler,
// calls FatalError with the code's message. Later calls return (the handler has stood down).
void FatalErrorExitHandler(int code);
// The message of a fault code.
std::string FaultMessage(int code);
