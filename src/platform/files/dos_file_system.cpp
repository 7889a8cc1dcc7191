// The host's record of file operations (dos_file_system.h): the system calls themselves.
#include "platform/files/dos_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>  // renameat2
#include <string_view>

#include "platform/files/dos_sync_behind.h"
#include "platform/files/host_owners.h"

namespace {

int HostOpen(const char* path, int flags) { return open(path, flags); }

// A file made new (O_EXCL) or an existing file of that name emptied; never through a link
// (O_NOFOLLOW: ELOOP). A file made new in a run as root takes the owner and group of its directory
// (host_owners.h), so that the base's owner can still use it.
int HostCreate(const char* path, int access, bool* created) {
  *created = false;
  int fd = open(path, access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd >= 0) {
    *created = true;
    HostGiveDirectoryOwner(fd, path);
    return fd;
  }
  if (errno != EEXIST) return -1;
  return open(path, access | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
}

int HostClose(int fd) {
  // Not closed under a background sync: the descriptor may be reused at once.
  static_cast<void>(SettleSyncBehind(fd));
  return close(fd);
}

ssize_t HostRead(int fd, void* bytes, size_t count) { return read(fd, bytes, count); }
ssize_t HostReadAt(int fd, void* bytes, size_t count, off_t at) { return pread(fd, bytes, count, at); }
ssize_t HostWrite(int fd, const void* bytes, size_t count) { return write(fd, bytes, count); }
size_t HostWriteText(FILE* stream, const void* bytes, size_t count) { return fwrite(bytes, 1, count, stream); }

int HostSync(int fd) {
  bool behind = SettleSyncBehind(fd);
  if (fsync(fd) != 0) return errno;
  // The background sync's own error is not kept by it: it is a write that did not reach the disk.
  return behind ? 0 : EIO;
}

void HostWriteBehind(int fd) { SyncBehind(fd); }
int HostTruncate(int fd, off_t bytes) { return ftruncate(fd, bytes); }
int HostStatusOf(int fd, struct stat* status) { return fstat(fd, status); }
int HostStatusAt(const char* path, struct stat* status, bool follow) {
  return follow ? stat(path, status) : lstat(path, status);
}
int HostRename(const char* from, const char* to) { return rename(from, to); }

// rename(2) that fails when the target exists, also where the kernel has no such rename.
int HostRenameNoReplace(const char* from, const char* to) {
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system without the no-replace rename: a hard link is refused over an existing name.
  if (link(from, to) == 0) return unlink(from);
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) return -1;
  // Neither (FAT disks): the caller checked a moment before.
  return rename(from, to);
}

int HostDelete(const char* path) { return unlink(path); }

bool HostList(const char* directory, std::vector<std::string>* names) {
  names->clear();
  DIR* dir = opendir(directory);
  if (dir == nullptr) return false;
  while (const dirent* item = readdir(dir)) {
    std::string_view name(item->d_name);
    if (name != "." && name != "..") names->emplace_back(name);
  }
  closedir(dir);
  return true;
}

int HostLock(int fd, int command, struct flock* range) { return fcntl(fd, command, range); }

int HostSyncDirectory(const char* directory) {
  int fd = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  // Some file systems cannot sync a directory (EINVAL); their renames need nothing more.
  int error = fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
  if (close(fd) != 0 && error == 0) error = errno;
  return error;
}

const void* HostView(int fd, size_t bytes) {
  // Populated at once: one call maps the pages the cache holds instead of a fault per few pages.
  void* mapped = mmap(nullptr, bytes, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
  return mapped == MAP_FAILED ? nullptr : mapped;
}

int64_t HostFreeBytes(const char* path, const char* fallback) {
  struct statvfs fs {};
  if (statvfs(path, &fs) != 0 && statvfs(fallback, &fs) != 0) return -1;
  return static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
}

off_t HostSeek(int fd, off_t offset, int whence) { return lseek(fd, offset, whence); }

int HostPassCache(int fd, bool on) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return -1;
  return fcntl(fd, F_SETFL, on ? flags | O_DIRECT : flags & ~O_DIRECT);
}

int HostUnview(const void* view, size_t bytes) { return munmap(const_cast<void*>(view), bytes); }
int HostAccessCheck(const char* path, int mode) { return access(path, mode); }
bool HostOverlooksWriteRefusal(const char*, int) { return false; }
bool HostSetOwnerAndMode(const char* path, const struct stat* model) { return HostTakeOwnerAndMode(path, *model); }
int HostLockDirectory(int fd) { return flock(fd, LOCK_EX | LOCK_NB); }
int HostReadTextByte(FILE* stream) { return fgetc(stream); }
int HostSeekText(FILE* stream, long offset, int whence) { return fseek(stream, offset, whence); }
int HostCloseText(FILE* stream) { return fclose(stream); }
FileLayer HostHeld(const char*, int64_t*) { return FileLayer::Disk; }
LayerListing HostHeldIn(const char*) { return {}; }

const DosFileSystem Host = {
    .Open = HostOpen,
    .Create = HostCreate,
    .OpenToAppend = HostOpen,
    .Close = HostClose,
    .Read = HostRead,
    .ReadAt = HostReadAt,
    .Write = HostWrite,
    .WriteText = HostWriteText,
    .Sync = HostSync,
    .WriteBehind = HostWriteBehind,
    .Truncate = HostTruncate,
    .StatusOf = HostStatusOf,
    .StatusAt = HostStatusAt,
    .Rename = HostRename,
    .RenameNoReplace = HostRenameNoReplace,
    .Delete = HostDelete,
    .List = HostList,
    .Lock = HostLock,
    .SyncDirectory = HostSyncDirectory,
    .View = HostView,
    .FreeBytes = HostFreeBytes,
    .Seek = HostSeek,
    .PassCache = HostPassCache,
    .Unview = HostUnview,
    .AccessCheck = HostAccessCheck,
    .OverlooksWriteRefusal = HostOverlooksWriteRefusal,
    .SetOwnerAndMode = HostSetOwnerAndMode,
    .LockDirectory = HostLockDirectory,
    .ReadTextByte = HostReadTextByte,
    .SeekText = HostSeekText,
    .CloseText = HostCloseText,
    .Held = HostHeld,
    .HeldIn = HostHeldIn,
};

std::atomic<const DosFileSystem*> InUse{&Host};

}  // namespace

const DosFileSystem& Fs() { return *InUse.load(std::memory_order_acquire); }

const DosFileSystem& HostFileSystem() { return Host; }

void UseFileSystem(const DosFileSystem* record) { InUse.store(record ? record : &Host, std::memory_order_release); }
