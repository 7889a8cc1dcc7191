// The terminal behind the virtual text screen.
//
// The screen toolkit (src/ui) draws into its own video memory and knows nothing of the host
// terminal; it hands that memory to the backend installed here whenever the screen must be
// visible, and takes its keys, bells and the end of the session from it. Three backends exist:
//  - the curses one, on a real terminal (stdin and stdout both terminals);
//  - the headless one, everywhere else (cron, pipes): it draws nothing, rings nothing, and every
//    key read gives Esc, so that nothing ever waits for a person who is not there;
//  - a scripted fake that tests install (tests/fixtures/fake_terminal.h).
// Only src/platform calls POSIX or curses.
#pragma once

#include <cstdint>
#include <string_view>

// How the cursor shows, taken from the toolkit's cursor shape.
enum class CursorLook : uint8_t { Hidden, Normal, Block };

// One key as the PC keyboard gives it: a plain character code, or an extended key (the BIOS
// gives a first code of 0) with its second code, the scan code (Up is 48h, F1 3Bh).
struct TerminalKey {
  bool Extended = false;
  uint8_t Code = 0;
};

struct TerminalBackend {
  // A person watches and types: waits wait, keys come from a keyboard.
  bool Interactive = false;
  // The terminal shows colours (the toolkit also honours NO_COLOR on its own).
  bool HasColours = false;
  // Shows the 80 x 25 cells (4000 bytes, character then attribute) and the cursor (1-based).
  void (*Present)(const uint8_t* video, int cursorColumn, int cursorRow, CursorLook look) = nullptr;
  bool (*KeyWaiting)() = nullptr;
  // Waits up to timeoutMs for a key; false when none came.
  bool (*ReadKey)(int timeoutMs, TerminalKey& key) = nullptr;
  void (*FlushKeys)() = nullptr;
  void (*Bell)() = nullptr;
  // Gives the terminal back as it was found; safe to call more than once.
  void (*Close)() = nullptr;
  // Lends the terminal to a child program: the program's screen is put away, the terminal shows
  // what it showed before the program started, and the notice (code page 437) is written on the
  // line after the cursor, highlighted, with the cursor on the line below it.
  void (*Lend)(const uint8_t* notice, int length) = nullptr;
  // Takes a lent terminal back; the next presentation draws the whole screen anew.
  void (*Reclaim)() = nullptr;
};

// Picks the backend for this process: curses when stdin and stdout are terminals and curses can
// start, headless otherwise. Keeps a backend that a test installed with UseTerminal.
void OpenTerminal();
// From now on OpenTerminal keeps the headless backend, also on a terminal: for the runs whose
// output is text on standard output (the dry run, the offender listing).
void StayHeadless();
// Installs a backend (tests); nullptr returns to the headless one.
void UseTerminal(const TerminalBackend* backend);
// The backend in use: the headless one until OpenTerminal or UseTerminal chose another.
const TerminalBackend& Terminal();
// Gives the terminal back; the toolkit cannot draw afterwards (the headless backend takes over).
void CloseTerminal();

// Lend and Reclaim of the backend in use, around a child program's run.
void LendTerminal(std::string_view notice);
void ReclaimTerminal();

// Milliseconds of the host's monotonic clock, for throttling the presentation only.
uint64_t MonotonicMilliseconds();

// Gives the terminal back with async-signal-safe calls only (terminal modes, leaving the alternate
// screen, cursor and colours back to normal); for signal handlers.
void RestoreTerminalFromSignal();

// The last way out, for a fault that struck while the run was already ending: restores the
// terminal with async-signal-safe calls only, writes the line and a newline to standard error
// and ends the process with exit code 1 at once.
[[noreturn]] void EmergencyEnd(const char* line);
