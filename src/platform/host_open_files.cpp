// Finding the other holders of open files through /proc; see host_open_files.h.
#include "platform/host_open_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <thread>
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
  // Each descriptor looked up from the open directory: a full path would walk /proc again for
  // every one of the thousands of descriptors on a busy host.
  const int at = dirfd(fds);
  while (const dirent* item = readdir(fds)) {
    if (!IsProcessId(item->d_name)) continue;  // "." and ".."
    struct stat st {};
    if (fstatat(at, item->d_name, &st, 0) != 0) continue;  // closed meanwhile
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
  const std::string self = std::to_string(getpid());
  std::vector<std::string> processes;
  while (const dirent* item = readdir(table)) {
    if (IsProcessId(item->d_name) && self != item->d_name) processes.push_back(item->d_name);
  }
  closedir(table);
  // The processes are looked through side by side, a share on each of a few threads: a busy host
  // has hundreds of them with thousands of descriptors. The first holder in the table's order
  // counts, as if they had been looked through one after another.
  struct Find {
    size_t Process = SIZE_MAX;  // index in processes of the first holder found
    long File = -1;
  };
  const size_t shares = std::min<size_t>(4, std::max<size_t>(1, processes.size() / 32));
  std::vector<Find> found(shares);
  auto look = [&](size_t share) {
    for (size_t i = share; i < processes.size(); i += shares) {
      long held = HeldFile(ProcessTable + "/" + processes[i], wanted);
      if (held < 0) continue;
      found[share] = Find{i, held};
      return;
    }
  };
  std::vector<std::thread> helpers;
  for (size_t share = 1; share < shares; ++share) {
    try {
      helpers.emplace_back(look, share);
    } catch (const std::system_error&) {
      look(share);  // no thread to be had: this one looks through that share too
    }
  }
  look(0);
  for (std::thread& helper : helpers) helper.join();
  Find first;
  for (const Find& each : found)
    if (each.Process < first.Process) first = each;
  if (first.File < 0) return false;
  const std::string processDir = ProcessTable + "/" + processes[first.Process];
  holder.Pid = std::atoi(processes[first.Process].c_str());
  holder.Program = CommandName(processDir);
  holder.DosPath = wantedPaths[static_cast<size_t>(first.File)];
  return true;
}
