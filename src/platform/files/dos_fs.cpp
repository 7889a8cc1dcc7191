// Directory search, whole-file operations and free space of the DOS layer. Names are found through
// the drive table (dos_drives.cpp), so every operation here acts on the entry that already exists
// in whatever spelling it has.
#include "platform/files/dos_fs.h"

#include <unistd.h>  // W_OK

#include <algorithm>
#include <cerrno>

#include "platform/files/dos_failure.h"
#include "platform/files/dos_file_system.h"
#include "platform/files/host_entry.h"
#include "platform/files/host_listing.h"

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The form a record's removed names are kept in (LayerListing).
std::string Folded(const std::string& name) {
  std::string folded = name;
  for (char& c : folded) c = LowerAscii(c);
  return folded;
}

// "*" matches any run of characters (dots included), "?" exactly one; case is ignored.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0;
  size_t starAt = std::string_view::npos, starName = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      starName = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || LowerAscii(pattern[p]) == LowerAscii(name[n]))) {
      ++p;
      ++n;
    } else if (starAt != std::string_view::npos) {
      p = starAt + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

DosDirEntry EntryOf(const std::string& name, const std::string& hostPath, const struct stat& st) {
  DosDirEntry entry;
  entry.Name = name;
  if (S_ISDIR(st.st_mode)) {
    entry.Attributes = DosAttrDirectory;  // a directory records no size, as on a FAT disk
  } else {
    entry.Attributes = DosAttrArchive;
    entry.Size = st.st_size;
  }
  if (name[0] == '.') entry.Attributes |= DosAttrHidden;
  if (HostEntryIsReadOnly(hostPath, st)) entry.Attributes |= DosAttrReadOnly;
  entry.Modified = LocalDateTimeOf(st.st_mtime);
  return entry;
}

// A file the record holds of its own (the dry run's, in memory): a plain writable file.
DosDirEntry OwnEntryOf(const std::string& name, int64_t size, const DosDateTime& modified) {
  DosDirEntry entry;
  entry.Name = name;
  entry.Attributes = DosAttrArchive;
  entry.Size = size;
  entry.Modified = modified;
  return entry;
}

bool Wanted(const DosDirEntry& entry, uint8_t attrMask) {
  if ((entry.Attributes & DosAttrDirectory) && !(attrMask & DosAttrDirectory)) return false;
  if ((entry.Attributes & DosAttrHidden) && !(attrMask & DosAttrHidden)) return false;
  return true;
}

// The source of a rename: a file (not a directory), the record's own or on the disk; false with
// the failure kept otherwise.
bool SourceExists(std::string_view fromPath, const std::string& from, struct stat& st) {
  switch (Fs().Held(from.c_str(), nullptr)) {
    case FileLayer::Removed: return DosKeepFailure(ENOENT, fromPath, from);
    case FileLayer::Own: return true;
    case FileLayer::Disk: break;
  }
  if (Fs().StatusAt(from.c_str(), &st, false) != 0) return DosKeepFailure(errno, fromPath, from);
  return !S_ISDIR(st.st_mode) || DosKeepFailure(EISDIR, fromPath, from);
}

// The host paths of a rename; false with the failure kept when a drive is not mapped.
bool RenamePaths(std::string_view fromPath, std::string_view toPath, std::string& from, std::string& to) {
  if (!DosHostPath(fromPath, from)) return DosKeepFailure(DosErrorDriveNotMapped, fromPath, "");
  return DosHostPath(toPath, to) || DosKeepFailure(DosErrorDriveNotMapped, toPath, "");
}

// A failed rename is told on the target when the target stands in the way, else on the source.
bool KeepRenameFailure(int error, std::string_view fromPath, const std::string& from, std::string_view toPath,
                       const std::string& to) {
  if (error == EISDIR || error == ENOTEMPTY || error == EEXIST) return DosKeepFailure(error, toPath, to);
  return DosKeepFailure(error, fromPath, from);
}

}  // namespace

int HostWriteRefusal(const std::string& hostPath, const struct stat& status) {
  if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return EACCES;
  return Fs().AccessCheck(hostPath.c_str(), W_OK) == 0 ? 0 : errno;
}

bool HostEntryIsReadOnly(const std::string& hostPath, const struct stat& status) {
  return HostWriteRefusal(hostPath, status) != 0;
}

int32_t ClampToInt32(int64_t value) {
  if (value > DosMaxInt32) return DosMaxInt32;
  if (value < -DosMaxInt32 - 1) return -DosMaxInt32 - 1;
  return static_cast<int32_t>(value);
}

