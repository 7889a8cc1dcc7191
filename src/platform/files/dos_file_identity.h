// Files told apart by what the host knows of them, not by their names: the identity of a file
// (device, inode, size, modification and change time), by which a run sees that another program
// wrote to a file of the base while it worked, and the files this process created itself, the only
// ones a failed run may delete without having looked at the base under its lock.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/files/dos_file_io.h"

struct DosFileIdentity {
  bool Exists = false;  // false: no entry at the path (every other field 0)
  uint64_t Device = 0;
  uint64_t Inode = 0;
  int64_t Size = 0;
  int64_t ModifiedNs = 0;
  int64_t ChangedNs = 0;
  bool operator==(const DosFileIdentity&) const = default;
};

// The identity of the entry at the path, a symbolic link itself rather than what it points at
// (lstat); Exists false when there is none. In a dry run the disk's entry is told, not the dry
// run's copy in memory.
DosFileIdentity DosIdentityOf(std::string_view dosPath);

// Remembers a file that this process has just created (RecordCreate calls it).
void NoteOwnFile(const RecordFile& file);
// The entry at the path is one that this process created (the same device and inode, never
// followed through a link). In a dry run, a file that exists only in the dry run's memory.
bool DosIsOwnFile(std::string_view dosPath);
// Deletes the entry at the path when it is one this process created, and forgets it (its inode
// may be given to another file next); false when it is not one or was not deleted.
bool DosDeleteOwnFile(std::string_view dosPath);
