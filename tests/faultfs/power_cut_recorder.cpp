// The power-cut recorder of the faults' record: while it records, every change made through it to a
// file or a directory is kept against what the disk held at the last sync of that file or
// directory, so that CutPower can leave the disk as a power cut at that moment would: every file
// written is cut back to what it held at its last successful fsync (RecordFlush), and every name
// created, renamed or deleted since its directory's last successful sync (the directory sync) is
// taken back. The disk as it stood when the recording began counts as synced. A background sync
// behind the writer counts for nothing, as it may not have reached the disk:
// the worst case is the one the program must survive.
//
// Files are told apart by device and inode while they have a name, so a file keeps what is known
// of it through renames; a file's record outlives its last name, since a power cut may bring the
// name back. Invariant: the content of every file that has been written, renamed, deleted or
// replaced is captured (what it held at its last sync) before that change is made.
#include "faultfs/power_cut_recorder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

namespace {

using FileKey = std::pair<dev_t, ino_t>;

struct FileRecord {
  std::string Path;  // the host path it had last
  FileKey Key;
  bool Captured = false;  // Synced holds what it held at its last sync
  std::string Synced;
  bool Written = false;  // its content changed since that sync
};

// A directory changed since its last sync, with the names it had then.
struct DirectoryRecord {
  std::string Path;
  std::map<std::string, size_t> SyncedNames;  // name -> file
};

bool Recording = false;
std::vector<FileRecord> Files;
std::map<FileKey, size_t> Named;  // files that have a name now
std::map<FileKey, DirectoryRecord> ChangedDirectories;
// Between PowerCutBeforeCreate and PowerCutAfterCreate: the name did not exist.
bool CreatingName = false;

FileKey KeyOf(const struct stat& st) { return {st.st_dev, st.st_ino}; }

std::string DirectoryOf(const std::string& path) {
  size_t cut = path.rfind('/');
  if (cut == std::string::npos) return ".";
  return cut == 0 ? "/" : path.substr(0, cut);
}

std::string Join(const std::string& directory, const std::string& name) {
  return directory == "/" ? "/" + name : directory + "/" + name;
}

[[noreturn]] void RecorderFailed(const char* what, const std::string& path) {
  std::fprintf(stderr, "power-cut recorder: %s: %s\n", what, path.c_str());
  std::abort();
}

bool ReadWhole(int fd, std::string& bytes) {
  bytes.clear();
  char buffer[65536];
  off_t at = 0;
  for (;;) {
    ssize_t n = pread(fd, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    bytes.append(buffer, static_cast<size_t>(n));
    at += n;
  }
}

void CaptureFrom(FileRecord& file, int fd) {
  if (file.Captured) return;
  if (!ReadWhole(fd, file.Synced)) RecorderFailed("cannot read", file.Path);
  file.Captured = true;
}

void CaptureFrom(FileRecord& file, const std::string& path) {
  if (file.Captured) return;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) RecorderFailed("cannot open", path);
  CaptureFrom(file, fd);
  close(fd);
}

// The record of the file with this status, made when the file is not known yet.
size_t FileOf(const struct stat& st, const std::string& path) {
  auto known = Named.find(KeyOf(st));
  if (known != Named.end()) return known->second;
  FileRecord file;
  file.Path = path;
  file.Key = KeyOf(st);
  Files.push_back(file);
  Named[file.Key] = Files.size() - 1;
  return Files.size() - 1;
}

// The record of the regular file at path, or -1 when there is none.
long FileAt(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<long>(FileOf(st, path));
}

// The regular files of the directory by name, known ones by their record.
std::map<std::string, long> NamesIn(const std::string& directory, bool makeRecords) {
  std::map<std::string, long> names;
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) RecorderFailed("cannot list", directory);
  while (const dirent* item = readdir(dir)) {
    std::string name = item->d_name;
    std::string path = Join(directory, name);
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (makeRecords) {
      names[name] = static_cast<long>(FileOf(st, path));
    } else {
      auto known = Named.find(KeyOf(st));
      names[name] = known == Named.end() ? -1 : static_cast<long>(known->second);
    }
  }
  closedir(dir);
  return names;
}

// Before the first change of the directory's names since its last sync: those names are the ones
// a power cut brings back.
void DirectoryChanges(const std::string& directory) {
  struct stat st {};
  if (stat(directory.c_str(), &st) != 0) RecorderFailed("cannot find", directory);
  if (ChangedDirectories.count(KeyOf(st))) return;
  DirectoryRecord record;
  record.Path = directory;
  for (const auto& [name, file] : NamesIn(directory, true)) record.SyncedNames[name] = static_cast<size_t>(file);
  ChangedDirectories[KeyOf(st)] = record;
}

void WriteWhole(const std::string& path, const FileRecord& file) {
  if (!file.Captured) RecorderFailed("nothing recorded of", path);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) RecorderFailed("cannot write", path);
  size_t done = 0;
  while (done < file.Synced.size()) {
    ssize_t n = write(fd, file.Synced.data() + done, file.Synced.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) RecorderFailed("cannot write", path);
    done += static_cast<size_t>(n);
  }
  if (close(fd) != 0) RecorderFailed("cannot write", path);
}

