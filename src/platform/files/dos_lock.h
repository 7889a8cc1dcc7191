// Byte-range locks on an open record file, the way programs that share a QuickBBS base on this
// system tell each other that they have it open.
//
// The lock is an fcntl write lock on one byte. It is taken as an open-file-description lock where
// the kernel has them (F_OFD_SETLK): such a lock belongs to the descriptor, so opening and closing
// the same file elsewhere in the program cannot drop it, and it conflicts with the classic
// per-process fcntl locks (F_SETLK) of other programs exactly like one of them. Where the kernel
// has no such locks, a classic F_SETLK lock is taken instead. In a dry run (dos_dry_run.h) no
// lock is taken: the byte is only tested for another program's lock.
#pragma once

#include <cstdint>

#include "platform/files/dos_fs.h"

enum class ByteLockResult {
  Taken,        // the byte is locked until the file is closed or DosUnlockByte
  HeldByOther,  // another program holds a lock on the byte
  Unsupported,  // the file system keeps no record locks (ENOLCK, EINVAL) or the call failed
};

// Non-blocking write lock on the byte at offset of an open file (opened for writing).
ByteLockResult DosLockByte(RecordFile& file, int64_t offset);
// Gives a lock taken by DosLockByte back; closing the file does the same.
void DosUnlockByte(RecordFile& file, int64_t offset);
