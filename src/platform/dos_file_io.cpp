// Files of fixed-size records and text files of the DOS layer, with the write-fault budget that
// tests use to play a full disk. Every record transfer is a safe point for a pending Ctrl-Break
// (break_check.h), so a long pass that draws nothing still stops.
//
// Record transfers loop over interrupted and partial reads and writes and report whole records
// only. Text files read lines ending in CR LF or LF, stop at a Ctrl-Z as DOS text files do, and
// write every line with CR LF.
#include "platform/dos_file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/break_check.h"
#include "platform/dos_crash_point.h"
#include "platform/dos_dry_run.h"
#include "platform/dos_fs.h"
#include "platform/dos_fs_test_hooks.h"
#include "platform/dos_power_cut.h"
#include "platform/dos_sync_behind.h"
#include "platform/host_entry.h"

namespace {

constexpr int CtrlZ = 0x1A;

// Bytes that may still be written; negative: no fault injected.
int64_t WriteBudget = -1;
// Where each write starts, for TraceWritesForTest: bytes written since the trace began.
std::vector<int64_t>* WriteTrace = nullptr;
int64_t TracedBytes = 0;

// Called once at the start of every write.
size_t AllowedBytes(size_t wanted) {
  if (WriteTrace != nullptr) WriteTrace->push_back(TracedBytes);
  if (WriteBudget < 0 || static_cast<uint64_t>(WriteBudget) >= wanted) return wanted;
  return static_cast<size_t>(WriteBudget);
}

void Spend(size_t written) {
  TracedBytes += static_cast<int64_t>(written);
  if (WriteBudget >= 0) WriteBudget -= static_cast<int64_t>(written);
}

enum class Existing { Missing, Writable, ReadOnly, NotAFile };

Existing Inspect(const std::string& host) {
  switch (DryRunLookup(host)) {
    case DryRunEntry::InMemory: return Existing::Writable;
    case DryRunEntry::Gone: return Existing::Missing;
    case DryRunEntry::OnDisk: break;
  }
  struct stat st {};
  if (stat(host.c_str(), &st) != 0) return Existing::Missing;
  if (!S_ISREG(st.st_mode)) return Existing::NotAFile;
  return HostEntryIsReadOnly(host, st) ? Existing::ReadOnly : Existing::Writable;
}

bool Attach(RecordFile& file, int fd, const std::string& host, int recordSize) {
  if (fd < 0) return false;
  if (RecordIsOpen(file)) RecordClose(file);
  file.Fd = fd;
  file.RecordSize = recordSize;
  file.HostPath = host;
  return true;
}

FILE* Handle(const TextFile& file) { return static_cast<FILE*>(file.Handle); }

bool AttachText(TextFile& file, FILE* handle, bool writing) {
  if (handle == nullptr) return false;
  if (file.Handle != nullptr) TextClose(file);
  file.Handle = handle;
  file.Writing = writing;
  file.EndMarkSeen = false;
  return true;
}

// A stream on a descriptor of the dry run's files; nullptr when there is none.
FILE* StreamOf(int fd, const char* mode) {
  if (fd < 0) return nullptr;
  FILE* handle = fdopen(fd, mode);
  if (handle == nullptr) close(fd);
  return handle;
}

// Positions an appending file at its end, over a final Ctrl-Z so that the new lines follow the
// text rather than the end-of-file mark.
bool SeekTextEnd(FILE* handle) {
  if (fseek(handle, -1, SEEK_END) == 0 && fgetc(handle) == CtrlZ) return fseek(handle, -1, SEEK_END) == 0;
  return fseek(handle, 0, SEEK_END) == 0;
}

// Opens the file empty for writing, made or emptied.
bool CreateText(TextFile& file, const std::string& host) {
  if (DosDryRunActive()) return AttachText(file, StreamOf(DryRunCreate(host), "wb"), true);
  PowerCutBeforeCreate(host);
  if (!AttachText(file, fopen(host.c_str(), "wb"), true)) return false;
  PowerCutAfterCreate(fileno(Handle(file)), host);
  return true;
}

}  // namespace

void SetWriteFaultAfterBytes(int64_t bytes) { WriteBudget = bytes < 0 ? -1 : bytes; }

void TraceWritesForTest(std::vector<int64_t>* starts) {
  WriteTrace = starts;
  TracedBytes = 0;
}

// ---- Record files ----

bool RecordOpen(RecordFile& file, std::string_view dosPath, int recordSize) {
  std::string host;
  if (recordSize <= 0 || !DosHostPath(dosPath, host) || Inspect(host) != Existing::Writable) return false;
  int fd = DosDryRunActive() ? DryRunOpen(host) : open(host.c_str(), O_RDWR | O_CLOEXEC);
  return Attach(file, fd, host, recordSize);
}

bool RecordCreate(RecordFile& file, std::string_view dosPath, int recordSize) {
  PassMutatingOperation();
  std::string host;
  if (recordSize <= 0 || !DosHostPath(dosPath, host)) return false;
  Existing existing = Inspect(host);
  if (existing == Existing::ReadOnly || existing == Existing::NotAFile) return false;
  if (DosDryRunActive()) return Attach(file, DryRunCreate(host), host, recordSize);
  PowerCutBeforeCreate(host);
  if (!Attach(file, open(host.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666), host, recordSize)) return false;
  PowerCutAfterCreate(file.Fd, host);
  return true;
}

bool RecordSeek(RecordFile& file, int64_t record) {
  if (!RecordIsOpen(file) || record < 0) return false;
  return lseek(file.Fd, static_cast<off_t>(record * file.RecordSize), SEEK_SET) >= 0;
}

