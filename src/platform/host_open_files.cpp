// Finding the other holders of open files through /proc; see host_open_files.h.
#include "platform/host_open_files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <utility>

#include "platform/dos_drives.h"
#include "platform/host_open_files_test_hooks.h"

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

// The first descriptor of the process that is one of the files: its index in wanted, or -1.
long HeldFile(const std::string& processDir, const std::vector<FileKey>& wanted) {
  std::string fdDir = processDir + "/fd";
  DIR* fds = opendir(fdDir.c_str());
  if (fds == nullptr) return -1;  // another user's process, or one that has ended
  long held = -1;
  while (const dirent* item = readdir(fds)) {
    if (!IsProcessId(item->d_name)) continue;  // "." and ".."
    struct stat st {};
    if (stat((fdDir + "/" + item->d_name).c_str(), &st) != 0) continue;  // closed meanwhile
    for (size_t i = 0; i < wanted.size() && held < 0; ++i)
      if (wanted[i] == FileKey{st.st_dev, st.st_ino}) held = static_cast<long>(i);
    if (held >= 0) break;
  }
  closedir(fds);
  return held;
}

}  // namespace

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
  DIR* table = opendir(ProcessTable.c_str());
  if (table == nullptr) return false;
  std::string self = std::to_string(getpid());
  bool found = false;
  while (const dirent* item = readdir(table)) {
    if (!IsProcessId(item->d_name) || self == item->d_name) continue;
    std::string processDir = ProcessTable + "/" + item->d_name;
    long held = HeldFile(processDir, wanted);
    if (held < 0) continue;
    holder.Pid = std::atoi(item->d_name);
    holder.Program = CommandName(processDir);
    holder.DosPath = wantedPaths[static_cast<size_t>(held)];
    found = true;
    break;
  }
  closedir(table);
  return found;
}
