// How a host directory entry looks to DOS, shared by the directory search and the file opens.
#pragma once

#include <sys/stat.h>

#include <string>

// Read-only when nobody has a write bit, or when we may not write the entry. The mode-bit half
// makes a chmod 0444 file read-only for root too, so the program refuses it for every user alike.
bool HostEntryIsReadOnly(const std::string& hostPath, const struct stat& status);
// Why such an entry may not be written: 0 when it may, EACCES for the mode bits, else the errno of
// the access test (EROFS on a read-only file system).
int HostWriteRefusal(const std::string& hostPath, const struct stat& status);
