// The power-cut recorder behind RecordForPowerCut and CutPower (fault_fs.h): the calls that the
// faults' record makes around each change of the disk, with host paths and descriptors. Each does
// nothing while no power cut is being recorded. Called only under the record's lock.
#pragma once

#include <string>

// Begins a recording: the disk as it stands counts as synced.
void StartPowerCutRecording();
// True from StartPowerCutRecording until the cut.
bool PowerCutRecording();
// The disk as a power cut now would leave it, when a recording runs; the recording ends.
void CutPowerNow();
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
