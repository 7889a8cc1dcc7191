// Choice of the terminal backend, the headless backend, and the ways out that give the terminal
// back.
#include "platform/terminal/terminal.h"

#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/terminal/terminal_curses.h"

namespace {

void HeadlessPresent(const uint8_t*, int, int, CursorLook) {}
bool HeadlessKeyWaiting() { return false; }
// Esc is the key that leaves every wait and every menu.
bool HeadlessReadKey(int, TerminalKey& key) {
  key = TerminalKey{false, 0x1B};
  return true;
}
void HeadlessNothing() {}
void HeadlessLend(const uint8_t*, int) {}

const TerminalBackend Headless = {
    false,           true,           HeadlessPresent, HeadlessKeyWaiting, HeadlessReadKey, HeadlessNothing,
    HeadlessNothing, HeadlessNothing, HeadlessLend,   HeadlessNothing,
};

const TerminalBackend* Current = &Headless;
bool InstalledByTest = false;
bool Opened = false;

void CloseTerminalAtExit() { CloseTerminal(); }

}  // namespace

void OpenTerminal() {
  if (InstalledByTest || Opened) return;
  Opened = true;
  if (isatty(STDIN_FILENO) != 1 || isatty(STDOUT_FILENO) != 1) return;
  const TerminalBackend* curses = OpenCursesTerminal();
  if (!curses) return;
  Current = curses;
  // The guard for every end that does not pass NormalExit (an exit() deep in a library).
  if (std::atexit(CloseTerminalAtExit) != 0) {
    CloseTerminal();  // without the guard the terminal is not risked: run headless
  }
}

void StayHeadless() { Opened = true; }

void UseTerminal(const TerminalBackend* backend) {
  Current = backend ? backend : &Headless;
  InstalledByTest = backend != nullptr;
}

const TerminalBackend& Terminal() { return *Current; }

void CloseTerminal() {
  Current->Close();
  if (!InstalledByTest) Current = &Headless;
}

void LendTerminal(std::string_view notice) {
  Current->Lend(reinterpret_cast<const uint8_t*>(notice.data()), static_cast<int>(notice.size()));
}

void ReclaimTerminal() { Current->Reclaim(); }

uint64_t MonotonicMilliseconds() {
  timespec ts{};
  if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return 0;  // never on Linux; 0 only delays presenting
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

void RestoreTerminalFromSignal() { CursesRestoreFromSignal(); }

void EmergencyEnd(const char* line) {
  RestoreTerminalFromSignal();
  // Nothing can be done when standard error is gone; the exit code still tells.
  if (write(STDERR_FILENO, line, strlen(line)) < 0 || write(STDERR_FILENO, "\n", 1) < 0) _exit(1);
  _exit(1);
}
