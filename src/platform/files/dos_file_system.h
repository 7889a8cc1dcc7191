// The file system as one record of operations: every file access of the DOS layer (dos_fs.cpp,
// dos_file_io.cpp, dos_file_identity.cpp, dos_lock.cpp, dos_run_lock.cpp, dos_env.cpp,
// host_listing.cpp) goes through the record in use, on host paths and descriptors. Outside it stay
// the SIGBUS rescue's mapping of zeros over a lost view (a signal handler reads no record) and the
// looks at the process table in /proc and at programs to start, which are not files of the base.
//
// The host's record is the one in use unless another is installed; a record that wraps another
// (the dry run's, dos_dry_run.cpp, and the faults that tests inject) fills in its own operations
// and calls the wrapped record's for the real work. A record may lay files of its own over the
// disk (the dry run's memory files): Held and HeldIn tell them, and they are descriptors like any
// other.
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
#include <utility>
#include <vector>

struct flock;

// What a record holds at a path above the disk: nothing (the disk tells), a file of its own, or
// a name it removed.
enum class FileLayer { Disk, Own, Removed };

// The files a record holds of its own in one directory, by spelling and size, and the names on the
// disk that it removed (lower-cased, ASCII letters only, as the DOS layer compares).
struct LayerListing {
  std::vector<std::pair<std::string, int64_t>> Own;
  std::vector<std::string> RemovedKeys;
};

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
  // lseek.
  off_t (*Seek)(int fd, off_t offset, int whence);
  // Turns fd's direct transfers (O_DIRECT) on or off: 0, or -1 when refused.
  int (*PassCache)(int fd, bool on);
  // Gives back a view of View.
  int (*Unview)(const void* view, size_t bytes);
  // access(2).
  int (*AccessCheck)(const char* path, int mode);
  // A refusal to write (errno) that the record passes over, keeping it (the dry run looks with
  // read access only, dos_dry_run.h): true, and the caller goes on as if it might write.
  bool (*OverlooksWriteRefusal)(const char* path, int error);
  // The regular file at path takes the owner, group and permission bits of model (host_owners.h).
  bool (*SetOwnerAndMode)(const char* path, const struct stat* model);
  // flock(LOCK_EX | LOCK_NB) of an open directory.
  int (*LockDirectory)(int fd);
  // A text stream's fgetc, fseek and fclose.
  int (*ReadTextByte)(FILE* stream);
  int (*SeekText)(FILE* stream, long offset, int whence);
  int (*CloseText)(FILE* stream);
  // What the record holds at path above the disk (its size when Own).
  FileLayer (*Held)(const char* path, int64_t* size);
  // Its own files and removed names in a directory.
  LayerListing (*HeldIn)(const char* directory);
};

// The record in use.
const DosFileSystem& Fs();
// The host's own record.
const DosFileSystem& HostFileSystem();
// Installs a record (nullptr: the host's again). Before any helper thread runs, or between runs.
void UseFileSystem(const DosFileSystem* record);
