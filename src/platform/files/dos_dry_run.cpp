// The dry run's files in memory, and its record of file operations over the one that was in use
// when it began; see dos_dry_run.h.
#include "platform/files/dos_dry_run.h"
#include "platform/files/dos_dry_run_test_hooks.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

#include "platform/files/dos_file_system.h"

namespace {

// The record the dry run lays its memory files over: the files on the disk are read through it.
const DosFileSystem* Below = nullptr;

enum class DryRunEntry { OnDisk, InMemory, Gone };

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
// The open descriptors on memory files and the host paths they stand for (a lock is tested on the
// file on the disk). Guarded by Lock.
std::map<int, std::string> Descriptors;
// The first refusal to write that was passed over; guarded by its own lock, as it is kept while
// Lock is held.
std::mutex RefusalLock;
std::string RefusedPath;
int RefusedError = 0;

// The lower-case form that entries are keyed by (ASCII letters only, as the DOS layer compares).
std::string DryRunFold(const std::string& name);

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

// A descriptor with a position of its own on the memory file (a dup would share the position),
// known to stand for hostPath until it is closed. Called with Lock held.
int FreshDescriptor(int memoryFd, const std::string& hostPath) {
  std::string self = "/proc/self/fd/" + std::to_string(memoryFd);
  const int fd = open(self.c_str(), O_RDWR | O_CLOEXEC);
  if (fd >= 0) Descriptors[fd] = hostPath;
  return fd;
}

int NewMemoryFile(const std::string& name) { return memfd_create(name.c_str(), MFD_CLOEXEC); }

// The content of a file on the disk in a new memory file; -1 when it cannot be read.
int CopyIntoMemory(const std::string& hostPath, const std::string& name) {
  int source = Below->Open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) return -1;
  int copy = NewMemoryFile(name);
  static thread_local std::vector<char> buffer(1 << 20);
  bool whole = copy >= 0;
  while (whole) {
    ssize_t n = Below->Read(source, buffer.data(), buffer.size());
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
  Below->Close(source);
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
  if (found != Entries.end() && fromDisk) {  // gone
    errno = ENOENT;
    return nullptr;
  }
  MemoryEntry entry;
  SplitHostPath(hostPath, entry.Directory, entry.Name);
  entry.Fd = fromDisk ? CopyIntoMemory(hostPath, entry.Name) : NewMemoryFile(entry.Name);
  if (entry.Fd < 0) return nullptr;
  MemoryEntry& stored = Entries[key];
  Forget(stored);
  stored = entry;
  return &stored;
}

bool DryRunOverlooksWriteRefusal(const std::string& hostPath, int error);

// Names can be made, removed and renamed in the directory, as the disk would allow it: it exists
// and we may write it.
bool DirectoryWritable(const std::string& directory) {
  struct stat st {};
  if (Below->StatusAt(directory.c_str(), &st, true) != 0 || !S_ISDIR(st.st_mode)) return false;
  return Below->AccessCheck(directory.c_str(), W_OK | X_OK) == 0 || DryRunOverlooksWriteRefusal(directory, errno);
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

bool DryRunOverlooksWriteRefusal(const std::string& hostPath, int error) {
  if (!Active || (error != EACCES && error != EPERM && error != EROFS)) return false;
  std::lock_guard<std::mutex> guard(RefusalLock);
  if (RefusedError == 0) {
    RefusedPath = hostPath;
    RefusedError = error;
  }
  return true;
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

// A new descriptor (its own position, open for reading and writing) on the file in memory; an
// existing file on the disk is copied into memory first. -1 when it is gone or cannot be copied.
int DryRunOpen(const std::string& hostPath) {
  std::lock_guard<std::mutex> guard(Lock);
  MemoryEntry* entry = EntryFor(hostPath, true);
  return entry ? FreshDescriptor(entry->Fd, hostPath) : -1;
}

// The file in memory, made empty (created when missing); a new descriptor on it, or -1. Like the
// disk, it refuses when the directory does not exist or may not be written, in Delete and Rename
// too.
int DryRunCreate(const std::string& hostPath) {
  std::lock_guard<std::mutex> guard(Lock);
  if (!ParentWritable(hostPath)) return -1;
  std::string key = KeyOf(hostPath);
  auto found = Entries.find(key);
  if (found != Entries.end() && found->second.Fd >= 0) {
    if (ftruncate(found->second.Fd, 0) != 0) return -1;
    return FreshDescriptor(found->second.Fd, hostPath);
  }
  MemoryEntry* entry = EntryFor(hostPath, false);
  return entry ? FreshDescriptor(entry->Fd, hostPath) : -1;
}

// The file is gone from now on.
bool DryRunDelete(const std::string& hostPath) {
  std::lock_guard<std::mutex> guard(Lock);
  if (!ParentWritable(hostPath)) return false;
  MemoryEntry& entry = Entries[KeyOf(hostPath)];
  Forget(entry);
  SplitHostPath(hostPath, entry.Directory, entry.Name);
  return true;
}

// The target becomes the source's content, under the target's spelling, and the source is gone.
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

// The files in memory of one host directory, by their spelling and size, and the names on the disk
// that are gone. A search merges them with what the directory holds.
LayerListing DryRunListing(const std::string& hostDirectory) {
  LayerListing listing;
  if (!Active) return listing;
  std::lock_guard<std::mutex> guard(Lock);
  std::string prefix = hostDirectory + "/";
  for (auto it = Entries.lower_bound(prefix); it != Entries.end() && it->first.rfind(prefix, 0) == 0; ++it) {
    const MemoryEntry& entry = it->second;
    if (entry.Directory != hostDirectory) continue;  // a deeper directory
    if (entry.Fd >= 0) {
      listing.Own.emplace_back(entry.Name, SizeOf(entry.Fd));
    } else {
      listing.RemovedKeys.push_back(DryRunFold(entry.Name));
    }
  }
  return listing;
}

// ---- The dry run's record of file operations ----
// Paths are answered from memory first and from the disk behind; whatever changes a file works on
// its copy in memory. Operations on descriptors are the record's below (a memory file is a
// descriptor like any other).

int DryOpen(const char* path, int flags) {
  if ((flags & O_ACCMODE) != O_RDONLY) return DryRunOpen(path);
  switch (DryRunLookup(path, nullptr)) {
    case DryRunEntry::InMemory: return DryRunOpen(path);
    case DryRunEntry::Gone: errno = ENOENT; return -1;
    case DryRunEntry::OnDisk: break;
  }
  return Below->Open(path, flags);
}

int DryCreate(const char* path, int, bool* created) {
  *created = false;
  return DryRunCreate(path);
}

int DryOpenToAppend(const char* path, int) { return DryRunOpen(path); }

// A descriptor of a memory file no longer stands for its path.
void ForgetDescriptor(int fd) {
  std::lock_guard<std::mutex> guard(Lock);
  Descriptors.erase(fd);
}

int DryClose(int fd) {
  ForgetDescriptor(fd);
  return Below->Close(fd);
}

int DryCloseText(FILE* stream) {
  ForgetDescriptor(fileno(stream));
  return Below->CloseText(stream);
}

ssize_t DryRead(int fd, void* bytes, size_t count) { return Below->Read(fd, bytes, count); }
ssize_t DryReadAt(int fd, void* bytes, size_t count, off_t at) { return Below->ReadAt(fd, bytes, count, at); }
ssize_t DryWrite(int fd, const void* bytes, size_t count) { return Below->Write(fd, bytes, count); }
size_t DryWriteText(FILE* stream, const void* bytes, size_t count) { return Below->WriteText(stream, bytes, count); }
int DrySync(int fd) { return Below->Sync(fd); }
void DryWriteBehind(int fd) { Below->WriteBehind(fd); }
int DryTruncate(int fd, off_t bytes) { return Below->Truncate(fd, bytes); }
int DryStatusOf(int fd, struct stat* status) { return Below->StatusOf(fd, status); }
int DryStatusAt(const char* path, struct stat* status, bool follow) { return Below->StatusAt(path, status, follow); }
int DryRename(const char* from, const char* to) { return DryRunRename(from, to) ? 0 : -1; }
int DryDelete(const char* path) { return DryRunDelete(path) ? 0 : -1; }
bool DryList(const char* directory, std::vector<std::string>* names) { return Below->List(directory, names); }

// Nothing is locked: a lock is only tested, on the file on the disk (a memory file is the dry run's
// copy, which nobody else can lock). Another program's lock fails the call as a lock held (EAGAIN);
// a file only in memory is nobody else's.
int DryLock(int fd, int command, struct flock* range) {
  bool set = command == F_SETLK || command == F_SETLKW;
#ifdef F_OFD_SETLK
  set = set || command == F_OFD_SETLK || command == F_OFD_SETLKW;
#endif
  if (!set) return Below->Lock(fd, command, range);
  if (range->l_type == F_UNLCK) return 0;
  std::string path;
  {
    std::lock_guard<std::mutex> guard(Lock);
    auto found = Descriptors.find(fd);
    if (found != Descriptors.end()) path = found->second;
  }
  const int probe = path.empty() ? fd : Below->Open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (probe < 0) return 0;
  struct flock test = *range;
  int result = -1;
#ifdef F_OFD_GETLK
  test.l_pid = 0;
  result = Below->Lock(probe, F_OFD_GETLK, &test);
  if (result != 0 && errno == EINVAL) test = *range;
#endif
  if (result != 0) result = Below->Lock(probe, F_GETLK, &test);
  if (probe != fd) Below->Close(probe);  // this process holds no classic lock that closing could drop
  if (result != 0) {
    errno = ENOLCK;
    return -1;
  }
  if (test.l_type == F_UNLCK) return 0;
  errno = EAGAIN;
  return -1;
}

int DrySyncDirectory(const char* directory) { return Below->SyncDirectory(directory); }
const void* DryView(int fd, size_t bytes) { return Below->View(fd, bytes); }
int64_t DryFreeBytes(const char* path, const char* fallback) { return Below->FreeBytes(path, fallback); }
off_t DrySeek(int fd, off_t offset, int whence) { return Below->Seek(fd, offset, whence); }

// A memory file has no cache to pass, and a file on the disk is never written.
int DryPassCache(int, bool) {
  errno = EINVAL;
  return -1;
}

int DryUnview(const void* view, size_t bytes) { return Below->Unview(view, bytes); }
int DryAccessCheck(const char* path, int mode) { return Below->AccessCheck(path, mode); }
bool DryOverlooksWriteRefusal(const char* path, int error) { return DryRunOverlooksWriteRefusal(path, error); }
bool DrySetOwnerAndMode(const char*, const struct stat*) { return true; }  // no file of the disk changes
int DryLockDirectory(int fd) { return Below->LockDirectory(fd); }
int DryReadTextByte(FILE* stream) { return Below->ReadTextByte(stream); }
int DrySeekText(FILE* stream, long offset, int whence) { return Below->SeekText(stream, offset, whence); }

FileLayer DryHeld(const char* path, int64_t* size) {
  switch (DryRunLookup(path, size)) {
    case DryRunEntry::InMemory: return FileLayer::Own;
    case DryRunEntry::Gone: return FileLayer::Removed;
    case DryRunEntry::OnDisk: break;
  }
  return FileLayer::Disk;
}

LayerListing DryHeldIn(const char* directory) { return DryRunListing(directory); }

const DosFileSystem DryRecord = {
    .Open = DryOpen,
    .Create = DryCreate,
    .OpenToAppend = DryOpenToAppend,
    .Close = DryClose,
    .Read = DryRead,
    .ReadAt = DryReadAt,
    .Write = DryWrite,
    .WriteText = DryWriteText,
    .Sync = DrySync,
    .WriteBehind = DryWriteBehind,
    .Truncate = DryTruncate,
    .StatusOf = DryStatusOf,
    .StatusAt = DryStatusAt,
    .Rename = DryRename,
    .RenameNoReplace = DryRename,  // the caller found no target a moment before
    .Delete = DryDelete,
    .List = DryList,
    .Lock = DryLock,
    .SyncDirectory = DrySyncDirectory,
    .View = DryView,
    .FreeBytes = DryFreeBytes,
    .Seek = DrySeek,
    .PassCache = DryPassCache,
    .Unview = DryUnview,
    .AccessCheck = DryAccessCheck,
    .OverlooksWriteRefusal = DryOverlooksWriteRefusal,
    .SetOwnerAndMode = DrySetOwnerAndMode,
    .LockDirectory = DryLockDirectory,
    .ReadTextByte = DryReadTextByte,
    .SeekText = DrySeekText,
    .CloseText = DryCloseText,
    .Held = DryHeld,
    .HeldIn = DryHeldIn,
};

}  // namespace

void DosBeginDryRun() {
  if (Active) return;
  Below = &Fs();
  Active = true;
  UseFileSystem(&DryRecord);
}

void EndDryRunForTest() {
  if (&Fs() == &DryRecord) UseFileSystem(Below == &HostFileSystem() ? nullptr : Below);
  std::lock_guard<std::mutex> guard(Lock);
  for (auto& [key, entry] : Entries) Forget(entry);
  Entries.clear();
  Descriptors.clear();
  Active = false;
  std::lock_guard<std::mutex> refusals(RefusalLock);
  RefusedPath.clear();
  RefusedError = 0;
}

bool DosDryRunActive() { return Active; }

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
    if (entry.Fd >= 0 && Below->StatusAt(onDisk.c_str(), &st, false) != 0) bytes += SizeOf(entry.Fd);
  }
  return bytes;
}
