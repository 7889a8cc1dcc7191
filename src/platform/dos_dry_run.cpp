// The dry run's files in memory; see dos_dry_run.h.
#include "platform/dos_dry_run.h"
#include "platform/dos_dry_run_test_hooks.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <vector>

namespace {

struct MemoryEntry {
  std::string Directory;  // host directory
  std::string Name;       // the spelling the file has (on the disk, or as created)
  int Fd = -1;            // the memory file; -1 when the entry is gone
};

std::atomic<bool> Active{false};
std::mutex Lock;  // the sort phase may work on several threads
// Keyed by host directory + "/" + folded name. Invariant: an entry with Fd -1 is gone; one with an
// Fd holds the whole content of the file as the run left it.
std::map<std::string, MemoryEntry> Entries;
// The first refusal to write that was passed over; guarded by its own lock, as it is kept while
// Lock is held.
std::mutex RefusalLock;
std::string RefusedPath;
int RefusedError = 0;

void SplitHostPath(const std::string& hostPath, std::string& directory, std::string& name) {
  size_t cut = hostPath.rfind('/');
  directory = cut == 0 ? "/" : hostPath.substr(0, cut);
  name = hostPath.substr(cut + 1);
}

std::string KeyOf(const std::string& directory, const std::string& name) {
  return directory + "/" + DryRunFold(name);
}

std::string KeyOf(const std::string& hostPath) {
  std::string directory, name;
  SplitHostPath(hostPath, directory, name);
  return KeyOf(directory, name);
}

// A descriptor with a position of its own on the memory file (a dup would share the position).
int FreshDescriptor(int memoryFd) {
  std::string self = "/proc/self/fd/" + std::to_string(memoryFd);
  return open(self.c_str(), O_RDWR | O_CLOEXEC);
}

int NewMemoryFile(const std::string& name) { return memfd_create(name.c_str(), MFD_CLOEXEC); }

// The content of a file on the disk in a new memory file; -1 when it cannot be read.
int CopyIntoMemory(const std::string& hostPath, const std::string& name) {
  int source = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) return -1;
  int copy = NewMemoryFile(name);
  static thread_local std::vector<char> buffer(1 << 20);
  bool whole = copy >= 0;
  while (whole) {
    ssize_t n = read(source, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      whole = n == 0;
      break;
    }
    for (ssize_t done = 0; whole && done < n;) {
      ssize_t w = write(copy, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      whole = w > 0;
      if (whole) done += w;
    }
  }
  close(source);
  if (!whole) {
    if (copy >= 0) close(copy);
    return -1;
  }
  return copy;
}

void Forget(MemoryEntry& entry) {
  if (entry.Fd >= 0) close(entry.Fd);
  entry.Fd = -1;
}

// The entry of a path, made from the disk (or empty) when it has none; nullptr when the disk file
// cannot be read. Called with Lock held.
MemoryEntry* EntryFor(const std::string& hostPath, bool fromDisk) {
  std::string key = KeyOf(hostPath);
  auto found = Entries.find(key);
  if (found != Entries.end() && found->second.Fd >= 0) return &found->second;
  if (found != Entries.end() && fromDisk) return nullptr;  // gone
  MemoryEntry entry;
  SplitHostPath(hostPath, entry.Directory, entry.Name);
  entry.Fd = fromDisk ? CopyIntoMemory(hostPath, entry.Name) : NewMemoryFile(entry.Name);
  if (entry.Fd < 0) return nullptr;
  MemoryEntry& stored = Entries[key];
  Forget(stored);
  stored = entry;
  return &stored;
}

// Names can be made, removed and renamed in the directory, as the disk would allow it: it exists
// and we may write it.
bool DirectoryWritable(const std::string& directory) {
  struct stat st {};
  if (stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return access(directory.c_str(), W_OK | X_OK) == 0 || DryRunOverlooksWriteRefusal(directory, errno);
}

bool ParentWritable(const std::string& hostPath) {
  std::string directory, name;
  SplitHostPath(hostPath, directory, name);
  return DirectoryWritable(directory);
}

int64_t SizeOf(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

}  // namespace

void DosBeginDryRun() { Active = true; }

void EndDryRunForTest() {
  std::lock_guard<std::mutex> guard(Lock);
  for (auto& [key, entry] : Entries) Forget(entry);
  Entries.clear();
  Active = false;
  std::lock_guard<std::mutex> refusals(RefusalLock);
  RefusedPath.clear();
  RefusedError = 0;
}

bool DosDryRunActive() { return Active; }

bool DryRunOverlooksWriteRefusal(const std::string& hostPath, int error) {
  if (!Active || (error != EACCES && error != EPERM && error != EROFS)) return false;
  std::lock_guard<std::mutex> guard(RefusalLock);
  if (RefusedError == 0) {
    RefusedPath = hostPath;
    RefusedError = error;
  }
  return true;
}

bool DosDryRunWriteRefusal(std::string& hostPath, int& error) {
  std::lock_guard<std::mutex> guard(RefusalLock);
  hostPath = RefusedPath;
  error = RefusedError;
  return RefusedError != 0;
}

int64_t DosDryRunNewBytes() {
  std::lock_guard<std::mutex> guard(Lock);
  int64_t bytes = 0;
  for (const auto& [key, entry] : Entries) {
    struct stat st {};
    std::string onDisk = entry.Directory == "/" ? "/" + entry.Name : entry.Directory + "/" + entry.Name;
    if (entry.Fd >= 0 && lstat(onDisk.c_str(), &st) != 0) bytes += SizeOf(entry.Fd);
  }
  return bytes;
}

std::string DryRunFold(const std::string& name) {
  std::string folded = name;
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

DryRunEntry DryRunLookup(const std::string& hostPath, int64_t* size) {
  if (!Active) return DryRunEntry::OnDisk;
  std::lock_guard<std::mutex> guard(Lock);
  auto found = Entries.find(KeyOf(hostPath));
  if (found == Entries.end()) return DryRunEntry::OnDisk;
  if (found->second.Fd < 0) return DryRunEntry::Gone;
  if (size) *size = SizeOf(found->second.Fd);
  return DryRunEntry::InMemory;
}

int DryRunOpen(const std::string& hostPath) {
  std::lock_guard<std::mutex> guard(Lock);
  MemoryEntry* entry = EntryFor(hostPath, true);
  return entry ? FreshDescriptor(entry->Fd) : -1;
}

int DryRunCreate(const std::string& hostPath) {
  std::lock_guard<std::mutex> guard(Lock);
  if (!ParentWritable(hostPath)) return -1;
  std::string key = KeyOf(hostPath);
  auto found = Entries.find(key);
  if (found != Entries.end() && found->second.Fd >= 0) {
    if (ftruncate(found->second.Fd, 0) != 0) return -1;
    return FreshDescriptor(found->second.Fd);
  }
  MemoryEntry* entry = EntryFor(hostPath, false);
  return entry ? FreshDescriptor(entry->Fd) : -1;
}

bool DryRunDelete(const std::string& hostPath) {
  std::lock_guard<std::mutex> guard(Lock);
  if (!ParentWritable(hostPath)) return false;
  MemoryEntry& entry = Entries[KeyOf(hostPath)];
  Forget(entry);
  SplitHostPath(hostPath, entry.Directory, entry.Name);
  return true;
}

bool DryRunRename(const std::string& fromHostPath, const std::string& toHostPath) {
  std::lock_guard<std::mutex> guard(Lock);
  if (!ParentWritable(fromHostPath) || !ParentWritable(toHostPath)) return false;
  MemoryEntry* source = EntryFor(fromHostPath, true);
  if (source == nullptr) return false;
  MemoryEntry moved = *source;
  source->Fd = -1;  // the source is gone; its memory file now belongs to the target
  SplitHostPath(toHostPath, moved.Directory, moved.Name);
  MemoryEntry& target = Entries[KeyOf(toHostPath)];
  if (&target != source) Forget(target);
  target = moved;
  return true;
}

DryRunDirectory DryRunListing(const std::string& hostDirectory) {
  DryRunDirectory listing;
  if (!Active) return listing;
  std::lock_guard<std::mutex> guard(Lock);
  std::string prefix = hostDirectory + "/";
  for (auto it = Entries.lower_bound(prefix); it != Entries.end() && it->first.rfind(prefix, 0) == 0; ++it) {
    const MemoryEntry& entry = it->second;
    if (entry.Directory != hostDirectory) continue;  // a deeper directory
    if (entry.Fd >= 0) {
      listing.InMemory.emplace_back(entry.Name, SizeOf(entry.Fd));
    } else {
      listing.GoneKeys.push_back(DryRunFold(entry.Name));
    }
  }
  return listing;
}
