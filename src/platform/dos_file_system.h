// The file system as one record of operations: every file access of the DOS layer (dos_fs.cpp,
// dos_file_io.cpp, dos_lock.cpp, host_listing.cpp) goes through the record in use, on host paths
// and descriptors. The host's record is the one in use unless another is installed; a record that
// wraps another (the faults that tests inject) fills in its own operations and calls the wrapped
// record's for the real work. The dry run's memory files are descriptors like any other.
//
// Every operation may be called from any thread (the writer threads write beside the program's
// own). Results follow the system calls: -1 (or false) with errno set, unless the operation says
// otherwise.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct flock;

struct DosFileSystem {
  // Opens an existing file (flags of open(2)) for a use that changes nothing yet.
  int (*Open)(const char* path, int flags);
  // Makes the file new, or empties an existing one of that name, never through a link (ELOOP);
  // access is O_WRONLY or O_RDWR. created says which it was.
  int (*Create)(const char* path, int access, bool* created);
  // Opens an existing file (flags of open(2)) to add to what it holds.
  int (*OpenToAppend)(const char* path, int flags);
  int (*Close)(int fd);
  ssize_t (*Read)(int fd, void* bytes, size_t count);
  ssize_t (*ReadAt)(int fd, void* bytes, size_t count, off_t at);
  ssize_t (*Write)(int fd, const void* bytes, size_t count);
  // A text file's buffered write: what fwrite took.
  size_t (*WriteText)(FILE* stream, const void* bytes, size_t count);
  // fsync, after any write-behind of fd has settled: 0, or the errno of the failure (EIO when only
  // the write-behind failed).
  int (*Sync)(int fd);
  // Starts the write-back of what fd holds, in the background (dos_sync_behind.h).
  void (*WriteBehind)(int fd);
  int (*Truncate)(int fd, off_t bytes);
  // fstat and stat (follow) / lstat.
  int (*StatusOf)(int fd, struct stat* status);
  int (*StatusAt)(const char* path, struct stat* status, bool follow);
  // Renames, replacing an existing target in one step, or (NoReplace) failing with EEXIST on one.
  int (*Rename)(const char* from, const char* to);
  int (*RenameNoReplace)(const char* from, const char* to);
  int (*Delete)(const char* path);
  // The names of a directory ("." and ".." left out); false when it does not open.
  bool (*List)(const char* directory, std::vector<std::string>* names);
  // fcntl with a lock command (F_SETLK, F_GETLK and their open-file-description forms).
  int (*Lock)(int fd, int command, struct flock* range);
  // fsync of a directory: 0, or the errno of the failure.
  int (*SyncDirectory)(const char* directory);
  // A read-only shared view of the file's first bytes, populated at once; nullptr when refused.
  const void* (*View)(int fd, size_t bytes);
  // Free bytes for this user on the file system of path (or of fallback); -1 when neither answers.
  int64_t (*FreeBytes)(const char* path, const char* fallback);
};

// The record in use.
const DosFileSystem& Fs();
// The host's own record.
const DosFileSystem& HostFileSystem();
// Installs a record (nullptr: the host's again). Before any helper thread runs, or between runs.
void UseFileSystem(const DosFileSystem* record);
