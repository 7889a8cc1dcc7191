// The power-cut recorder of the DOS layer (RecordForPowerCut in dos_fs_test_hooks.h): the calls
// that the files of the layer which change the disk make around each change, with host paths and
// descriptors. Each does nothing while no power cut is being recorded.
#pragma once

#include <string>

// Before a create that makes the file or empties an existing one.
void PowerCutBeforeCreate(const std::string& hostPath);
// The file just created (or emptied) is open as fd.
void PowerCutAfterCreate(int fd, const std::string& hostPath);
// Before the content of the file open as fd changes.
void PowerCutBeforeWrite(int fd, const std::string& hostPath);
// An fsync of fd has succeeded: what the file holds now is on the disk.
void PowerCutAfterSync(int fd);
// Before the name is deleted.
void PowerCutBeforeRemove(const std::string& hostPath);
// Before and after from is renamed to to (replacing to when it exists).
void PowerCutBeforeRename(const std::string& fromPath, const std::string& toPath);
void PowerCutAfterRename(const std::string& toPath);
// An fsync of the directory has succeeded: its names as they stand are on the disk.
void PowerCutAfterDirectorySync(const std::string& hostDirectory);
// True from RecordForPowerCut until the cut.
bool PowerCutBeingRecorded();
// The crash point (dos_crash_point.h) is reached: the disk is put back as a power cut would leave
// it, when one is being recorded.
void CutPowerIfRecorded();
