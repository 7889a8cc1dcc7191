// DOS drives, current directories and paths, mapped onto host directories (see dos_fs.h for the
// mapping rules).
#pragma once

#include <string>
#include <string_view>

// ---- Drives and directories ----

// Reads ZELVORA_DRIVES and the host working directory. Called once at start; tests call it again
// after changing the environment or the working directory.
void DosInitDrives();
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
