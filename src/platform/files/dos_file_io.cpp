// Files of fixed-size records and text files of the DOS layer, on the record of file operations
// in use (dos_file_system.h). Every record transfer is a safe point for a pending Ctrl-Break
// (break_check.h), so a long pass that draws nothing still stops.
//
// Record transfers loop over interrupted and partial reads and writes and report whole records
// only. Text files read lines ending in CR LF or LF, stop at a Ctrl-Z as DOS text files do, and
// write every line with CR LF.
#include "platform/files/dos_file_io.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/files/break_check.h"
#include "platform/files/dos_file_identity.h"
#include "platform/files/dos_failure.h"
#include "platform/files/dos_file_system.h"
#include "platform/files/dos_fs.h"
#include "platform/files/host_entry.h"
#include "platform/files/host_listing.h"

namespace {

constexpr int CtrlZ = 0x1A;

enum class Existing { Missing, Writable, ReadOnly, NotAFile, Link };

// What stands at a host path and, unless it is a file we may write, the reason why not.
struct Inspection {
  Existing State;
  int Error = 0;
};

// A file the program creates or appends to is never reached through a symbolic link of that name
// (anyone who may write to its directory could plant one pointing anywhere): with ownLink set, a
// link there, dangling or not, is a Link. The base files themselves follow links, which may be the
// sysop's own layout.
Inspection Inspect(const std::string& host, bool ownLink = false) {
  switch (Fs().Held(host.c_str(), nullptr)) {
    case FileLayer::Own: return {Existing::Writable};
    case FileLayer::Removed: return {Existing::Missing, ENOENT};
    case FileLayer::Disk: break;
  }
  struct stat st {};
  if (ownLink && Fs().StatusAt(host.c_str(), &st, false) == 0 && S_ISLNK(st.st_mode))
    return {Existing::Link, DosErrorSymbolicLink};
  if (Fs().StatusAt(host.c_str(), &st, true) != 0) return {Existing::Missing, errno};
  if (S_ISDIR(st.st_mode)) return {Existing::NotAFile, EISDIR};
  if (!S_ISREG(st.st_mode)) return {Existing::NotAFile, DosErrorNotAFile};
  int refusal = HostWriteRefusal(host, st);
  return {refusal == 0 ? Existing::Writable : Existing::ReadOnly, refusal};
}

// A file that exists but may not be written: a record that only looks passes that over (the
// refusal kept).
bool MayWriteAsFound(const Inspection& found, const std::string& host) {
  return found.State == Existing::Writable ||
         (found.State == Existing::ReadOnly && Fs().OverlooksWriteRefusal(host.c_str(), found.Error));
}

// The host path of a file to open; false with the failure kept when its drive is not mapped.
bool HostPathToOpen(std::string_view dosPath, std::string& host) {
  return DosHostPath(dosPath, host) || DosKeepFailure(DosErrorDriveNotMapped, dosPath, "");
}

bool Attach(RecordFile& file, int fd, std::string_view dosPath, const std::string& host, int recordSize) {
  if (fd < 0) return DosKeepFailure(errno, dosPath, host);
  if (RecordIsOpen(file)) RecordClose(file);
  file.Fd = fd;
  file.RecordSize = recordSize;
  file.DosPath = std::string(dosPath);
  file.HostPath = host;
  return true;
}

// A transfer or close of an open file failed with this error.
bool KeepFailureOf(const RecordFile& file, int error) { return DosKeepFailure(error, file.DosPath, file.HostPath); }
bool KeepFailureOf(const TextFile& file, int error) { return DosKeepFailure(error, file.DosPath, file.HostPath); }

FILE* Handle(const TextFile& file) { return static_cast<FILE*>(file.Handle); }

bool AttachText(TextFile& file, FILE* handle, bool writing, std::string_view dosPath, const std::string& host) {
  if (handle == nullptr) return DosKeepFailure(errno, dosPath, host);
  if (file.Handle != nullptr) TextClose(file);
  file.Handle = handle;
  file.Writing = writing;
  file.EndMarkSeen = false;
  file.DosPath = std::string(dosPath);
  file.HostPath = host;
  return true;
}

// A stream on a descriptor; nullptr when there is none.
FILE* StreamOf(int fd, const char* mode) {
  if (fd < 0) return nullptr;
  FILE* handle = fdopen(fd, mode);
  if (handle == nullptr) Fs().Close(fd);
  return handle;
}

// Positions an appending file at its end, over a final Ctrl-Z so that the new lines follow the
// text rather than the end-of-file mark.
bool SeekTextEnd(FILE* handle) {
  if (Fs().SeekText(handle, -1, SEEK_END) == 0 && Fs().ReadTextByte(handle) == CtrlZ)
    return Fs().SeekText(handle, -1, SEEK_END) == 0;
  return Fs().SeekText(handle, 0, SEEK_END) == 0;
}

// Opens the file empty for writing, made or emptied.
bool CreateText(TextFile& file, std::string_view dosPath, const std::string& host) {
  bool created = false;
  int fd = Fs().Create(host.c_str(), O_WRONLY, &created);
  if (fd < 0) return DosKeepFailure(errno == ELOOP ? DosErrorSymbolicLink : errno, dosPath, host);
  return AttachText(file, StreamOf(fd, "wb"), true, dosPath, host);
}

}  // namespace

