// The open files of the sort phase: the old .BBS files read by the passes and the new .NEW files
// they write. One global record, opened and closed by the file set, read and appended to by the
// sort passes, the header builder and the text copy.
//
// Every append to a new file goes through AppendRecords, which ends the run through FatalError
// when the disk does not take all of it, so a truncated file never reaches the rotation.
#pragma once

#include <string_view>

#include "platform/dos_fs.h"

struct MessageFilesRecord {
  RecordFile OldIdx;    // MSGIDX.BBS
  RecordFile OldHdr;    // MSGHDR.BBS
  RecordFile OldTxt;    // MSGTXT.BBS, only when packing
  RecordFile NewInfo;   // MSGINFO.NEW
  RecordFile NewIdx;    // MSGIDX.NEW
  RecordFile NewToIdx;  // MSGTOIDX.NEW
  RecordFile NewHdr;    // MSGHDR.NEW
  RecordFile NewTxt;    // MSGTXT.NEW, only when packing
};
extern MessageFilesRecord MessageFiles;

// Appends count records at the end of a new file; a short write is fatal (WriteFailed).
void AppendRecords(RecordFile& file, const void* records, int count, std::string_view fileName);
// Puts a written file on the disk (fsync), so that it survives a crash before an old file that it
// replaces is removed; a failure is fatal (WriteFailed).
void FlushRecords(RecordFile& file, std::string_view fileName);
// Ends the run with "Unable to write to " + the file's displayed path in the message base directory.
[[noreturn]] void WriteFailed(std::string_view fileName);
// The same for any file or directory, given its full DOS path.
[[noreturn]] void WriteFailedAt(std::string_view dosPath);
// "Unable to create " and "Unable to delete " + the displayed path of the file in the message
// base directory.
[[noreturn]] void CreateFailed(std::string_view fileName);
[[noreturn]] void DeleteFailed(std::string_view fileName);
