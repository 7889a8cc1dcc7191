// The kept failure of the DOS layer and the words for its errors (see dos_failure.h).
#include "platform/files/dos_failure.h"

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/files/dos_drives.h"

namespace {

// Guarded, as a helper thread's transfer may fail beside the program's own.
std::mutex FailureLock;
DosFailureRecord LastFailure;

struct ErrorWords {
  int Error;
  const char* Text;
};
// The reasons a sysop meets, in the words of the line for the shell; others take the system's.
const ErrorWords KnownErrors[] = {
    {DosErrorDriveNotMapped, "the drive is not mapped"},
    {DosErrorNotAFile, "not a regular file"},
    {DosErrorSymbolicLink, "a symbolic link stands in its place"},
    {EACCES, "permission denied"},
    {EPERM, "permission denied"},
    {EROFS, "read-only file system"},
    {ENOSPC, "the disk is full"},
    {EDQUOT, "the disk is full"},
    {ENOENT, "no such file or directory"},
    {ENOTDIR, "a part of the path is not a directory"},
    {EISDIR, "is a directory"},
    {EBUSY, "the file is in use"},
    {ETXTBSY, "the file is in use"},
    {EMFILE, "too many open files"},
    {ENFILE, "too many open files"},
    {EIO, "input/output error"},
    {ENAMETOOLONG, "the name is too long"},
    {EEXIST, "the file exists already"},
    {EFBIG, "file too large"},
    {EXDEV, "cannot rename across drives"},
};

bool KeepFailure(int error, std::string_view dosPath, std::string_view hostPath, bool reading) {
  DosFailureRecord failure;
  failure.Error = error;
  failure.DosPath = dosPath.empty() ? std::string() : DosFullPath(dosPath);
  failure.HostPath = std::string(hostPath);
  failure.Reading = reading;
  std::lock_guard<std::mutex> hold(FailureLock);
  LastFailure = std::move(failure);
  return false;
}

}  // namespace

DosFailureRecord DosLastFailure() {
  std::lock_guard<std::mutex> hold(FailureLock);
  return LastFailure;
}

bool DosKeepFailure(int error, std::string_view dosPath, std::string_view hostPath) {
  return KeepFailure(error, dosPath, hostPath, false);
}

bool DosKeepReadFailure(int error, std::string_view dosPath, std::string_view hostPath) {
  return KeepFailure(error, dosPath, hostPath, true);
}

void DosForgetFailure() {
  std::lock_guard<std::mutex> hold(FailureLock);
  LastFailure = DosFailureRecord();
}

std::string DosErrorText(int error) {
  for (const ErrorWords& known : KnownErrors)
    if (known.Error == error) return known.Text;
  std::string text = std::strerror(error);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}