int RecordRead(RecordFile& file, void* buffer, int count) {
  PollBreak();  // a safe point: the previous transfer is complete, this one has not begun
  if (!RecordIsOpen(file) || count <= 0) return 0;
  size_t wanted = static_cast<size_t>(count) * static_cast<size_t>(file.RecordSize);
  char* bytes = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < wanted) {
    ssize_t n = read(file.Fd, bytes + done, wanted - done);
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
    ssize_t n = pread(file.Fd, bytes + done, wanted - done, at + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // end of file or a read error: report what arrived
    done += static_cast<size_t>(n);
  }
  return static_cast<int>(done / static_cast<size_t>(file.RecordSize));
}

int RecordWrite(RecordFile& file, const void* buffer, int count) {
  PollBreak();  // a safe point: the previous transfer is complete, this one has not begun
  PassMutatingOperation();
  if (!RecordIsOpen(file) || count <= 0) return 0;
  PowerCutBeforeWrite(file.Fd, file.HostPath);
  size_t wanted = static_cast<size_t>(count) * static_cast<size_t>(file.RecordSize);
  size_t allowed = AllowedBytes(wanted);
  const char* bytes = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < allowed) {
    ssize_t n = write(file.Fd, bytes + done, allowed - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // a full disk or a write error: report what went out
    done += static_cast<size_t>(n);
  }
  Spend(done);
  return static_cast<int>(done / static_cast<size_t>(file.RecordSize));
}

int64_t RecordCount(const RecordFile& file) {
  struct stat st {};
  if (!RecordIsOpen(file) || fstat(file.Fd, &st) != 0) return 0;
  return st.st_size / file.RecordSize;
}

int64_t RecordPosition(const RecordFile& file) {
  if (!RecordIsOpen(file)) return 0;
  off_t at = lseek(file.Fd, 0, SEEK_CUR);
  return at < 0 ? 0 : at / file.RecordSize;
}

bool RecordFlush(RecordFile& file) {
  if (!RecordIsOpen(file)) return false;
  bool behind = SettleSyncBehind(file.Fd);
  if (fsync(file.Fd) != 0 || !behind) return false;
  PowerCutAfterSync(file.Fd);
  return true;
}

bool RecordTruncate(RecordFile& file, int64_t records) {
  PassMutatingOperation();
  if (!RecordIsOpen(file) || records < 0) return false;
  PowerCutBeforeWrite(file.Fd, file.HostPath);
  return ftruncate(file.Fd, static_cast<off_t>(records * file.RecordSize)) == 0;
}

bool RecordStartWriteBack(RecordFile& file) {
  if (!RecordIsOpen(file)) return false;
  SyncBehind(file.Fd);
  return true;
}

bool RecordClose(RecordFile& file) {
  if (!RecordIsOpen(file)) return false;
  // Not closed under a background sync: the descriptor may be reused at once.
  static_cast<void>(SettleSyncBehind(file.Fd));
  bool closed = close(file.Fd) == 0;
  file.Fd = -1;
  return closed;
}

bool RecordIsOpen(const RecordFile& file) { return file.Fd >= 0; }

// ---- Text files ----

bool TextOpenRead(TextFile& file, std::string_view dosPath) {
  std::string host;
  if (!DosHostPath(dosPath, host)) return false;
  Existing existing = Inspect(host);
  if (existing != Existing::Writable && existing != Existing::ReadOnly) return false;
  if (DryRunLookup(host) == DryRunEntry::InMemory) return AttachText(file, StreamOf(DryRunOpen(host), "rb"), false);
  return AttachText(file, fopen(host.c_str(), "rb"), false);
}

bool TextReadLine(TextFile& file, std::string& line) {
  line.clear();
  FILE* handle = Handle(file);
  if (handle == nullptr || file.Writing || file.EndMarkSeen) return false;
  bool any = false;
  int c;
  while ((c = fgetc(handle)) != EOF) {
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
  PassMutatingOperation();
  std::string host;
  if (!DosHostPath(dosPath, host)) return false;
  Existing existing = Inspect(host);
  if (existing == Existing::ReadOnly || existing == Existing::NotAFile) return false;
  return CreateText(file, host);
}

bool TextAppend(TextFile& file, std::string_view dosPath) {
  PassMutatingOperation();
  std::string host;
  if (!DosHostPath(dosPath, host)) return false;
  Existing existing = Inspect(host);
  if (existing == Existing::Missing) return CreateText(file, host);
  if (existing != Existing::Writable) return false;
  FILE* handle = DosDryRunActive() ? StreamOf(DryRunOpen(host), "r+b") : fopen(host.c_str(), "r+b");
  if (handle == nullptr) return false;
  PowerCutBeforeWrite(fileno(handle), host);
  if (!SeekTextEnd(handle)) {
    fclose(handle);
    return false;
  }
  return AttachText(file, handle, true);
}

bool TextWriteLine(TextFile& file, std::string_view line) {
  PassMutatingOperation();
  FILE* handle = Handle(file);
  if (handle == nullptr || !file.Writing) return false;
  std::string bytes(line);
  bytes += "\r\n";
  size_t allowed = AllowedBytes(bytes.size());
  size_t written = allowed > 0 ? fwrite(bytes.data(), 1, allowed, handle) : 0;
  Spend(written);
  return written == bytes.size();
}

bool TextClose(TextFile& file) {
  FILE* handle = Handle(file);
  if (handle == nullptr) return false;
  file.Handle = nullptr;
  file.Writing = false;
  return fclose(handle) == 0;
}
