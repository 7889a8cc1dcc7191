// DOS drives, current directories and paths, mapped onto host directories (see dos_fs.h for the
// mapping rules).
#pragma once

#include <string>
#include <string_view>

// ---- Drives and directories ----

// Reads ZELVORA_DRIVES and the host working directory. Called once at start; tests call it again
// after changing the environment or the working directory.
void DosInitDrives();
// What the last DosInitDrives found wrong with ZELVORA_DRIVES, as one line for the shell: an entry
// that is no drive mapping, or one that maps a drive to a directory that does not exist. Empty when
// the variable is sound or unset. The program refuses to start on such a map.
const std::string& DosDriveMapProblem();
bool DosDriveExists(char drive);
std::string DosDriveRoot(char drive);  // host directory of the drive, empty when not mapped
char DosCurrentDrive();                // upper-case letter
bool DosSelectDrive(char drive);       // upper-cases; false (and no change) when not mapped
// Current directory of a drive as DOS reports it: "C:\FD", "C:\" at the root.
std::string DosCurrentDirectory(char drive);
bool DosChangeDirectory(std::string_view dosPath);  // also selects its drive when it names one

// Fully qualified DOS form of a path: drive, colon, backslash path, "." and ".." removed.
std::string DosFullPath(std::string_view dosPath);
// Host path of a DOS path. Existing components resolve ignoring case; the rest stay as written.
// False when the drive is not mapped.
bool DosHostPath(std::string_view dosPath, std::string& hostPath);
// Host path of a host directory as a DOS path on a mapped drive; false when no drive holds it.
bool DosPathOfHost(std::string_view hostPath, std::string& dosPath);
