// The dry run of the DOS layer: once it has begun, nothing the program does reaches the host disk,
// and yet every file operation behaves as it would on the disk, so the real run's code runs
// unchanged and counts what the real run would count.
//
// A file that is created, written, appended to or renamed lives in memory from then on (an
// anonymous memory file, memfd): an existing file is copied there when it is first opened for
// records, appended to or renamed, and a deleted one is only marked gone. Every later open, search,
// size and existence check sees these files first and the disk behind them. Directories are never
// created, so every entry is keyed by its host directory and its name without regard to case, as
// the DOS layer finds names. Nothing is locked: a lock is only tested (another program holding it
// still stops the run). When the process ends, the memory files go with it.
//
// The dry run costs memory: the files that the run reads as records (a copy each) and the files it
// writes, up to about twice the message base.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// From now on nothing reaches the disk: the dry run's record of file operations
// (dos_file_system.h) is installed over the one in use, which it calls for reads from the disk.
// There is no way back in a process.
void DosBeginDryRun();
bool DosDryRunActive();
// Bytes in the files that the dry run made and that have no file on the disk behind them: the
// room that the same operations would take on the disk beside the files that are there.
int64_t DosDryRunNewBytes();

// Looking needs read access only: a refusal to write a file or a directory (no permission, a
// read-only file or mount) that the real run would meet is kept, the first one, and the dry run
// goes on as if it might write, so that it shows the whole run to a user who may only read the
// installation. The first such refusal: the host path and its errno (EACCES, EPERM, EROFS). False
// when there was none.
bool DosDryRunWriteRefusal(std::string& hostPath, int& error);
