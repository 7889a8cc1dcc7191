// Why the last file operation of the DOS layer failed.
//
// Every operation of the layer that opens, creates, writes, flushes, closes, renames or deletes a
// file keeps the reason of its failure here, at the call that failed: the errno of the system
// call, or a refusal of the layer's own that has none. With it go the DOS path the operation was
// given and the host path it tried, so that a message can say which file, why, and where it was
// looked for. A failure stays until the next one replaces it; a successful operation leaves it
// alone, so a reader matches it to its file by the path. The messages that tell it are made in
// one place (support/file_failure.h).
#pragma once

#include <string>
#include <string_view>

// Refusals of the layer itself.
constexpr int DosErrorDriveNotMapped = -1;  // the path's drive stands for no host directory
constexpr int DosErrorNotAFile = -2;        // a device or other entry where a file is wanted
constexpr int DosErrorSymbolicLink = -3;    // a symbolic link where a file of the program's own belongs

struct DosFailureRecord {
  int Error = 0;         // errno or a DosError* code; 0 while nothing has failed
  std::string DosPath;   // fully qualified (DosFullPath)
  std::string HostPath;  // empty when the drive is not mapped
  bool Reading = false;  // the operation only read (an open for reading); else it would write
};

// A copy: a helper thread may keep a failure meanwhile.
DosFailureRecord DosLastFailure();
// Keeps a failure of an operation of this layer and returns false, so that a failing call can
// end in "return DosKeepFailure(...)".
bool DosKeepFailure(int error, std::string_view dosPath, std::string_view hostPath);
// DosKeepFailure for an operation that only reads: a refusal then is one to read, not to write.
bool DosKeepReadFailure(int error, std::string_view dosPath, std::string_view hostPath);
// Forgets the kept failure (tests, and a caller about to try again).
void DosForgetFailure();
// The system's reason for an error of DosFailureRecord, in lower case, as the line for the shell
// tells it: "permission denied", "read-only file system", "the disk is full".
std::string DosErrorText(int error);
