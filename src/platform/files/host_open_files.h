// Other processes of the machine that hold files open, found the way fuser finds them: through the
// descriptors that each process lists under /proc/<pid>/fd, compared by device and inode with the
// files asked about, so that any path by which a program opened a file counts. No lease or lock is
// taken on any of the files: a program that opens one meanwhile never waits for this one.
#pragma once

#include <string>
#include <vector>


struct OpenFileHolder {
  int Pid = 0;
  std::string Program;  // its command name (/proc/<pid>/comm), empty when it cannot be read
  std::string DosPath;  // the one of the files asked about that it holds open
};

// Looks for a process other than this one that holds one of the files (DOS paths) open; true and
// holder filled when one does. A file that does not exist is passed over, and so is a process
// whose descriptors cannot be read (another user's, or one that ended meanwhile); a system
// without /proc has none to find.
bool FindOtherHolder(const std::vector<std::string>& dosPaths, OpenFileHolder& holder);
