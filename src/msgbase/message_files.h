// The open files of the sort phase: the old .BBS files read by the passes and the new .NEW files
// they write. One global record, opened and closed by the sort phase, read and appended to by the
// sort passes, the header builder and the text copy.
//
// Every append to a new file goes through AppendRecords, which ends the run through FatalError
// when the disk does not take all of it, so a truncated file never reaches the rotation.
//
// While the sort passes write, appends are collected in a buffer per new file and written out on
// the program's thread when it fills (one write per buffer instead of one per record).
// Invariant while buffering: a new file's records are those on disk, then those in its buffer;
// every flush writes the whole buffer or is fatal. The passes flush all buffers before they
// return, so the sort phase always closes complete files. While buffering, nothing but
// AppendRecords writes to a new file.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/files/dos_fs.h"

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
// The number of records appended to a new file so far, buffered ones included.
int64_t AppendedRecordCount(const RecordFile& file);

// From here on appends are buffered, until FlushAppendedRecords.
void BeginBufferedAppends();
// The next buffered pass will append about this many records to the file: its buffer is made
// ready (taken now, its pages mapped in ahead meanwhile, pass_memory.h), so that the pass does not
// take a fault for every fresh page. Without helpers nothing is prepared.
void PrepareAppendBuffers(const RecordFile& file, int64_t records);
// Writes every buffer out (fatal on a short write) and ends the buffering.
void FlushAppendedRecords();
// Forgets whatever is buffered and ends the buffering: what a fatal error left half-written is
// deleted anyway. (Tests that watch fatal errors call it before the next case.)
void DropBufferedAppends();

// Closes every file of MessageFiles that is open and forgets the buffers, without writing them:
// how the sort phase gives its files back when a fatal error unwinds through it (unwind_guard.h).
void ReleaseMessageFiles();

// Puts a written file on the disk (fsync), so that it survives a crash before an old file that it
// replaces is removed; a failure is fatal (WriteFailed).
void FlushRecords(RecordFile& file, std::string_view fileName);

// The failures of the files in the message base directory: "Unable to write to ", "Unable to
// create ", "Unable to delete ", "Unable to open " and "Unable to read " + the file's displayed path.
[[noreturn]] void WriteFailed(std::string_view fileName);
[[noreturn]] void CreateFailed(std::string_view fileName);
[[noreturn]] void DeleteFailed(std::string_view fileName);
[[noreturn]] void OpenFailed(std::string_view fileName);
[[noreturn]] void ReadFailed(std::string_view fileName);
// "Unable to write to " + the displayed path of any file or directory, given its full DOS path.
[[noreturn]] void WriteFailedAt(std::string_view dosPath);