// ---- Record files ----

bool RecordOpen(RecordFile& file, std::string_view dosPath, int recordSize) {
  std::string host;
  if (recordSize <= 0 || !HostPathToOpen(dosPath, host)) return false;
  Inspection found = Inspect(host);
  if (!MayWriteAsFound(found, host)) return DosKeepFailure(found.Error, dosPath, host);
  int fd = Fs().Open(host.c_str(), O_RDWR | O_CLOEXEC);
  return Attach(file, fd, dosPath, host, recordSize);
}

bool RecordOpenOwn(RecordFile& file, std::string_view dosPath, int recordSize) {
  std::string host;
  if (recordSize <= 0 || !HostPathToOpen(dosPath, host)) return false;
  Inspection found = Inspect(host, true);
  if (found.State == Existing::Link || !MayWriteAsFound(found, host)) return DosKeepFailure(found.Error, dosPath, host);
  int fd = Fs().Open(host.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ELOOP) return DosKeepFailure(DosErrorSymbolicLink, dosPath, host);
  return Attach(file, fd, dosPath, host, recordSize);
}

bool RecordOpenForReading(RecordFile& file, std::string_view dosPath, int recordSize) {
  std::string host;
  if (recordSize <= 0 || !HostPathToOpen(dosPath, host)) return false;
  Inspection found = Inspect(host);
  if (found.State == Existing::Missing || found.State == Existing::NotAFile)
    return DosKeepReadFailure(found.Error, dosPath, host);
  // The record's own version of the file, when it has one (the dry run's); else the file on the
  // disk as it is.
  int fd = Fs().Open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return DosKeepReadFailure(errno, dosPath, host);
  return Attach(file, fd, dosPath, host, recordSize);
}

bool RecordCreate(RecordFile& file, std::string_view dosPath, int recordSize) {
  HostNamesChange change;
  std::string host;
  if (recordSize <= 0 || !HostPathToOpen(dosPath, host)) return false;
  Inspection found = Inspect(host, true);
  if ((found.State == Existing::ReadOnly && !MayWriteAsFound(found, host)) || found.State == Existing::NotAFile ||
      found.State == Existing::Link)
    return DosKeepFailure(found.Error, dosPath, host);
  bool created = false;
  int fd = Fs().Create(host.c_str(), O_RDWR, &created);
  if (fd < 0 && errno == ELOOP) return DosKeepFailure(DosErrorSymbolicLink, dosPath, host);
  if (!Attach(file, fd, dosPath, host, recordSize)) return false;
  NoteOwnFile(file);
  return true;
}

bool RecordSeek(RecordFile& file, int64_t record) {
  if (!RecordIsOpen(file) || record < 0) return false;
  return Fs().Seek(file.Fd, static_cast<off_t>(record * file.RecordSize), SEEK_SET) >= 0 || KeepFailureOf(file, errno);
}

int RecordRead(RecordFile& file, void* buffer, int count) {
  PollBreak();  // a safe point: the previous transfer is complete, this one has not begun
  if (!RecordIsOpen(file) || count <= 0) return 0;
  size_t wanted = static_cast<size_t>(count) * static_cast<size_t>(file.RecordSize);
  char* bytes = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < wanted) {
    ssize_t n = Fs().Read(file.Fd, bytes + done, wanted - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // end of file or a read error: report what arrived
    done += static_cast<size_t>(n);
  }
  return static_cast<int>(done / static_cast<size_t>(file.RecordSize));
}

int RecordReadAt(RecordFile& file, int64_t record, void* buffer, int count) {
  PollBreak();  // a safe point, as in RecordRead
  if (!RecordIsOpen(file) || record < 0) return -1;
  if (count <= 0) return 0;
  size_t wanted = static_cast<size_t>(count) * static_cast<size_t>(file.RecordSize);
  off_t at = static_cast<off_t>(record * file.RecordSize);
  char* bytes = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < wanted) {
    ssize_t n = Fs().ReadAt(file.Fd, bytes + done, wanted - done, at + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // end of file or a read error: report what arrived
    done += static_cast<size_t>(n);
  }
  return static_cast<int>(done / static_cast<size_t>(file.RecordSize));
}

