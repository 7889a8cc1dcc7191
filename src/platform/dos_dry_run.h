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

// From now on nothing reaches the disk. There is no way back in a process.
void DosBeginDryRun();
bool DosDryRunActive();
// Bytes in the files that the dry run made and that have no file on the disk behind them: the
// room that the same operations would take on the disk beside the files that are there.
int64_t DosDryRunNewBytes();

// The first refusal to write that the dry run passed over (see DryRunOverlooksWriteRefusal): the
// host path and its errno (EACCES, EPERM, EROFS). False when there was none.
bool DosDryRunWriteRefusal(std::string& hostPath, int& error);

// ---- For the DOS layer (dos_fs.cpp, dos_file_io.cpp, dos_lock.cpp) ----

// Looking needs read access only: a refusal to write a file or a directory (no permission, a
// read-only file or mount) that the real run would meet is kept, the first one, and the dry run
// goes on as if it might write, so that it shows the whole run to a user who may only read the
// installation. True in a dry run for such a refusal: the caller then goes on. False otherwise.
bool DryRunOverlooksWriteRefusal(const std::string& hostPath, int error);

// What the dry run knows of a host path: nothing (the disk tells), a file in memory, or gone.
enum class DryRunEntry { OnDisk, InMemory, Gone };
// The state of the host path (its size when in memory).
DryRunEntry DryRunLookup(const std::string& hostPath, int64_t* size = nullptr);
// A new descriptor (its own position, open for reading and writing) on the file in memory; an
// existing file on the disk is copied into memory first. -1 when it is gone or cannot be copied.
int DryRunOpen(const std::string& hostPath);
// The file in memory, made empty (created when missing); a new descriptor on it, or -1. Like the
// disk, it refuses when the directory does not exist or may not be written, in Delete and Rename
// too.
int DryRunCreate(const std::string& hostPath);
// The file is gone from now on.
bool DryRunDelete(const std::string& hostPath);
// The target becomes the source's content, under the target's spelling, and the source is gone.
bool DryRunRename(const std::string& fromHostPath, const std::string& toHostPath);
// The files in memory of one host directory, by their spelling and size, and the names on the disk
// that are gone. A search merges them with what the directory holds.
struct DryRunDirectory {
  std::vector<std::pair<std::string, int64_t>> InMemory;
  std::vector<std::string> GoneKeys;  // names lower-cased
};
DryRunDirectory DryRunListing(const std::string& hostDirectory);
// The lower-case form that entries are keyed by (ASCII letters only, as the DOS layer compares).
std::string DryRunFold(const std::string& name);
