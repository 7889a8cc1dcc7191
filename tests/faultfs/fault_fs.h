// The faults that tests and fuzz targets inject into the file system: a record of file operations
// (platform/files/dos_file_system.h) that wraps the one in use and adds a full disk, a crash or a hold at
// a chosen operation, a power cut, failing background syncs, refused views and a given free space.
// The first call of any of these installs it (UseFaultFileSystem); UseFileSystem(nullptr) goes
// back to the host's record. With nothing armed every operation is the wrapped one's.
//
// The writer threads of a run write beside the program's own thread under this record as under
// the host's. Every mutating operation and every sync is carried out whole under one lock, so the
// count-downs, the write budget and the power-cut recorder see one operation at a time and none
// lands after a crash or a cut; which thread's operation is the n-th may differ from run to run.
#pragma once

#include <cstdint>
#include <vector>

// Installs the faults' record over the one in use (again: nothing changes).
void UseFaultFileSystem();

// After this many more bytes have been written through the record (record and text files), every
// further write transfers nothing, as on a full disk. A negative value (the default) injects
// nothing.
void SetWriteFaultAfterBytes(int64_t bytes);
// While starts is set, every write appends to it the number of bytes written before it since this
// call: each is a budget for SetWriteFaultAfterBytes that lets that write take nothing (and one
// more, a single byte). nullptr ends the trace.
void TraceWritesForTest(std::vector<int64_t>* starts);
// The process ends at once (_exit with CrashExitCode, no clean-up, like a kill or a power cut)
// when it reaches the n-th mutating file operation from now: a create, a write, a truncate, an
// open to append, a rename, a delete. The n-th operation itself is not carried out. n <= 0 (the
// default) injects nothing.
constexpr int CrashExitCode = 86;
void SetCrashAfterOperations(int64_t n);
// The process stops itself (SIGSTOP) when it reaches the n-th mutating file operation from now,
// before carrying it out, and carries it out once it is continued (SIGCONT): a test can look at,
// or run another program beside, a run held at any step that changes the disk. Counted like the
// crash point. n <= 0 holds nowhere.
void SetHoldAtOperation(int64_t n);
// While on, every write-back started behind the writer counts as failed, as on a disk that cannot
// write back, so the sync of that file that follows reports a failure (EIO).
void SetBackgroundSyncFaultForTest(bool failing);
// While on, no file is viewed, as on a host whose file system cannot be mapped: the passes read the
// file record by record instead.
void RefuseRecordViewsForTest(bool refused);
// Every mapped drive reports this many free bytes (clamped like the real figure), as a small or
// nearly full disk would. A negative value (the default) reports the real free space.
void SetDiskFreeForTest(int64_t bytes);
// From now on every change of the disk through the record is recorded for a power cut, against
// what each file and directory held at its last successful sync (the disk as it stands now counts
// as synced). A power cut then comes at the crash point above, just before the process ends, and
// at the normal end of the process (exit), unless CutPower came first.
void RecordForPowerCut();
// The disk as a power cut now would leave it: every file written since recording began is cut
// back to what it held at its last successful sync, and in every directory whose names changed
// since its last successful directory sync those changes are taken back (a file created since
// disappears, a renamed or deleted one is back under its old name with what it held at its last
// sync). A write-back started behind the writer counts for nothing. The recording ends.
void CutPower();
