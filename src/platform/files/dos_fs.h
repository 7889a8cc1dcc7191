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
// The seam is split by what it reaches: drives and paths (dos_drives.h), files of records and
// text files (dos_file_io.h), and here the directory search and whole files; this header gives all
// three. Every file access goes through the record of file operations in use (dos_file_system.h).
// Only this layer (and the terminal backend) calls POSIX.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/dos_clock.h"
#include "platform/files/dos_drives.h"
#include "platform/files/dos_file_io.h"

// DOS file attribute bits.
constexpr uint8_t DosAttrReadOnly = 0x01;  // no write permission for us
constexpr uint8_t DosAttrHidden = 0x02;    // name starts with "."
constexpr uint8_t DosAttrSystem = 0x04;    // never set on POSIX
constexpr uint8_t DosAttrVolume = 0x08;    // never set on POSIX
constexpr uint8_t DosAttrDirectory = 0x10;
constexpr uint8_t DosAttrArchive = 0x20;   // every regular file

constexpr int32_t DosMaxInt32 = 2147483647;
int32_t ClampToInt32(int64_t value);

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

// The spellings of DosSpellingsOf that a clean-up deletes: files, and symbolic links whether they
// point at something or nowhere (a dangling link is no file to DosFindFiles, but it is an entry a
// run may have to remove). Directories are left out.
std::vector<std::string> DosFilesAndLinksNamed(std::string_view dosPath);

// While one of these lives, the directory search and the path resolution read each host
// directory once and answer from that list, until this program makes, removes or renames an entry
// anywhere (then every list is read anew) or the last of them ends. For a run of questions asked
// without a pause (a person's answer, a child program): the answers are those of one moment, and
// never older than this program's own last change. Another program's change made meanwhile shows
// from the next reading on, as if it had come a moment later. Nestable.
struct DosKeptListings {
  DosKeptListings();
  ~DosKeptListings() { End(); }
  void End();  // before the scope's end; once
  DosKeptListings(const DosKeptListings&) = delete;
  DosKeptListings& operator=(const DosKeptListings&) = delete;

 private:
  bool Ended = false;
};
// Drops the kept lists (the way out of a fatal error, which waits before it cleans up).
void DosForgetListings();

// ---- Whole files ----

bool DosDeleteFile(std::string_view dosPath);
// Renames onto a name that may not exist yet. A target that exists in another case is replaced by
// the source under the target's existing spelling.
bool DosRenameFile(std::string_view fromPath, std::string_view toPath);
// Renames onto a name that exists in no spelling; false (and nothing changed) when it does, also
// when it appears at the same moment through another program.
bool DosRenameNoReplace(std::string_view fromPath, std::string_view toPath);
// The file dosPath, about to take the place of modelPath, takes the owner, group and permission
// bits of the file there now (platform/files/host_owners.h), as far as this user may give them. Nothing
// changes when either is missing, in a dry run, or where the system refuses.
void DosTakeOwnerAndMode(std::string_view dosPath, std::string_view modelPath);
// The path names an existing directory.
bool DosDirectoryExists(std::string_view dosPath);
// The path names an existing directory that this run may make files in; false with the failure
// kept otherwise (not there, no write permission, a read-only file system). A directory with no
// write bit for anyone counts as read-only for root too, as a file does.
bool DosDirectoryWritable(std::string_view dosPath);
// Free bytes of a drive, clamped; -1 when the drive is not mapped.
int32_t DosDiskFree(char drive);
// fsync of a directory, so that renames and deletions in it are on disk.
bool DosSyncDirectory(std::string_view dosDirectory);
