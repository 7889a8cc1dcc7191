// Finding the other holders of open files through /proc; see host_open_files.h.
#include "platform/files/host_open_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <utility>

#include "platform/files/dos_drives.h"
#include "platform/files/host_open_files_test_hooks.h"

namespace {

const char DefaultProcessTable[] = "/proc";
std::string ProcessTable = DefaultProcessTable;

using FileKey = std::pair<dev_t, ino_t>;

bool IsProcessId(const char* name) {
  if (*name == '\0') return false;
  for (const char* c = name; *c != '\0'; ++c)
    if (*c < '0' || *c > '9') return false;
  return true;
}

std::string CommandName(const std::string& processDir) {
  std::ifstream in(processDir + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

// Descriptors of the process that is one of the files: the first one's index in wanted, or -1.
// table is the process table, open; fdDir the process's "<pid>/fd" within it. Each descriptor is
// looked up from the open directory: a full path would walk the table again for every one of the
// thousands of descriptors on a busy host.
long HeldFile(int table, const std::string& fdDir, const std::vector<FileKey>& wanted) {
  const int fds = openat(table, fdDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fds < 0) return -1;  // another user's process, or one that has ended
  long held = -1;
  alignas(dirent64) char listing[8192];
  for (bool more = true; more && held < 0;) {
    const ssize_t got = getdents64(fds, listing, sizeof listing);
    if (got <= 0) break;  // the end of the list, or a process that ended meanwhile
    for (ssize_t at = 0; at < got && held < 0;) {
      const auto* item = reinterpret_cast<const dirent64*>(listing + at);
      at += item->d_reclen;
      if (!IsProcessId(item->d_name)) continue;  // "." and ".."
      struct stat st {};
      if (fstatat(fds, item->d_name, &st, 0) != 0) {
        // Whether a descriptor may be followed is decided for the whole process: one refused, all are.
        if (errno == EACCES || errno == EPERM) {
          more = false;
          break;
        }
        continue;  // closed meanwhile
      }
      for (size_t i = 0; i < wanted.size() && held < 0; ++i)
        if (wanted[i] == FileKey{st.st_dev, st.st_ino}) held = static_cast<long>(i);
    }
  }
  close(fds);
  return held;
}

// Whether the table's "<pid>/fd" directories give as their size the number of descriptors open, as
// /proc does on Linux from 6.2 on: then one stat passes over a process with none (the kernel's
// threads, most of a host's processes) instead of an open, two reads and a close. Told by this
// process's own entry, which has descriptors open; a table without it, or one whose directories
// are sized otherwise, has every process listed.
bool SizesCountDescriptors(int table, const std::string& self) {
  struct stat st {};
  return fstatat(table, (self + "/fd").c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode) && st.st_size > 0;
}

// The process has no descriptor open, by its directory's size alone.
bool HoldsNothing(int table, const std::string& fdDir) {
  struct stat st {};
  // A directory that cannot be read is passed over all the same.
  return fstatat(table, fdDir.c_str(), &st, 0) != 0 || (S_ISDIR(st.st_mode) && st.st_size == 0);
}

int TableLooks = 0;

}  // namespace

int ProcessTableLooksForTest() { return TableLooks; }

void SetProcessTableForTest(const std::string& hostDirectory) {
  ProcessTable = hostDirectory.empty() ? std::string(DefaultProcessTable) : hostDirectory;
}

bool FindOtherHolder(const std::vector<std::string>& dosPaths, OpenFileHolder& holder) {
  std::vector<FileKey> wanted;
  std::vector<std::string> wantedPaths;
  for (const std::string& dosPath : dosPaths) {
    std::string host;
    struct stat st {};
    if (!DosHostPath(dosPath, host) || stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    wanted.emplace_back(st.st_dev, st.st_ino);
    wantedPaths.push_back(dosPath);
  }
  if (wanted.empty()) return false;
  ++TableLooks;
  DIR* listing = opendir(ProcessTable.c_str());
  if (listing == nullptr) return false;
  const std::string self = std::to_string(getpid());
  std::vector<std::string> processes;
  while (const dirent* item = readdir(listing)) {
    if (IsProcessId(item->d_name) && self != item->d_name) processes.push_back(item->d_name);
  }
  // Kept open: every process's entry is looked up from it.
  const int table = dirfd(listing);
  const bool sized = SizesCountDescriptors(table, self);
  // The first holder in the table's order counts.
  size_t process = 0;
  long file = -1;
  for (size_t i = 0; i < processes.size() && file < 0; ++i) {
    const std::string fdDir = processes[i] + "/fd";
    if (sized && HoldsNothing(table, fdDir)) continue;
    file = HeldFile(table, fdDir, wanted);
    process = i;
  }
  closedir(listing);
  if (file < 0) return false;
  const std::string processDir = ProcessTable + "/" + processes[process];
  holder.Pid = std::atoi(processes[process].c_str());
  holder.Program = CommandName(processDir);
  holder.DosPath = wantedPaths[static_cast<size_t>(file)];
  return true;
}
