// Storage of the open message files, the checked, write-behind append to a new file, and the messages
// of the files of the message base directory that cannot be written, created or deleted.
#include "msgbase/message_files.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "msgbase/file_set_names.h"
#include "msgbase/message_files_test_hooks.h"
#include "platform/dos_failure.h"
#include "platform/large_memory.h"
#include "platform/serial_worker.h"
#include "platform/work_pool.h"
#include "support/text_utils.h"

MessageFilesRecord MessageFiles;

namespace {

// Each file's appends fill buffers of BufferBytes in turn. With the append writer (a thread of its
// own, serial_worker.h, when at least three processors are there) a full buffer is handed to it
// and the next of the file's BufferCount buffers is filled meanwhile; four of 128 KiB keep the
// pass from waiting for the writer's slower writes (64 KiB writes took about 1.7 times as long per
// byte as 256 KiB ones) while little memory is touched. Without it (fewer processors, or a test
// that needs every write on the program's thread) one buffer of 256 KiB is written where it fills.
constexpr size_t WriterBufferBytes = 128 * 1024;
constexpr int BufferCount = 4;
constexpr size_t OwnBufferBytes = 256 * 1024;
constexpr int MostBufferedFiles = 8;

// Bytes[0 .. Used - 1] of the current buffer are the buffered records; a buffer's room is taken at
// its first use and not cleared, as every append is a copy into it at the end of what it holds.
// Invariant: a buffer with a Job is not touched until the writer has finished that job.
struct Buffer {
  std::unique_ptr<uint8_t[]> Bytes;
  uint64_t Job = 0;  // the append writer's job that writes it out; 0: none
};

struct AppendBuffer {
  RecordFile* File = nullptr;
  std::string FileName;
  // The file's length as it will be once the writer has written what it was handed, kept here so
  // that counting needs no system call.
  int64_t RecordsOnDisk = 0;
  Buffer Buffers[BufferCount];
  int Current = 0;
  size_t Used = 0;
};

bool Buffering = false;
bool WithWriter = false;
size_t BufferBytes = OwnBufferBytes;

// With two processors the one helper already normalises headers beside the pass; a writer as a
// third busy thread made the runs no faster there.
bool WriterWanted() { return HelperThreadCount() >= 2; }

// Buffers made ready ahead: the first touch of each fresh page costs a fault of its own (several
// microseconds on a virtual machine), and a writing pass fills a megabyte or two of buffers. For
// the files named to PrepareAppendBuffers the buffers are allocated at once and the helpers map
// their pages in (PrefaultOnHelpers) while the reading pass runs; a file's first buffers are then
// taken from its list. Only the program's thread uses the lists; every buffer in a list is Bytes
// long.
struct ReadyBuffers {
  const RecordFile* File = nullptr;
  size_t Bytes = 0;
  std::vector<std::unique_ptr<uint8_t[]>> Made;
};
// Never destroyed: a helper may still map in a page of a buffer while the process ends.
ReadyBuffers* const Ready = new ReadyBuffers[MostBufferedFiles];
int ReadyTaken = 0;

// A new buffer for the file: one made ready while its list lasts, else a fresh one.
uint8_t* NewBufferFor(const RecordFile& file) {
  for (int i = 0; i < MostBufferedFiles; ++i) {
    ReadyBuffers& ready = Ready[i];
    if (ready.File != &file || ready.Bytes != BufferBytes || ready.Made.empty()) continue;
    uint8_t* taken = ready.Made.back().release();
    ready.Made.pop_back();
    ++ReadyTaken;
    return taken;
  }
  return new uint8_t[BufferBytes];
}

// Never destroyed, like the files: a fatal error raised elsewhere ends the process while the
// writer may still write one of the buffers.
AppendBuffer* const Buffers = new AppendBuffer[MostBufferedFiles];
SerialWorker* Writer = new SerialWorker;

// The first write of the append writer that failed: the file's name and the failure the DOS layer
// kept at that write. Set by the writer's job, read once SerialWorkFailed says so.
struct WriterFailure {
  std::string FileName;
  DosFailureRecord Failure;
};
WriterFailure& FirstFailure = *new WriterFailure;

bool WriteAtEndOnce(RecordFile& file, const void* records, int count) {
  return RecordSeek(file, RecordCount(file)) && RecordWrite(file, records, count) == count;
}

void WriteAtEnd(RecordFile& file, const void* records, int count, std::string_view fileName) {
  if (count <= 0) return;
  if (WriteAtEndOnce(file, records, count)) return;
  WriteFailed(fileName);
}

void EndWriter() {
  if (WithWriter) CancelSerialWorker(*Writer);
  WithWriter = false;
}

// Ends the run with the writer's failure, as the write would have on the program's thread: the
// same message, and the reason kept again for its line.
[[noreturn]] void RaiseWriterFailure() {
  EndWriter();
  const DosFailureRecord& failure = FirstFailure.Failure;
  DosKeepFailure(failure.Error, failure.DosPath, failure.HostPath);
  WriteFailed(FirstFailure.FileName);
}

void RaiseAnyWriterFailure() {
  if (WithWriter && SerialWorkFailed(*Writer)) RaiseWriterFailure();
}

// Writes out what the current buffer holds, or hands it to the writer. Taken out of the buffer
// before the write, so that nothing is ever written twice. The disk starts on it while the passes
// go on; the file set's fsync, which a failure there would not escape, then waits for less.
void FlushBuffer(AppendBuffer& buffer) {
  if (buffer.File == nullptr || buffer.Used == 0) return;
  RecordFile& file = *buffer.File;
  const int count = static_cast<int>(buffer.Used / static_cast<size_t>(file.RecordSize));
  buffer.Used = 0;
  buffer.RecordsOnDisk += count;
  Buffer& full = buffer.Buffers[buffer.Current];
  if (!WithWriter) {
    WriteAtEnd(file, full.Bytes.get(), count, buffer.FileName);
    static_cast<void>(RecordStartWriteBack(file));
    return;
  }
  const uint8_t* bytes = full.Bytes.get();
  const std::string* fileName = &buffer.FileName;
  full.Job = PostSerialJob(*Writer, [&file, bytes, count, fileName] {
    if (!WriteAtEndOnce(file, bytes, count)) {
      FirstFailure = WriterFailure{*fileName, DosLastFailure()};
      return false;
    }
    static_cast<void>(RecordStartWriteBack(file));
    return true;
  });
  buffer.Current = (buffer.Current + 1) % BufferCount;
}

// The current buffer, free to be filled.
uint8_t* RoomOf(AppendBuffer& buffer) {
  Buffer& current = buffer.Buffers[buffer.Current];
  if (!current.Bytes) current.Bytes.reset(NewBufferFor(*buffer.File));
  if (current.Job != 0) {
    WaitForSerialJob(*Writer, current.Job);
    current.Job = 0;
  }
  return current.Bytes.get();
}

AppendBuffer* BufferOf(const RecordFile& file) {
  for (int i = 0; i < MostBufferedFiles; ++i)
    if (Buffers[i].File == &file) return &Buffers[i];
  return nullptr;
}

// The file's buffer; nullptr when every buffer is taken by other files.
AppendBuffer* TakeBuffer(RecordFile& file, std::string_view fileName) {
  if (AppendBuffer* buffer = BufferOf(file)) return buffer;
  for (int i = 0; i < MostBufferedFiles; ++i) {
    AppendBuffer& buffer = Buffers[i];
    if (buffer.File != nullptr) continue;
    buffer.File = &file;
    buffer.FileName = std::string(fileName);
    buffer.RecordsOnDisk = RecordCount(file);
    buffer.Current = 0;
    buffer.Used = 0;
    return &buffer;
  }
  return nullptr;
}

// The lists end with the pass that used them; what it did not take is given back.
void DropReadyBuffers() {
  WaitForWork();  // the helpers may still map in pages of them
  for (int i = 0; i < MostBufferedFiles; ++i) Ready[i] = ReadyBuffers();
}

void ForgetBuffers() {
  for (int i = 0; i < MostBufferedFiles; ++i) Buffers[i] = AppendBuffer();
}

}  // namespace

