// Owners and permission bits of the files a run makes. A base is the files of one user (the
// sysop's mailer, tosser and readers run as that user): a run as root, or as another member of the
// base's group, must not hand a file of it to itself or narrow its permission bits, or the next
// run of its owner and the tosser fail with "permission denied".
#pragma once

#include <sys/stat.h>

#include <string>

// A file just made at hostPath (open as fd) in a run as root takes the owner and group of its
// directory; in any other run, and where the file system keeps no owners, nothing changes.
void HostGiveDirectoryOwner(int fd, const std::string& hostPath);
// The regular file at hostPath (never through a link) takes the owner, group and permission bits
// of model: as root all three; as another user the bits, and the group where it is one of the
// user's. What the system refuses stays as it was (a file system without owners). False only when
// the file cannot be opened.
bool HostTakeOwnerAndMode(const std::string& hostPath, const struct stat& model);
