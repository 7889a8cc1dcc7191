// The crash point of the injected faults (SetCrashAfterOperations in dos_fs.h), shared by the
// files of the DOS layer that change the disk.
#pragma once

// Called first by every mutating file operation; ends the process when the crash point is reached.
void PassMutatingOperation();
// True while a crash point is set (SetCrashAfterOperations).
bool CrashPointArmed();
