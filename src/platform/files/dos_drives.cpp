// The drive table of the DOS layer: which host directory each drive letter stands for, the current
// directory of every drive, and the translation of DOS paths to host paths and back.
//
// Invariants kept here:
//  - A root is an absolute host path without a trailing "/" ("/" itself excepted), resolved through
//    symbolic links when it exists, so that it compares with what getcwd() reports.
//  - A drive's current directory is "\" or "\A\B": backslashes, no drive letter, no trailing
//    backslash, each name in the spelling it has on the host disk (so it always resolves to the
//    same entry, even beside another spelling of the same name).
//  - After any call here that changes the current drive or its directory, the host working
//    directory is that directory, so relative host file names land where DOS would put them.
#include "platform/files/dos_drives.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/files/dos_env.h"
#include "platform/files/dos_file_system.h"
#include "platform/files/dos_fs.h"
#include "platform/files/host_listing.h"

namespace {

struct DriveSlot {
  std::string Root;  // empty: the letter is not mapped
  std::string Directory = "\\";
};

DriveSlot Drives[26];
char Current = 'C';

using Components = std::vector<std::string>;

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Index 0..25 of a drive letter in either case, -1 for anything else.
int DriveIndex(char drive) {
  char upper = UpperAscii(drive);
  return (upper >= 'A' && upper <= 'Z') ? upper - 'A' : -1;
}

bool IsMapped(int index) { return index >= 0 && !Drives[index].Root.empty(); }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// Names between separators; empty names (doubled separators) are dropped.
Components Split(std::string_view path, bool backslashToo) {
  Components parts;
  std::string name;
  for (char c : path) {
    if (c == '/' || (backslashToo && c == '\\')) {
      if (!name.empty()) parts.push_back(name);
      name.clear();
    } else {
      name.push_back(c);
    }
  }
  if (!name.empty()) parts.push_back(name);
  return parts;
}

// Applies "." and ".."; ".." at the root stays at the root.
Components Normalise(const Components& parts) {
  Components out;
  for (const std::string& part : parts) {
    if (part == ".") continue;
    if (part == "..") {
      if (!out.empty()) out.pop_back();
      continue;
    }
    out.push_back(part);
  }
  return out;
}

std::string DosForm(const Components& parts) {
  if (parts.empty()) return "\\";
  std::string text;
  for (const std::string& part : parts) text += "\\" + part;
  return text;
}

std::string HostChild(const std::string& directory, const std::string& name) {
  return directory == "/" ? "/" + name : directory + "/" + name;
}

std::string HostForm(const Components& parts) {
  std::string text = "/";
  for (const std::string& part : parts) text = HostChild(text, part);
  return text;
}

std::string HostWorkingDirectory() {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return std::string();
  return buffer;
}

// The existing entry of a host directory that the name stands for: the name itself when it
// exists, else the first entry (in byte order) equal to it ignoring case, else the name as written.
// A kept list that holds the name answers without a look at the host (a path is resolved a
// hundred times in a run, each component of it).
std::string ResolveEntry(const std::string& directory, const std::string& name) {
  if (HostKeptListingHolds(directory, name)) return name;
  struct stat st {};
  std::string exact = HostChild(directory, name);
  if (Fs().StatusAt(exact.c_str(), &st, false) == 0) return name;
  std::vector<std::string> names;
  if (!HostDirectoryNames(directory, names)) return name;
  std::string best;
  for (const std::string& candidate : names)
    if (SameIgnoringCase(candidate, name) && (best.empty() || candidate < best)) best = candidate;
  return best.empty() ? name : best;
}

// Host path of a normalised path from the root of a mapped drive ("\A\B"), and the names it
// resolved to.
void ResolveOnDrive(int index, std::string_view fromRoot, std::string& host, Components& spelled) {
  host = Drives[index].Root;
  spelled.clear();
  for (const std::string& name : Split(fromRoot, true)) {
    spelled.push_back(ResolveEntry(host, name));
    host = HostChild(host, spelled.back());
  }
}

// The drive whose root holds the absolute, normalised host path (the longest such root; the first
// letter on a tie), and the names below that root.
int DriveHolding(const std::string& hostPath, Components& below) {
  int best = -1;
  size_t bestLength = 0;
  for (int i = 0; i < 26; ++i) {
    const std::string& root = Drives[i].Root;
    if (root.empty()) continue;
    bool holds = root == "/" || hostPath == root ||
                 (hostPath.compare(0, root.size(), root) == 0 && hostPath[root.size()] == '/');
    if (holds && (best < 0 || root.size() > bestLength)) {
      best = i;
      bestLength = root.size();
    }
  }
  if (best >= 0) below = Split(std::string_view(hostPath).substr(bestLength), false);
  return best;
}

std::string AbsoluteHostPath(std::string_view path) {
  std::string text(path);
  if (text.empty() || text[0] != '/') text = HostWorkingDirectory() + "/" + text;
  return HostForm(Normalise(Split(text, false)));
}

std::string CanonicalRoot(std::string_view path) {
  std::string absolute = AbsoluteHostPath(path);
  char resolved[PATH_MAX];
  if (realpath(absolute.c_str(), resolved) != nullptr) return resolved;
  return absolute;
}

// What is wrong with ZELVORA_DRIVES, as the last DosInitDrives found it; empty when nothing is.
std::string DriveMapProblem;

const char DriveMapVariable[] = "ZELVORA_DRIVES";

// Why a mapped root cannot serve as a drive; empty when it can.
std::string RootProblem(const std::string& entry, int index, const std::string& root) {
  struct stat st {};
  std::string start = std::string(DriveMapVariable) + " entry \"" + entry + "\" maps " +
                      static_cast<char>('A' + index) + ": to " + root;
  if (Fs().StatusAt(root.c_str(), &st, true) != 0) return start + ", which does not exist";
  if (!S_ISDIR(st.st_mode)) return start + ", which is not a directory";
  return std::string();
}

// "C=/srv/fido,D=/mnt/d". Blank entries (a trailing comma) are passed over; the first entry that
// is not a letter, "=" and a path, or that maps a drive to no directory, is kept as the problem.
bool ReadDriveMap(const std::string& map) {
  bool any = false;
  for (size_t start = 0; start <= map.size();) {
    size_t end = map.find(',', start);
    if (end == std::string::npos) end = map.size();
    std::string entry = map.substr(start, end - start);
    start = end + 1;
    size_t first = entry.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    size_t last = entry.find_last_not_of(' ');
    entry = entry.substr(first, last - first + 1);
    int index = entry.size() > 2 && entry[1] == '=' ? DriveIndex(entry[0]) : -1;
    if (index < 0) {
      if (DriveMapProblem.empty())
        DriveMapProblem = std::string(DriveMapVariable) + " entry \"" + entry +
                          "\" is not a drive and a directory such as C=/srv/fido";
      continue;
    }
    Drives[index].Root = CanonicalRoot(std::string_view(entry).substr(2));
    if (DriveMapProblem.empty()) DriveMapProblem = RootProblem(entry, index, Drives[index].Root);
    any = true;
  }
  return any;
}

// Makes the host working directory the drive's current directory, falling back to its root when
// that directory has gone; false when neither can be entered.
bool EnterDrive(int index) {
  std::string host;
  Components spelled;
  ResolveOnDrive(index, Drives[index].Directory, host, spelled);
  if (chdir(host.c_str()) == 0) return true;
  if (chdir(Drives[index].Root.c_str()) != 0) return false;
  Drives[index].Directory = "\\";
  return true;
}

}  // namespace

