// The injected crash of the DOS layer: a count-down of mutating file operations that ends the
// process without any clean-up, so tests can stop a run at every step that changes the disk.
#include "platform/dos_crash_point.h"

#include <unistd.h>

#include "platform/dos_fs.h"
#include "platform/dos_fs_test_hooks.h"
#include "platform/dos_power_cut.h"

namespace {

// Operations still allowed before the crash; 0: no crash armed.
int64_t OperationsLeft = 0;

}  // namespace

void SetCrashAfterOperations(int64_t n) { OperationsLeft = n > 0 ? n : 0; }

void PassMutatingOperation() {
  if (OperationsLeft == 0) return;
  if (--OperationsLeft > 0) return;
  CutPowerIfRecorded();
  _exit(CrashExitCode);
}