namespace {

// Direct transfers want the buffer, the position and the length on such a boundary (a page is the
// largest that block devices ask for).
constexpr uintptr_t DirectAlignment = 4096;

// Turns the file's direct transfers on for a write of bytes .. bytes + length - 1 at its current
// position, if they are aligned and the host takes the flag; false: the write goes the ordinary way.
bool BeginDirectWrite(const RecordFile& file, const char* bytes, size_t length) {
  if (length == 0 || reinterpret_cast<uintptr_t>(bytes) % DirectAlignment != 0) return false;
  const off_t at = Fs().Seek(file.Fd, 0, SEEK_CUR);
  if (at < 0 || static_cast<uintptr_t>(at) % DirectAlignment != 0) return false;
  return Fs().PassCache(file.Fd, true) == 0;
}

void EndDirectWrite(const RecordFile& file) { static_cast<void>(Fs().PassCache(file.Fd, false)); }

int WriteRecords(RecordFile& file, const void* buffer, int count, bool direct) {
  PollBreak();  // a safe point: the previous transfer is complete, this one has not begun
  if (!RecordIsOpen(file) || count <= 0) return 0;
  const size_t wanted = static_cast<size_t>(count) * static_cast<size_t>(file.RecordSize);
  const char* bytes = static_cast<const char*>(buffer);
  size_t done = 0;
  int error = 0;
  // Past the cache up to the last boundary; what follows it goes the ordinary way.
  const size_t directBytes = direct ? wanted / DirectAlignment * DirectAlignment : 0;
  bool through = BeginDirectWrite(file, bytes, directBytes);
  while (done < wanted) {
    if (through && done >= directBytes) {
      EndDirectWrite(file);
      through = false;
    }
    ssize_t n = Fs().Write(file.Fd, bytes + done, (through ? directBytes : wanted) - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 && through) {
      // A file system may refuse a direct transfer, or fail it where a cached one would go
      // (space it reserves differently): the rest goes the ordinary way, whose result counts.
      EndDirectWrite(file);
      through = false;
      continue;
    }
    if (n <= 0) {  // a full disk (a write that takes nothing without an error) or a write error
      error = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (through) EndDirectWrite(file);
  if (error != 0) KeepFailureOf(file, error);
  return static_cast<int>(done / static_cast<size_t>(file.RecordSize));
}

}  // namespace

int RecordWrite(RecordFile& file, const void* buffer, int count) { return WriteRecords(file, buffer, count, false); }

int RecordWritePastCache(RecordFile& file, const void* buffer, int count) {
  return WriteRecords(file, buffer, count, true);
}

int64_t RecordCount(const RecordFile& file) {
  struct stat st {};
  if (!RecordIsOpen(file) || Fs().StatusOf(file.Fd, &st) != 0) return 0;
  return st.st_size / file.RecordSize;
}

int64_t RecordPosition(const RecordFile& file) {
  if (!RecordIsOpen(file)) return 0;
  off_t at = Fs().Seek(file.Fd, 0, SEEK_CUR);
  return at < 0 ? 0 : at / file.RecordSize;
}

bool RecordFlush(RecordFile& file) {
  if (!RecordIsOpen(file)) return false;
  const int error = Fs().Sync(file.Fd);
  return error == 0 || KeepFailureOf(file, error);
}

bool RecordTruncate(RecordFile& file, int64_t records) {
  if (!RecordIsOpen(file) || records < 0) return false;
  return Fs().Truncate(file.Fd, static_cast<off_t>(records * file.RecordSize)) == 0;
}

bool RecordStartWriteBack(RecordFile& file) {
  if (!RecordIsOpen(file)) return false;
  Fs().WriteBehind(file.Fd);
  return true;
}

bool RecordClose(RecordFile& file) {
  if (!RecordIsOpen(file)) return false;
  bool closed = Fs().Close(file.Fd) == 0 || KeepFailureOf(file, errno);
  file.Fd = -1;
  return closed;
}

bool RecordIsOpen(const RecordFile& file) { return file.Fd >= 0; }

namespace {

// The live views, for the SIGBUS handler: slots that it reads without a lock, each taken by a
// compare-and-swap of its start.
struct LiveView {
  std::atomic<uintptr_t> Start{0};
  std::atomic<size_t> Bytes{0};
};
constexpr int LiveViewSlots = 16;
LiveView LiveViews[LiveViewSlots];
std::atomic<bool> ViewLost{false};

void NoteLiveView(const void* start, size_t bytes) {
  for (LiveView& slot : LiveViews) {
    uintptr_t empty = 0;
    if (!slot.Start.compare_exchange_strong(empty, reinterpret_cast<uintptr_t>(start))) continue;
    slot.Bytes = bytes;
    return;
  }
  // More views than slots: that one is not rescued, and a cut under it still ends the process.
}

void ForgetLiveView(const void* start) {
  for (LiveView& slot : LiveViews) {
    if (slot.Start.load() != reinterpret_cast<uintptr_t>(start)) continue;
    slot.Bytes = 0;
    slot.Start = 0;
    return;
  }
}

}  // namespace

bool RecordMapForReading(const RecordFile& file, RecordView& view) {
  view = RecordView();
  struct stat st {};
  if (!RecordIsOpen(file) || Fs().StatusOf(file.Fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const int64_t records = st.st_size / file.RecordSize;
  if (records <= 0) return false;
  const size_t bytes = static_cast<size_t>(records) * static_cast<size_t>(file.RecordSize);
  const void* mapped = Fs().View(file.Fd, bytes);
  if (mapped == nullptr) return false;
  view.Bytes = static_cast<const uint8_t*>(mapped);
  view.Records = records;
  view.MappedBytes = bytes;
  NoteLiveView(mapped, bytes);
  return true;
}

bool RescueRecordViewAt(const void* address) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(address);
  for (LiveView& slot : LiveViews) {
    const uintptr_t start = slot.Start.load();
    const size_t bytes = slot.Bytes.load();
    if (start == 0 || at < start || at >= start + bytes) continue;
    // mmap is a plain system call: safe here, and the pages are readable again when this returns.
    void* zeros = mmap(reinterpret_cast<void*>(start), bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros == MAP_FAILED) return false;
    ViewLost = true;
    return true;
  }
  return false;
}

bool DosRecordViewLost() { return ViewLost.load(); }

void RecordUnmap(RecordView& view) {
  if (view.Bytes != nullptr) {
    ForgetLiveView(view.Bytes);
    static_cast<void>(Fs().Unview(view.Bytes, view.MappedBytes));
  }
  view = RecordView();
}

// ---- Text files ----

bool TextOpenRead(TextFile& file, std::string_view dosPath) {
  std::string host;
  if (!HostPathToOpen(dosPath, host)) return false;
  Inspection found = Inspect(host);
  if (found.State != Existing::Writable && found.State != Existing::ReadOnly)
    return DosKeepFailure(found.Error, dosPath, host);
  return AttachText(file, StreamOf(Fs().Open(host.c_str(), O_RDONLY | O_CLOEXEC), "rb"), false, dosPath, host);
}

bool TextReadLine(TextFile& file, std::string& line) {
  line.clear();
  FILE* handle = Handle(file);
  if (handle == nullptr || file.Writing || file.EndMarkSeen) return false;
  bool any = false;
  int c;
  while ((c = Fs().ReadTextByte(handle)) != EOF) {
    if (c == CtrlZ) {
      file.EndMarkSeen = true;
      break;
    }
    any = true;
    if (c == '\n') break;
    line.push_back(static_cast<char>(c));
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

bool TextCreate(TextFile& file, std::string_view dosPath) {
  HostNamesChange change;
  std::string host;
  if (!HostPathToOpen(dosPath, host)) return false;
  Inspection found = Inspect(host, true);
  if ((found.State == Existing::ReadOnly && !MayWriteAsFound(found, host)) || found.State == Existing::NotAFile ||
      found.State == Existing::Link)
    return DosKeepFailure(found.Error, dosPath, host);
  return CreateText(file, dosPath, host);
}

bool TextAppend(TextFile& file, std::string_view dosPath) {
  HostNamesChange change;
  std::string host;
  if (!HostPathToOpen(dosPath, host)) return false;
  Inspection found = Inspect(host, true);
  if (found.State == Existing::Missing) return CreateText(file, dosPath, host);
  if (found.State == Existing::Link || !MayWriteAsFound(found, host)) return DosKeepFailure(found.Error, dosPath, host);
  const int fd = Fs().OpenToAppend(host.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  FILE* handle = StreamOf(fd, "r+b");
  if (handle == nullptr) return DosKeepFailure(errno == ELOOP ? DosErrorSymbolicLink : errno, dosPath, host);
  if (!SeekTextEnd(handle)) {
    int error = errno;
    Fs().CloseText(handle);
    return DosKeepFailure(error, dosPath, host);
  }
  return AttachText(file, handle, true, dosPath, host);
}

bool TextWriteLine(TextFile& file, std::string_view line) {
  FILE* handle = Handle(file);
  if (handle == nullptr || !file.Writing) return false;
  std::string bytes(line);
  bytes += "\r\n";
  if (Fs().WriteText(handle, bytes.data(), bytes.size()) == bytes.size()) return true;
  return KeepFailureOf(file, errno == 0 ? ENOSPC : errno);
}

bool TextClose(TextFile& file) {
  FILE* handle = Handle(file);
  if (handle == nullptr) return false;
  file.Handle = nullptr;
  file.Writing = false;
  // Buffered lines reach the disk here: a full disk often shows only now.
  return Fs().CloseText(handle) == 0 || KeepFailureOf(file, errno);
}
