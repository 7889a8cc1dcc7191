// The run lock on a directory; see dos_run_lock.h.
#include "platform/files/dos_run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/files/dos_drives.h"
#include "platform/files/dos_file_system.h"
#include "platform/files/dos_dry_run.h"

namespace {

int LockedDirectory = -1;
std::string LockedHostPath;

// The process that holds an flock on the directory, as the kernel lists it in /proc/locks
// ("1: FLOCK  ADVISORY  WRITE 4242 08:01:1234 0 EOF"); 0 when none is listed.
int FlockHolderOf(const struct stat& directory) {
  std::ifstream locks("/proc/locks");
  char wanted[64];
  std::snprintf(wanted, sizeof wanted, "%02x:%02x:%llu", major(directory.st_dev), minor(directory.st_dev),
                static_cast<unsigned long long>(directory.st_ino));
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, pid, file;
    if (!(fields >> number >> kind)) continue;
    if (kind == "->") fields >> kind;  // a waiter, listed under the lock it waits for
    if (!(fields >> mode >> access >> pid >> file)) continue;
    if (kind == "FLOCK" && file == wanted) return std::atoi(pid.c_str());
  }
  return 0;
}

std::string CommandOf(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

void TellHolder(const struct stat& directory, int& holderPid, std::string& holderProgram) {
  holderPid = FlockHolderOf(directory);
  holderProgram = holderPid > 0 ? CommandOf(holderPid) : std::string();
}

}  // namespace

RunLockResult DosLockRunDirectory(std::string_view dosDirectory, int& holderPid, std::string& holderProgram) {
  holderPid = 0;
  holderProgram.clear();
  std::string host;
  if (!DosHostPath(dosDirectory, host)) return RunLockResult::Unsupported;
  if (LockedDirectory >= 0 && host == LockedHostPath) return RunLockResult::Taken;
  DosUnlockRunDirectory();
  int fd = Fs().Open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return RunLockResult::Unsupported;
  struct stat st {};
  if (Fs().StatusOf(fd, &st) != 0) {
    Fs().Close(fd);
    return RunLockResult::Unsupported;
  }
  // The dry run takes no lock: it only tells a holder, which the lock would have met.
  if (DosDryRunActive()) {
    Fs().Close(fd);
    TellHolder(st, holderPid, holderProgram);
    return holderPid > 0 && holderPid != getpid() ? RunLockResult::HeldByOther : RunLockResult::Taken;
  }
  if (Fs().LockDirectory(fd) == 0) {
    LockedDirectory = fd;
    LockedHostPath = host;
    return RunLockResult::Taken;
  }
  const int error = errno;
  if (error == EWOULDBLOCK) TellHolder(st, holderPid, holderProgram);
  Fs().Close(fd);
  return error == EWOULDBLOCK ? RunLockResult::HeldByOther : RunLockResult::Unsupported;
}

void DosUnlockRunDirectory() {
  if (LockedDirectory < 0) return;
  Fs().Close(LockedDirectory);  // closing the only descriptor gives the lock back
  LockedDirectory = -1;
  LockedHostPath.clear();
}

bool DosRunDirectoryLocked() { return LockedDirectory >= 0; }
