// Other processes of the machine that hold files open, found the way fuser finds them: through the
// descriptors that each process lists under /proc/<pid>/fd, compared by device and inode with the
// files asked about, so that any path by which a program opened a file counts. The look through
// the table is spared when a file lease shows that nobody else has any of the files open.
#pragma once

#include <string>
#include <vector>

#include "platform/dos_file_io.h"

struct OpenFileHolder {
  int Pid = 0;
  std::string Program;  // its command name (/proc/<pid>/comm), empty when it cannot be read
  std::string DosPath;  // the one of the files asked about that it holds open
};

// Looks for a process other than this one that holds one of the files (DOS paths) open; true and
// holder filled when one does. A file that does not exist is passed over, and so is a process
// whose descriptors cannot be read (another user's, or one that ended meanwhile); a system
// without /proc has none to find. When the kernel grants a lease on every file, nobody else has
// one open and the table is not looked through; heldHere, when given, is a file of the set that
// this process holds open (its lock), which is asked about through its own descriptor. While a
// lease is held, SIGIO is ignored.
bool FindOtherHolder(const std::vector<std::string>& dosPaths, OpenFileHolder& holder,
                     const RecordFile* heldHere = nullptr);
