// Files of fixed-size records and text files on DOS paths (see dos_fs.h for how a path is found).
// Every transfer reports what it did; a short count is a failure the caller tells. Every failed
// open, create, write, flush or close keeps its reason (dos_failure.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// ---- Files of fixed-size records ----

struct RecordFile {
  int Fd = -1;
  int RecordSize = 1;
  std::string DosPath;  // as it was opened, for the failure of a later transfer (dos_failure.h)
  std::string HostPath;
};

// Opens an existing file for reading and writing; a file that cannot be opened for writing does
// not open.
bool RecordOpen(RecordFile& file, std::string_view dosPath, int recordSize);
// Opens an existing file for reading only: what the run only reads opens for a user who may not
// write it and on a read-only mount (a write to it fails). A failure to open is kept as one to
// read (dos_failure.h). In a dry run the dry run's version of the file is read where it has one.
bool RecordOpenForReading(RecordFile& file, std::string_view dosPath, int recordSize);
// Opens an existing file of the program's own (the offender database, a netmail draft) for reading
// and writing: as RecordOpen, but a symbolic link in its place does not open (DosErrorSymbolicLink).
bool RecordOpenOwn(RecordFile& file, std::string_view dosPath, int recordSize);
// Creates the file empty (truncating an existing one), open for reading and writing. Never through
// a symbolic link of that name, dangling or not: that is a failure (DosErrorSymbolicLink), and the
// link and what it points at stay as they are. The text creates and appends below do the same.
bool RecordCreate(RecordFile& file, std::string_view dosPath, int recordSize);
bool RecordSeek(RecordFile& file, int64_t record);
// Transfer count records at the current position; the result is the number of whole records
// actually transferred (a short read at the end of the file, a full disk).
int RecordRead(RecordFile& file, void* buffer, int count);
int RecordWrite(RecordFile& file, const void* buffer, int count);
// RecordWrite, with the transfer going past the page cache to the disk where the host allows it
// (O_DIRECT), for a large write that the run does not read back: it then costs no fresh cache
// pages, which on some hosts cost more than the transfer, and leaves the RecordFlush that follows
// little to wait for. The result, the failures and the safe point are those of RecordWrite, and so
// is durability: only RecordFlush makes the data durable. What follows the last 4 KiB boundary of
// the length goes the ordinary way, and so does the whole write when the buffer or the position is
// not on such a boundary, when the file system takes no direct transfers, and in a dry run. The
// file's transfers must not run at the same time as this one (its open flags change for the call).
int RecordWritePastCache(RecordFile& file, const void* buffer, int count);
// Reads count records from record number record on in one positioned transfer (the current
// position is neither used nor moved). The result is the number of whole records read, or -1 when
// the file cannot be positioned there (not open, negative record), where RecordSeek would fail.
int RecordReadAt(RecordFile& file, int64_t record, void* buffer, int count);
int64_t RecordCount(const RecordFile& file);     // size in whole records
int64_t RecordPosition(const RecordFile& file);  // current position in records
bool RecordFlush(RecordFile& file);              // fsync
// Cuts the file to its first records records (ftruncate), giving back the space of the rest: what
// a write that the disk took only in part has left.
bool RecordTruncate(RecordFile& file, int64_t records);
// Starts putting what has been written so far on the disk, in the background (dos_sync_behind.h),
// so that a later RecordFlush has less to wait for. Only a head start: durability still comes from
// RecordFlush, which also fails when that background work failed.
bool RecordStartWriteBack(RecordFile& file);
// Record transfers may also come from a helper thread of the program; a pending break is acted on
// by the program's own thread only.
bool RecordClose(RecordFile& file);
bool RecordIsOpen(const RecordFile& file);

// A read-only view of a whole record file: the page cache's own pages, without a copy, for a pass
// that reads the file all over and in any order. Only the whole records are in it. The file must
// not shrink while the view lasts (a page cut off under it would end the process when it is next
// touched); the passes view only the old files of a base they hold locked. Reading through a view
// is no safe point for a pending Ctrl-Break: a pass that reads only through one polls itself.
struct RecordView {
  const uint8_t* Bytes = nullptr;
  int64_t Records = 0;
  size_t MappedBytes = 0;
};
// False, with the view empty, when the file holds no whole record or cannot be mapped (read it
// record by record instead); no failure is kept, as nothing failed that the run must report.
bool RecordMapForReading(const RecordFile& file, RecordView& view);
// Gives the view back; an empty one too.
void RecordUnmap(RecordView& view);
// Another program cut a viewed file short: the pages beyond its new end are gone, and touching one
// raises SIGBUS. The signal's handler calls RescueRecordViewAt with the faulting address; when it
// lies in a live view, the whole view is replaced by zero pages (the pass reads on, harmlessly),
// the loss is recorded and it returns true. Async-signal-safe.
bool RescueRecordViewAt(const void* address);
// A view lost its pages since the start of the process: what the passes read is not the file.
bool DosRecordViewLost();

// ---- Text files ----

struct TextFile {
  void* Handle = nullptr;  // FILE*
  bool Writing = false;
  bool EndMarkSeen = false;  // a Ctrl-Z ended the text; nothing after it is read
  std::string DosPath;       // as it was opened, for the failure of a later write (dos_failure.h)
  std::string HostPath;
};

bool TextOpenRead(TextFile& file, std::string_view dosPath);
// Reads one line without its ending (CR LF or LF); false at the end of the file.
bool TextReadLine(TextFile& file, std::string& line);
bool TextCreate(TextFile& file, std::string_view dosPath);
bool TextAppend(TextFile& file, std::string_view dosPath);  // creates when missing
// Writes the line followed by CR LF.
bool TextWriteLine(TextFile& file, std::string_view line);
bool TextClose(TextFile& file);
