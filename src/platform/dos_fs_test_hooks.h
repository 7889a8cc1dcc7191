// Faults that tests and fuzz targets inject into the file seam (dos_fs.h): a full disk, a crash at
// a chosen operation, a power cut, failing background syncs, a given free space. Product code
// never includes this header.
#pragma once

#include <cstdint>
#include <vector>

// After this many more bytes have been written through RecordWrite/TextWriteLine, every further
// write transfers nothing, as on a full disk. A negative value (the default) injects nothing.
void SetWriteFaultAfterBytes(int64_t bytes);
// While starts is set, every write through RecordWrite/TextWriteLine appends to it the number of
// bytes written before it since this call: each is a budget for SetWriteFaultAfterBytes that lets
// that write take nothing (and one more, a single byte). nullptr ends the trace.
void TraceWritesForTest(std::vector<int64_t>* starts);
// The process ends at once (_exit with CrashExitCode, no clean-up, like a kill or a power cut)
// when it reaches the n-th mutating file operation from now: record or text file create, write,
// truncate or append, rename, delete. The n-th operation itself is not carried out. n <= 0 (the
// default) injects nothing.
constexpr int CrashExitCode = 86;
void SetCrashAfterOperations(int64_t n);
// The process stops itself (SIGSTOP) when it reaches the n-th mutating file operation from now,
// before carrying it out, and carries it out once it is continued (SIGCONT): a test can look at,
// or run another program beside, a run held at any step that changes the disk. Counted like the
// crash point, and, like it, makes the operations come from one thread. n <= 0 holds nowhere.
void SetHoldAtOperation(int64_t n);
// While on, every background start of a write-back that RecordStartWriteBack asks for fails, as on
// a disk that cannot write back, so the RecordFlush that follows reports a failure.
void SetBackgroundSyncFaultForTest(bool failing);
// While on, RecordMapForReading maps nothing, as on a host whose file system cannot be mapped:
// the passes read the file record by record instead.
void RefuseRecordViewsForTest(bool refused);
// Every mapped drive reports this many free bytes (clamped like the real figure), as a small or
// nearly full disk would. A negative value (the default) reports the real free space.
void SetDiskFreeForTest(int64_t bytes);
// From now on every change of the disk through this layer is recorded for a power cut, against
// what each file and directory held at its last successful sync (the disk as it stands now counts
// as synced). A power cut then comes at the crash point above, just before the process ends, and
// at the normal end of the process (exit), unless CutPower came first.
void RecordForPowerCut();
// The disk as a power cut now would leave it: every file written since recording began is cut
// back to what it held at its last successful RecordFlush, and in every directory whose names
// changed since its last successful DosSyncDirectory those changes are taken back (a file created
// since disappears, a renamed or deleted one is back under its old name with what it held at its
// last sync). A sync that RecordStartWriteBack started counts for nothing. The recording ends.
void CutPower();
