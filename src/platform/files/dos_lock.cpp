// Byte-range locks through fcntl; see dos_lock.h.
#include "platform/files/dos_lock.h"

#include <fcntl.h>

#include <unistd.h>

#include <cerrno>

#include "platform/files/dos_file_system.h"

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

}  // namespace

ByteLockResult DosLockByte(RecordFile& file, int64_t offset) {
  if (!RecordIsOpen(file) || offset < 0) return ByteLockResult::Unsupported;
  struct flock range = ByteRange(F_WRLCK, offset);
  if (SetLock(file.Fd, range) == 0) return ByteLockResult::Taken;
  if (errno == EAGAIN || errno == EACCES) return ByteLockResult::HeldByOther;
  // ENOLCK (no locks on this file system, or none left) and EINVAL (no such locks on this file):
  // nobody can hold a lock here either.
  return ByteLockResult::Unsupported;
}

void DosUnlockByte(RecordFile& file, int64_t offset) {
  if (!RecordIsOpen(file) || offset < 0) return;
  struct flock range = ByteRange(F_UNLCK, offset);
  if (SetLock(file.Fd, range) != 0) {
    // Closing the file gives the lock back in any case.
  }
}
