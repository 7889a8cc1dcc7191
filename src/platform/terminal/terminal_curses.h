// The curses backend of the terminal (platform-internal; the rest of the program goes through
// terminal.h).
#pragma once

#include "platform/terminal/terminal.h"

// Starts curses on stdin/stdout; nullptr (and the terminal untouched) when it cannot.
const TerminalBackend* OpenCursesTerminal();
// Async-signal-safe restore of the terminal modes and screen; nothing when curses is not active.
void CursesRestoreFromSignal();
