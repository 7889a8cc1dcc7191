// The reply linker's run at the end of a run: TSUTIL.EXE started with the command tail
// " link -t -a", with the terminal lent to it, and what its start result means.
//
// Two layers. ExecSwapped runs a program with a command tail and knows nothing of the linker;
// RunLinkerStep turns its result into screens and messages. The program's memory stays where it
// is while the child runs (the child is a process of its own), so nothing is swapped out and no
// swap storage is needed; the name and the result contract stay those of a swapping run.
//
// ExecSwapped's result:
//   0                  the child ran; its own exit code is not looked at
//   ExecRefused        no child could be created for want of memory or processes: the linker
//                      did not run, and RunLinkerStep explains it in the refusal box
//   2, 3, 4, 5, 8, ... the child could not be started: the DOS error code of the start
//                      (platform/files/child_program.h), ended through FatalError with its message
//   1                  "swap error": never returned, as there is no swap storage to fail
// The emergency exit codes 253, 254 and 255 (memory not restored after the child) have no cause
// here either: the process never ends with them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr uint16_t ExecRefused = 0xFFFF;

// The command tail is split at blanks into the child's arguments (no shell, no quoting); the
// child runs in the current directory.
uint16_t ExecSwapped(std::string_view path, std::string_view tail);
// The message for a start result other than 0 and ExecRefused.
std::string ExecResultMessage(uint16_t code);

// Runs the linker when RunLinker is on and LinkerPath is set: the closing effect, the screen found
// at start with the one highlighted "attempt to execute" line, the linker with the terminal, then
// the program's screen again. A start that fails ends the run through FatalError (the new base is
// in place by then); a refused one shows the refusal box, and the run goes on.
void RunLinkerStep();

// The refusal box (tests): drawn, not waited for.
void DrawRefusalBox();