void DosInitDrives() {
  for (DriveSlot& slot : Drives) slot = DriveSlot();
  DriveMapProblem.clear();
  if (!ReadDriveMap(DosGetEnv("ZELVORA_DRIVES"))) Drives['C' - 'A'].Root = "/";

  Components below;
  std::string working = HostWorkingDirectory();
  int holding = working.empty() ? -1 : DriveHolding(working, below);
  if (holding >= 0) {
    Current = static_cast<char>('A' + holding);
    Drives[holding].Directory = DosForm(below);
    return;
  }
  for (int i = 0; i < 26; ++i) {
    if (!IsMapped(i)) continue;
    Current = static_cast<char>('A' + i);
    // A root that cannot be entered leaves the host directory as it was; the first file access
    // on the drive then fails and is reported by its caller.
    EnterDrive(i);
    return;
  }
}

const std::string& DosDriveMapProblem() { return DriveMapProblem; }

bool DosDriveExists(char drive) { return IsMapped(DriveIndex(drive)); }

std::string DosDriveRoot(char drive) {
  int index = DriveIndex(drive);
  return IsMapped(index) ? Drives[index].Root : std::string();
}

char DosCurrentDrive() { return Current; }

bool DosSelectDrive(char drive) {
  int index = DriveIndex(drive);
  if (!IsMapped(index) || !EnterDrive(index)) return false;
  Current = static_cast<char>('A' + index);
  return true;
}

std::string DosCurrentDirectory(char drive) {
  int index = DriveIndex(drive);
  if (!IsMapped(index)) return std::string();
  return std::string(1, static_cast<char>('A' + index)) + ":" + Drives[index].Directory;
}

bool DosChangeDirectory(std::string_view dosPath) {
  std::string full = DosFullPath(dosPath);
  int index = DriveIndex(full[0]);
  if (!IsMapped(index)) return false;
  std::string host;
  Components spelled;
  ResolveOnDrive(index, std::string_view(full).substr(2), host, spelled);
  struct stat st {};
  if (Fs().StatusAt(host.c_str(), &st, true) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (chdir(host.c_str()) != 0) return false;
  Drives[index].Directory = DosForm(spelled);
  Current = static_cast<char>('A' + index);
  return true;
}

std::string DosFullPath(std::string_view dosPath) {
  std::string text(dosPath);
  std::replace(text.begin(), text.end(), '/', '\\');
  int index = DriveIndex(Current);
  size_t start = 0;
  if (text.size() >= 2 && text[1] == ':' && DriveIndex(text[0]) >= 0) {
    index = DriveIndex(text[0]);
    start = 2;
  }
  Components parts;
  bool fromRoot = start < text.size() && text[start] == '\\';
  if (!fromRoot) parts = Split(Drives[index].Directory, true);
  for (const std::string& name : Split(std::string_view(text).substr(start), true)) parts.push_back(name);
  return std::string(1, static_cast<char>('A' + index)) + ":" + DosForm(Normalise(parts));
}

bool DosHostPath(std::string_view dosPath, std::string& hostPath) {
  std::string full = DosFullPath(dosPath);
  int index = DriveIndex(full[0]);
  if (!IsMapped(index)) return false;
  Components spelled;
  ResolveOnDrive(index, std::string_view(full).substr(2), hostPath, spelled);
  return true;
}

bool DosPathOfHost(std::string_view hostPath, std::string& dosPath) {
  if (hostPath.empty()) return false;
  std::string lexical = AbsoluteHostPath(hostPath);
  Components below;
  int index = DriveHolding(lexical, below);
  if (index < 0) {
    // The path may reach a drive only through a symbolic link.
    char resolved[PATH_MAX];
    if (realpath(lexical.c_str(), resolved) == nullptr) return false;
    index = DriveHolding(resolved, below);
    if (index < 0) return false;
  }
  dosPath = std::string(1, static_cast<char>('A' + index)) + ":" + DosForm(below);
  return true;
}
