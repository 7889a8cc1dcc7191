// The set of files that makes up a QuickBBS message base, and its life during one run: the probe at
// start-up, the sort phase that opens the old files and creates the new ones, the new-mail scan,
// and the rotation in which the new files replace the old ones. The export lists ECHOMAIL.BBS and
// NETMAIL.BBS, when the base has them, go through the sort phase and the rotation with the
// message files (export_lists.h).
//
// All names the sort phase and the rotation use are spelt as the base's files are on the disk
// (file_set_names.h). Between the creation of the new files and the first step of the rotation
// that touches an old file, the .NEW files are disposable (NewFilesDisposable of fatal.h): a fatal
// error deletes them and the old base stays as it was.
#pragma once

#include <cstdint>
#include <string_view>

// Opens (and closes again) the five message files of the directory; on success MessageCount holds
// the number of records of MSGIDX.BBS.
bool ProbeMessageBase(std::string_view directory);
// Total size of every MSG*.BBS file in the directory.
int32_t MessageBaseTotal(std::string_view directory);

// The sort phase: returns when every new file is complete, on the disk and closed, and the
// last-read table has been written back.
void SortMessageBase();
// Part of the sort phase when LASTREAD.BBS exists: announces the first unreceived message to the
// sysop in each board, moves the first user's pointers and writes the table back: into
// LASTREAD.NEW, a copy of LASTREAD.BBS with the new first record and every other user's pointers
// moved to the new numbers, which the rotation puts in place together with the message files. So
// the pointers always match the base beside them.
void ScanNewMail();
// LASTREAD.NEW is complete and on the disk, waiting for the rotation.
extern bool NewLastReadReady;
// Deletes a waiting LASTREAD.NEW before a fatal error that leaves the old base in place (the
// fatal error itself removes only the MSG*.NEW files).
void DiscardNewLastRead();
// The new files take the place of the old ones; see rotation.cpp for the order that keeps every
// message safe.
void RotateFileSet();
