// DOS drives, paths and files on a POSIX file system.
//
// The rest of the program speaks DOS: paths like C:\FD\FD.SYS, a current drive with a current
// directory per drive, 8.3-style names matched without regard to case, files of fixed-size records.
// This layer maps that onto the host:
//  - Drives map to host directories through ZELVORA_DRIVES ("C=/srv/fido,D=/mnt/d"); unset, drive
//    C: is the host root /. The current drive and directory at start come from the host working
//    directory: the drive whose root holds it (the longest matching root). When no drive holds it,
//    the first mapped drive is current, at its root.
//  - "\" and "/" both separate components; a path without drive letter is on the current drive,
//    one without a leading separator is relative to that drive's current directory.
//  - Every component resolves to the existing host entry that matches it ignoring case, an exact
//    match first. A name that does not exist yet is created as written. Creating, renaming or
//    deleting a name that exists in another case acts on that existing entry, so no second
//    spelling of a file ever appears beside the first.
//  - Figures that DOS reports in signed 32-bit fields are clamped to 2,147,483,647.
// Only this layer (and the terminal backend) calls POSIX.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_clock.h"

// DOS file attribute bits.
constexpr uint8_t DosAttrReadOnly = 0x01;  // no write permission for us
constexpr uint8_t DosAttrHidden = 0x02;    // name starts with "."
constexpr uint8_t DosAttrSystem = 0x04;    // never set on POSIX
constexpr uint8_t DosAttrVolume = 0x08;    // never set on POSIX
constexpr uint8_t DosAttrDirectory = 0x10;
constexpr uint8_t DosAttrArchive = 0x20;   // every regular file

constexpr int32_t DosMaxInt32 = 2147483647;
int32_t ClampToInt32(int64_t value);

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

// ---- Directory search ----

struct DosDirEntry {
  std::string Name;  // the name as it stands on the host disk
  uint8_t Attributes = 0;
  int64_t Size = 0;
  DosDateTime Modified;
};

// Entries of the pattern's directory whose name matches its last component ("*" and "?" in the
// DOS way, ignoring case: "MSG*.BBS", "*.MSG", "*.*"). Regular files always come back;
// directories only when attrMask holds DosAttrDirectory, hidden entries only with DosAttrHidden.
std::vector<DosDirEntry> DosFindFiles(std::string_view pattern, uint8_t attrMask);
// The DOS wildcard match on its own: name against pattern, ignoring case.
bool DosNameMatches(std::string_view pattern, std::string_view name);
// Every spelling in which the path's last component stands in its directory: the on-disk names of
// all entries (files, directories, hidden ones) equal to it ignoring case, in byte order. No
// wildcards: "MSGHDR.BBS" beside MSGHDR.BBS and msghdr.bbs gives both. A directory that does not
// exist gives none. More than one means the name is ambiguous: DOS programs see one file, Linux
// programs that open one exact spelling see another.
std::vector<std::string> DosSpellingsOf(std::string_view dosPath);

// ---- Whole files ----

bool DosDeleteFile(std::string_view dosPath);
// Renames onto a name that may not exist yet. A target that exists in another case is replaced by
// the source under the target's existing spelling.
bool DosRenameFile(std::string_view fromPath, std::string_view toPath);
// Renames onto a name that exists in no spelling; false (and nothing changed) when it does, also
// when it appears at the same moment through another program.
bool DosRenameNoReplace(std::string_view fromPath, std::string_view toPath);
// The path names an existing directory.
bool DosDirectoryExists(std::string_view dosPath);
// Free bytes of a drive, clamped; -1 when the drive is not mapped.
int32_t DosDiskFree(char drive);
// fsync of a directory, so that renames and deletions in it are on disk.
bool DosSyncDirectory(std::string_view dosDirectory);

// ---- Files of fixed-size records ----

struct RecordFile {
  int Fd = -1;
  int RecordSize = 1;
  std::string HostPath;
};

// Opens an existing file for reading and writing; a file that cannot be opened for writing does
// not open.
bool RecordOpen(RecordFile& file, std::string_view dosPath, int recordSize);
// Creates the file empty (truncating an existing one), open for reading and writing.
bool RecordCreate(RecordFile& file, std::string_view dosPath, int recordSize);
bool RecordSeek(RecordFile& file, int64_t record);
// Transfer count records at the current position; the result is the number of whole records
// actually transferred (a short read at the end of the file, a full disk).
int RecordRead(RecordFile& file, void* buffer, int count);
int RecordWrite(RecordFile& file, const void* buffer, int count);
// Reads count records from record number record on in one positioned transfer (the current
// position is neither used nor moved). The result is the number of whole records read, or -1 when
// the file cannot be positioned there (not open, negative record), where RecordSeek would fail.
int RecordReadAt(RecordFile& file, int64_t record, void* buffer, int count);
int64_t RecordCount(const RecordFile& file);     // size in whole records
int64_t RecordPosition(const RecordFile& file);  // current position in records
bool RecordFlush(RecordFile& file);              // fsync
// Starts putting what has been written so far on the disk, in the background (dos_sync_behind.h),
// so that a later RecordFlush has less to wait for. Only a head start: durability still comes from
// RecordFlush, which also fails when that background work failed.
bool RecordStartWriteBack(RecordFile& file);
bool RecordClose(RecordFile& file);
bool RecordIsOpen(const RecordFile& file);

// ---- Text files ----

struct TextFile {
  void* Handle = nullptr;  // FILE*
  bool Writing = false;
  bool EndMarkSeen = false;  // a Ctrl-Z ended the text; nothing after it is read
};

bool TextOpenRead(TextFile& file, std::string_view dosPath);
// Reads one line without its ending (CR LF or LF); false at the end of the file.
bool TextReadLine(TextFile& file, std::string& line);
bool TextCreate(TextFile& file, std::string_view dosPath);
bool TextAppend(TextFile& file, std::string_view dosPath);  // creates when missing
// Writes the line followed by CR LF.
bool TextWriteLine(TextFile& file, std::string_view line);
bool TextClose(TextFile& file);

// ---- Injected faults, for tests ----

// After this many more bytes have been written through RecordWrite/TextWriteLine, every further
// write transfers nothing, as on a full disk. A negative value (the default) injects nothing.
void SetWriteFaultAfterBytes(int64_t bytes);
// The process ends at once (_exit with CrashExitCode, no clean-up, like a kill or a power cut)
// when it reaches the n-th mutating file operation from now: record or text file create, write
// or append, rename, delete. The n-th operation itself is not carried out. n <= 0 (the default)
// injects nothing.
constexpr int CrashExitCode = 86;
void SetCrashAfterOperations(int64_t n);
// While on, every background sync that RecordStartWriteBack asks for fails, as on a disk that
// cannot write back, so the RecordFlush that follows reports a failure.
void SetBackgroundSyncFaultForTest(bool failing);
// Every mapped drive reports this many free bytes (clamped like the real figure), as a small or
// nearly full disk would. A negative value (the default) reports the real free space.
void SetDiskFreeForTest(int64_t bytes);