// The file that still has the name it was last known by.
bool StillNamed(size_t index) {
  const FileRecord& file = Files[index];
  struct stat st {};
  if (stat(file.Path.c_str(), &st) != 0 || KeyOf(st) != file.Key) return false;
  auto named = Named.find(file.Key);
  return named != Named.end() && named->second == index;
}

}  // namespace

void StartPowerCutRecording() {
  Files.clear();
  Named.clear();
  ChangedDirectories.clear();
  CreatingName = false;
  Recording = true;
}

bool PowerCutRecording() { return Recording; }

void CutPowerNow() {
  if (!Recording) return;
  Recording = false;
  // Every changed directory back to the names of its last sync, each with the file it named then.
  for (const auto& [key, directory] : ChangedDirectories) {
    std::map<std::string, long> now = NamesIn(directory.Path, false);
    for (const auto& [name, file] : now) {
      auto synced = directory.SyncedNames.find(name);
      if (synced == directory.SyncedNames.end() || static_cast<long>(synced->second) != file)
        unlink(Join(directory.Path, name).c_str());
    }
    for (const auto& [name, file] : directory.SyncedNames) {
      auto current = now.find(name);
      if (current != now.end() && current->second == static_cast<long>(file)) continue;
      WriteWhole(Join(directory.Path, name), Files[file]);
    }
  }
  // Every written file that still has its last name, back to what it held at its last sync (a
  // file whose name was taken back has none: the name is gone or holds a copy made above).
  for (size_t i = 0; i < Files.size(); ++i) {
    if (Files[i].Written && StillNamed(i)) WriteWhole(Files[i].Path, Files[i]);
  }
}

void PowerCutBeforeCreate(const std::string& hostPath) {
  if (!Recording) return;
  long existing = FileAt(hostPath);
  CreatingName = existing < 0;
  if (CreatingName) {
    DirectoryChanges(DirectoryOf(hostPath));
    return;
  }
  FileRecord& file = Files[static_cast<size_t>(existing)];
  CaptureFrom(file, hostPath);
  file.Written = true;
}

void PowerCutAfterCreate(int fd, const std::string& hostPath) {
  if (!Recording) return;
  struct stat st {};
  if (fstat(fd, &st) != 0) RecorderFailed("cannot inspect", hostPath);
  if (!CreatingName) return;
  CreatingName = false;
  // A new file, empty on the disk as far as anyone can tell; an inode number freed by a deleted
  // file may come back with it.
  FileRecord file;
  file.Path = hostPath;
  file.Key = KeyOf(st);
  file.Captured = true;
  file.Written = true;
  Files.push_back(file);
  Named[file.Key] = Files.size() - 1;
}

void PowerCutBeforeWrite(int fd, const std::string& hostPath) {
  if (!Recording) return;
  struct stat st {};
  if (fstat(fd, &st) != 0) RecorderFailed("cannot inspect", hostPath);
  FileRecord& file = Files[FileOf(st, hostPath)];
  CaptureFrom(file, fd);
  file.Written = true;
}

void PowerCutAfterSync(int fd) {
  if (!Recording) return;
  struct stat st {};
  if (fstat(fd, &st) != 0) return;
  auto known = Named.find(KeyOf(st));
  if (known == Named.end()) return;  // never written: nothing to keep
  FileRecord& file = Files[known->second];
  if (!file.Written) return;
  file.Captured = false;
  CaptureFrom(file, fd);
  file.Written = false;
}

void PowerCutBeforeRemove(const std::string& hostPath) {
  if (!Recording) return;
  DirectoryChanges(DirectoryOf(hostPath));
  long existing = FileAt(hostPath);
  if (existing >= 0) CaptureFrom(Files[static_cast<size_t>(existing)], hostPath);
}

void PowerCutBeforeRename(const std::string& fromPath, const std::string& toPath) {
  if (!Recording) return;
  DirectoryChanges(DirectoryOf(fromPath));
  DirectoryChanges(DirectoryOf(toPath));
  for (const std::string* path : {&fromPath, &toPath}) {
    long existing = FileAt(*path);
    if (existing >= 0) CaptureFrom(Files[static_cast<size_t>(existing)], *path);
  }
}

void PowerCutAfterRename(const std::string& toPath) {
  if (!Recording) return;
  struct stat st {};
  if (stat(toPath.c_str(), &st) != 0) return;
  auto known = Named.find(KeyOf(st));
  if (known != Named.end()) Files[known->second].Path = toPath;
}

void PowerCutAfterDirectorySync(const std::string& hostDirectory) {
  if (!Recording) return;
  struct stat st {};
  if (stat(hostDirectory.c_str(), &st) == 0) ChangedDirectories.erase(KeyOf(st));
}
