// File identities and the files this process created; see dos_file_identity.h.
#include "platform/files/dos_file_identity.h"

#include <sys/stat.h>

#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "platform/files/dos_drives.h"
#include "platform/files/dos_file_system.h"
#include "platform/files/dos_fs.h"

namespace {

using FileKey = std::pair<uint64_t, uint64_t>;

// A helper thread may create the sort's work file beside the program's thread.
std::mutex OwnFilesGuard;
// Device and inode pairs, so a file is known by what it is and not by its path: a rename within
// its file system keeps it in the set.
std::set<FileKey> OwnFiles;

// One number for both parts of the time: 2 s and 5 ns give 2000000005.
int64_t Nanoseconds(const struct timespec& at) { return static_cast<int64_t>(at.tv_sec) * 1000000000LL + at.tv_nsec; }

// The last argument keeps a symbolic link from being followed, so the status is that of the link
// itself. An unmapped drive fails like a missing file.
bool LookAt(std::string_view dosPath, struct stat& st) {
  std::string host;
  return DosHostPath(dosPath, host) && Fs().StatusAt(host.c_str(), &st, false) == 0;
}

}  // namespace

DosFileIdentity DosIdentityOf(std::string_view dosPath) {
  DosFileIdentity identity;
  struct stat st {};
  if (!LookAt(dosPath, st)) return identity;
  identity.Exists = true;
  identity.Device = static_cast<uint64_t>(st.st_dev);
  identity.Inode = static_cast<uint64_t>(st.st_ino);
  identity.Size = static_cast<int64_t>(st.st_size);
  identity.ModifiedNs = Nanoseconds(st.st_mtim);
  identity.ChangedNs = Nanoseconds(st.st_ctim);
  return identity;
}

void NoteOwnFile(const RecordFile& file) {
  struct stat st {};
  // Asks the open descriptor, not a path, which may name another file by now. Without a status
  // nothing is noted.
  if (file.Fd < 0 || Fs().StatusOf(file.Fd, &st) != 0) return;
  std::lock_guard<std::mutex> hold(OwnFilesGuard);
  OwnFiles.emplace(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino));
}

bool DosIsOwnFile(std::string_view dosPath) {
  // A file the record holds of its own (the dry run's memory files) is the run's.
  std::string host;
  const FileLayer held = DosHostPath(dosPath, host) ? Fs().Held(host.c_str(), nullptr) : FileLayer::Disk;
  // A path the record holds as removed is not the run's own, even if a file on the disk still
  // bears the name.
  if (held != FileLayer::Disk) return held == FileLayer::Own;
  struct stat st {};
  if (!LookAt(dosPath, st)) return false;
  std::lock_guard<std::mutex> hold(OwnFilesGuard);
  return OwnFiles.count({static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}) > 0;
}

bool DosDeleteOwnFile(std::string_view dosPath) {
  if (!DosIsOwnFile(dosPath)) return false;
  struct stat st {};
  std::string host;
  // Taken before the deletion, after which the path has no status to read. For a file held in
  // memory the status could be that of a disk file behind it, so none is taken.
  const bool known = DosHostPath(dosPath, host) && Fs().Held(host.c_str(), nullptr) != FileLayer::Own &&
                     LookAt(dosPath, st);
  if (!DosDeleteFile(dosPath)) return false;
  if (known) {
    std::lock_guard<std::mutex> hold(OwnFilesGuard);
    // The file system may give a freed inode number to a new file, which would pass for the run's
    // own if the pair stayed.
    OwnFiles.erase({static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)});
  }
  return true;
}