void AppendRecords(RecordFile& file, const void* records, int count, std::string_view fileName) {
  if (count <= 0) return;
  RaiseAnyWriterFailure();
  AppendBuffer* buffer = Buffering ? TakeBuffer(file, fileName) : nullptr;
  size_t bytes = static_cast<size_t>(count) * static_cast<size_t>(file.RecordSize);
  if (buffer == nullptr || bytes > BufferBytes) {
    if (buffer != nullptr) {
      FlushBuffer(*buffer);
      // Written here, after everything handed to the writer before it.
      if (WithWriter) WaitForSerialWork(*Writer);
      RaiseAnyWriterFailure();
    }
    WriteAtEnd(file, records, count, fileName);
    if (buffer == nullptr) return;
    buffer->RecordsOnDisk += count;
    static_cast<void>(RecordStartWriteBack(file));  // as after a buffer's flush
    return;
  }
  if (buffer->Used + bytes > BufferBytes) FlushBuffer(*buffer);
  std::memcpy(RoomOf(*buffer) + buffer->Used, records, bytes);
  buffer->Used += bytes;
}

int64_t AppendedRecordCount(const RecordFile& file) {
  const AppendBuffer* buffer = BufferOf(file);
  if (buffer == nullptr) return RecordCount(file);
  return buffer->RecordsOnDisk + static_cast<int64_t>(buffer->Used / static_cast<size_t>(file.RecordSize));
}