bool DosNameMatches(std::string_view pattern, std::string_view name) {
  if (WildcardMatch(pattern, name)) return true;
  // A final ".*" also takes names without an extension, so "*.*" matches every name.
  return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
         WildcardMatch(pattern.substr(0, pattern.size() - 2), name);
}

namespace {

// The host directory that a DOS path's last component stands in, and that component: false when
// the path's drive is not mapped.
bool SplitAtLastComponent(std::string_view dosPath, std::string& hostDir, std::string& last) {
  const std::string full = DosFullPath(dosPath);
  const size_t cut = full.rfind('\\');
  if (cut == std::string::npos) return false;
  last = full.substr(cut + 1);
  return DosHostPath(full.substr(0, cut == 2 ? 3 : cut), hostDir);  // "C:\" keeps its separator
}

}  // namespace

std::vector<DosDirEntry> DosFindFiles(std::string_view pattern, uint8_t attrMask) {
  std::vector<DosDirEntry> found;
  // A pattern that ends in a separator names a directory, not entries in it: DOS finds nothing.
  if (pattern.empty() || pattern.back() == '\\' || pattern.back() == '/') return found;
  std::string hostDir;
  std::string namePattern;
  if (!SplitAtLastComponent(pattern, hostDir, namePattern) || namePattern.empty()) return found;

  std::vector<std::string> names;
  // A read error ends the search with the entries found so far, as a damaged DOS directory would.
  if (!HostDirectoryNames(hostDir, names)) return found;
  const LayerListing layer = Fs().HeldIn(hostDir.c_str());
  std::vector<std::string> onDisk;  // folded names, for the record's own files that are new
  for (const std::string& name : names) {
    if (!layer.Own.empty()) onDisk.push_back(Folded(name));
    if (!DosNameMatches(namePattern, name)) continue;
    std::string hostPath = hostDir == "/" ? "/" + name : hostDir + "/" + name;
    struct stat st {};
    if (Fs().StatusAt(hostPath.c_str(), &st, true) != 0) continue;  // a dangling link is no file
    DosDirEntry entry = EntryOf(name, hostPath, st);
    int64_t size = 0;
    const FileLayer held = Fs().Held(hostPath.c_str(), &size);
    if (held == FileLayer::Removed) continue;
    if (held == FileLayer::Own) entry = OwnEntryOf(name, size, entry.Modified);
    if (Wanted(entry, attrMask)) found.push_back(entry);
  }
  for (const auto& [name, size] : layer.Own) {
    bool known = std::find(onDisk.begin(), onDisk.end(), Folded(name)) != onDisk.end();
    if (!known && DosNameMatches(namePattern, name)) found.push_back(OwnEntryOf(name, size, DosNow()));
  }
  std::sort(found.begin(), found.end(),
            [](const DosDirEntry& a, const DosDirEntry& b) { return a.Name < b.Name; });
  return found;
}

std::vector<std::string> DosSpellingsOf(std::string_view dosPath) {
  std::vector<std::string> spellings;
  if (dosPath.empty() || dosPath.back() == '\\' || dosPath.back() == '/') return spellings;
  std::string hostDir;
  std::string wanted;
  if (!SplitAtLastComponent(dosPath, hostDir, wanted) || wanted.empty()) return spellings;
  std::vector<std::string> names;
  if (!HostDirectoryNames(hostDir, names)) return spellings;
  const LayerListing layer = Fs().HeldIn(hostDir.c_str());
  const std::string folded = Folded(wanted);
  bool gone = std::find(layer.RemovedKeys.begin(), layer.RemovedKeys.end(), folded) != layer.RemovedKeys.end();
  for (const std::string& name : names) {
    if (name.size() != wanted.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i) same = LowerAscii(name[i]) == LowerAscii(wanted[i]);
    if (same && !gone) spellings.push_back(name);
  }
  // All spellings of a name are one file of the record's own (the dry run's): it stands under one.
  for (const auto& [name, size] : layer.Own)
    if (Folded(name) == folded && spellings.empty()) spellings.push_back(name);
  std::sort(spellings.begin(), spellings.end());
  return spellings;
}

std::vector<std::string> DosFilesAndLinksNamed(std::string_view dosPath) {
  std::vector<std::string> found;
  std::string hostDir;
  std::string last;
  if (!SplitAtLastComponent(dosPath, hostDir, last)) return found;
  for (const std::string& name : DosSpellingsOf(dosPath)) {
    const std::string hostPath = hostDir == "/" ? "/" + name : hostDir + "/" + name;
    struct stat st {};
    if (Fs().Held(hostPath.c_str(), nullptr) == FileLayer::Own ||
        (Fs().StatusAt(hostPath.c_str(), &st, false) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))))
      found.push_back(name);
  }
  return found;
}

