// Byte-range locks through fcntl; see dos_lock.h.
#include "platform/dos_lock.h"

#include <fcntl.h>

#include <unistd.h>

#include <cerrno>

#include "platform/dos_dry_run.h"
#include "platform/dos_file_system.h"

namespace {

struct flock ByteRange(short type, int64_t offset) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>(offset);
  range.l_len = 1;
  range.l_pid = 0;  // must be 0 for open-file-description locks
  return range;
}

// fcntl with an open-file-description lock command, or the classic one where the kernel does not
// know the first (EINVAL).
int SetLock(int fd, struct flock& range) {
#ifdef F_OFD_SETLK
  if (Fs().Lock(fd, F_OFD_SETLK, &range) == 0) return 0;
  if (errno != EINVAL) return -1;
  range.l_pid = 0;
#endif
  return Fs().Lock(fd, F_SETLK, &range);
}

// The dry run takes no lock: it asks whether another program holds one on the file on the disk
// (the open file is the dry run's copy in memory, which nobody else can lock).
ByteLockResult TestLock(const std::string& hostPath, int64_t offset) {
  int fd = Fs().Open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ByteLockResult::Taken;  // a file only in memory: nobody else has it
  struct flock range = ByteRange(F_WRLCK, offset);
  int result = -1;
#ifdef F_OFD_GETLK
  result = Fs().Lock(fd, F_OFD_GETLK, &range);
  if (result != 0 && errno == EINVAL) range = ByteRange(F_WRLCK, offset);
#endif
  if (result != 0) result = Fs().Lock(fd, F_GETLK, &range);
  Fs().Close(fd);  // this process holds no classic lock that closing could drop
  if (result != 0) return ByteLockResult::Unsupported;
  return range.l_type == F_UNLCK ? ByteLockResult::Taken : ByteLockResult::HeldByOther;
}

}  // namespace

ByteLockResult DosLockByte(RecordFile& file, int64_t offset) {
  if (!RecordIsOpen(file) || offset < 0) return ByteLockResult::Unsupported;
  if (DosDryRunActive()) return TestLock(file.HostPath, offset);
  struct flock range = ByteRange(F_WRLCK, offset);
  if (SetLock(file.Fd, range) == 0) return ByteLockResult::Taken;
  if (errno == EAGAIN || errno == EACCES) return ByteLockResult::HeldByOther;
  // ENOLCK (no locks on this file system, or none left) and EINVAL (no such locks on this file):
  // nobody can hold a lock here either.
  return ByteLockResult::Unsupported;
}

void DosUnlockByte(RecordFile& file, int64_t offset) {
  if (!RecordIsOpen(file) || offset < 0 || DosDryRunActive()) return;
  struct flock range = ByteRange(F_UNLCK, offset);
  if (SetLock(file.Fd, range) != 0) {
    // Closing the file gives the lock back in any case.
  }
}
