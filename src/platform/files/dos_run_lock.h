// The run lock: one run of this program at a time on a message base directory, whatever the
// other programs do. It is an flock on the directory itself, which no renaming of the files in it
// can move: the byte lock of the readers (dos_lock.h) stands on MSGINFO.BBS, and that file is
// renamed away and replaced in every rotation, so a second run could lock the new MSGINFO.BBS while
// the first still renames. Other programs never take this lock; it only keeps runs apart. In a dry
// run nothing is locked: only the kernel's table of locks is looked at for another run's.
#pragma once

#include <string>
#include <string_view>

enum class RunLockResult {
  Taken,        // held until DosUnlockRunDirectory or the end of the process
  HeldByOther,  // another process holds it; holder and holderProgram tell who, when they can
  Unsupported,  // the directory cannot be opened or the file system keeps no such locks
};

// Takes the run lock on the directory (a DOS path) without waiting. Taken again for a directory
// this process already holds, it stays held.
RunLockResult DosLockRunDirectory(std::string_view dosDirectory, int& holderPid, std::string& holderProgram);
// Gives the run lock back; nothing happens when none is held.
void DosUnlockRunDirectory();
bool DosRunDirectoryLocked();