bool DosDeleteFile(std::string_view dosPath) {
  HostNamesChange change;
  std::string host;
  if (!DosHostPath(dosPath, host)) return DosKeepFailure(DosErrorDriveNotMapped, dosPath, "");
  switch (Fs().Held(host.c_str(), nullptr)) {
    case FileLayer::Removed: return DosKeepFailure(ENOENT, dosPath, host);
    case FileLayer::Own: return Fs().Delete(host.c_str()) == 0;
    case FileLayer::Disk: break;
  }
  struct stat st {};
  if (Fs().StatusAt(host.c_str(), &st, false) != 0) return DosKeepFailure(errno, dosPath, host);
  if (S_ISDIR(st.st_mode)) return DosKeepFailure(EISDIR, dosPath, host);
  // DOS refuses to delete a read-only file.
  int refusal = S_ISLNK(st.st_mode) ? 0 : HostWriteRefusal(host, st);
  if (refusal != 0 && !Fs().OverlooksWriteRefusal(host.c_str(), refusal)) return DosKeepFailure(refusal, dosPath, host);
  return Fs().Delete(host.c_str()) == 0 || DosKeepFailure(errno, dosPath, host);
}

bool DosRenameFile(std::string_view fromPath, std::string_view toPath) {
  HostNamesChange change;
  std::string from, to;
  if (!RenamePaths(fromPath, toPath, from, to)) return false;
  struct stat st {};
  if (!SourceExists(fromPath, from, st)) return false;
  // The rename replaces an existing target in one step: there is never a moment without it.
  return Fs().Rename(from.c_str(), to.c_str()) == 0 || KeepRenameFailure(errno, fromPath, from, toPath, to);
}

bool DosRenameNoReplace(std::string_view fromPath, std::string_view toPath) {
  HostNamesChange change;
  std::string from, to;
  if (!RenamePaths(fromPath, toPath, from, to)) return false;
  struct stat st {};
  if (!SourceExists(fromPath, from, st)) return false;
  if (!DosSpellingsOf(toPath).empty()) return DosKeepFailure(EEXIST, toPath, to);
  return Fs().RenameNoReplace(from.c_str(), to.c_str()) == 0 || KeepRenameFailure(errno, fromPath, from, toPath, to);
}

void DosTakeOwnerAndMode(std::string_view dosPath, std::string_view modelPath) {
  std::string host, model;
  struct stat st {};
  if (!DosHostPath(dosPath, host) || !DosHostPath(modelPath, model)) return;
  if (Fs().StatusAt(model.c_str(), &st, true) != 0 || !S_ISREG(st.st_mode)) return;
  static_cast<void>(Fs().SetOwnerAndMode(host.c_str(), &st));
}

bool DosDirectoryExists(std::string_view dosPath) {
  std::string host;
  struct stat st {};
  return DosHostPath(dosPath, host) && Fs().StatusAt(host.c_str(), &st, true) == 0 && S_ISDIR(st.st_mode);
}

bool DosDirectoryWritable(std::string_view dosPath) {
  std::string host;
  if (!DosHostPath(dosPath, host)) return DosKeepFailure(DosErrorDriveNotMapped, dosPath, "");
  struct stat st {};
  if (Fs().StatusAt(host.c_str(), &st, true) != 0) return DosKeepFailure(errno, dosPath, host);
  if (!S_ISDIR(st.st_mode)) return DosKeepFailure(ENOTDIR, dosPath, host);
  const int refusal = HostWriteRefusal(host, st);
  return refusal == 0 || DosKeepFailure(refusal, dosPath, host);
}

int32_t DosDiskFree(char drive) {
  std::string host;
  if (!DosDriveExists(drive) || !DosHostPath(DosCurrentDirectory(drive), host)) return -1;
  const int64_t free = Fs().FreeBytes(host.c_str(), DosDriveRoot(drive).c_str());
  return free < 0 ? -1 : ClampToInt32(free);
}

bool DosSyncDirectory(std::string_view dosDirectory) {
  std::string host;
  if (!DosHostPath(dosDirectory, host)) return DosKeepFailure(DosErrorDriveNotMapped, dosDirectory, "");
  const int error = Fs().SyncDirectory(host.c_str());
  return error == 0 || DosKeepFailure(error, dosDirectory, host);
}
