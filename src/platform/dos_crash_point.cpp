// The injected crash of the DOS layer: a count-down of mutating file operations that ends the
// process without any clean-up, so tests can stop a run at every step that changes the disk.
#include "platform/dos_crash_point.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "platform/dos_fs.h"
#include "platform/dos_fs_test_hooks.h"
#include "platform/dos_power_cut.h"

namespace {

// Operations still allowed before the crash; 0: no crash armed. Atomic, as a helper thread may
// write beside the program's own.
std::atomic<int64_t> OperationsLeft{0};
// The same count-down for a hold (SetHoldAtOperation).
std::atomic<int64_t> OperationsBeforeHold{0};

}  // namespace

bool CrashPointArmed() { return OperationsLeft.load() != 0 || OperationsBeforeHold.load() != 0; }

void SetCrashAfterOperations(int64_t n) { OperationsLeft = n > 0 ? n : 0; }

void SetHoldAtOperation(int64_t n) { OperationsBeforeHold = n > 0 ? n : 0; }

void PassMutatingOperation() {
  int64_t beforeHold = OperationsBeforeHold.load();
  while (beforeHold != 0 && !OperationsBeforeHold.compare_exchange_weak(beforeHold, beforeHold - 1)) {
  }
  if (beforeHold == 1) raise(SIGSTOP);
  int64_t left = OperationsLeft.load();
  while (left != 0 && !OperationsLeft.compare_exchange_weak(left, left - 1)) {
  }
  if (left != 1) return;
  CutPowerIfRecorded();
  _exit(CrashExitCode);
}