// Whatever a run that ended in a fatal error left in the buffers is not part of this one.
void BeginBufferedAppends() {
  DropBufferedAppends();
  // Without a writer thread to be had the pass writes its buffers itself.
  WithWriter = WriterWanted() && StartSerialWorker(*Writer);
  BufferBytes = WithWriter ? WriterBufferBytes : OwnBufferBytes;
  Buffering = true;
}

int ReadyBuffersTakenForTest() { return ReadyTaken; }

void PrepareAppendBuffers(const RecordFile& file, int64_t records) {
  if (HelperThreadCount() == 0 || records <= 0) return;
  const size_t bytes = WriterWanted() ? WriterBufferBytes : OwnBufferBytes;
  const int most = WriterWanted() ? BufferCount : 1;
  const int64_t filled = (records * file.RecordSize + static_cast<int64_t>(bytes) - 1) / static_cast<int64_t>(bytes);
  const int wanted = static_cast<int>(filled < most ? filled : most);
  ReadyBuffers* unused = nullptr;
  for (int i = 0; i < MostBufferedFiles; ++i) {
    if (Ready[i].File == &file) return;  // named already
    if (Ready[i].File == nullptr && unused == nullptr) unused = &Ready[i];
  }
  if (unused == nullptr) return;
  unused->File = &file;
  unused->Bytes = bytes;
  for (int k = 0; k < wanted; ++k) {
    unused->Made.emplace_back(new uint8_t[bytes]);
    PrefaultOnHelpers(unused->Made.back().get(), bytes);
  }
}

void DropBufferedAppends() {
  Buffering = false;
  EndWriter();
  ForgetBuffers();
}

void FlushAppendedRecords() {
  DropReadyBuffers();
  Buffering = false;
  for (int i = 0; i < MostBufferedFiles; ++i) FlushBuffer(Buffers[i]);
  if (WithWriter) {
    if (!StopSerialWorker(*Writer)) RaiseWriterFailure();
    WithWriter = false;
  }
  ForgetBuffers();
}

void ReleaseMessageFiles() {
  DropReadyBuffers();
  DropBufferedAppends();
  for (RecordFile* file : {&MessageFiles.OldIdx, &MessageFiles.OldHdr, &MessageFiles.OldTxt, &MessageFiles.NewInfo,
                           &MessageFiles.NewIdx, &MessageFiles.NewToIdx, &MessageFiles.NewHdr, &MessageFiles.NewTxt}) {
    // Half-written or only read from: nothing is lost when a close fails.
    if (RecordIsOpen(*file)) RecordClose(*file);
  }
}

void FlushRecords(RecordFile& file, std::string_view fileName) {
  if (!RecordFlush(file)) WriteFailed(fileName);
}

void WriteFailed(std::string_view fileName) { WriteFailedAt(InBase(fileName)); }

namespace {

// "Unable to " + what + the displayed path; the line for the shell adds the system's reason.
[[noreturn]] void FileFailed(std::string_view what, const std::string& dosPath) {
  FatalFileError("Unable to " + std::string(what) + DisplayPath(dosPath).Str(), dosPath);
}

}  // namespace

void CreateFailed(std::string_view fileName) { FileFailed("create ", InBase(fileName)); }

void DeleteFailed(std::string_view fileName) { FileFailed("delete ", InBase(fileName)); }

void OpenFailed(std::string_view fileName) { FileFailed("open ", InBase(fileName)); }

void ReadFailed(std::string_view fileName) { FileFailed("read ", InBase(fileName)); }

void WriteFailedAt(std::string_view dosPath) { FileFailed("write to ", std::string(dosPath)); }
