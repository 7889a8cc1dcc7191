// Storage of the open message files, the checked, buffered append to a new file, and the messages
// of the files of the message base directory that cannot be written, created or deleted.
#include "msgbase/message_files.h"

#include <cstring>
#include <new>
#include <string>

#include "core/fatal.h"
#include "msgbase/file_set_names.h"
#include "msgbase/message_files_test_hooks.h"
#include "platform/system/pass_memory.h"
#include "platform/system/work_pool.h"
#include "support/text_utils.h"

MessageFilesRecord MessageFiles;

namespace {

// Each file's appends fill one buffer of BufferBytes, written out on the program's thread where it
// fills: one write per 256 KiB instead of one per record.
constexpr size_t BufferBytes = 256 * 1024;
constexpr int MostBufferedFiles = 8;

// Bytes[0 .. Used - 1] are the buffered records; the buffer's room (pass_memory.h) is taken at its
// first use and not cleared, as every append is a copy into it at the end of what it holds.
struct AppendBuffer {
  RecordFile* File = nullptr;
  std::string FileName;
  int64_t RecordsOnDisk = 0;  // the file's length, kept here so that counting needs no system call
  uint8_t* Bytes = nullptr;
  size_t Used = 0;
};

bool Buffering = false;

// Buffers made ready ahead: the first touch of each fresh page costs a fault of its own (several
// microseconds on a virtual machine), and a writing pass fills a megabyte or two of buffers. For
// the files named to PrepareAppendBuffers the buffer is taken at once, its pages mapped in ahead
// while the reading pass runs, and the file's buffer is then that one. Only the program's thread
// uses the list.
struct ReadyBuffer {
  const RecordFile* File = nullptr;
  uint8_t* Bytes = nullptr;
};
ReadyBuffer Ready[MostBufferedFiles];
int ReadyTaken = 0;

// A new buffer for the file: the one made ready for it, else a fresh one.
uint8_t* NewBufferFor(const RecordFile& file) {
  for (ReadyBuffer& ready : Ready) {
    if (ready.File != &file || ready.Bytes == nullptr) continue;
    uint8_t* taken = ready.Bytes;
    ready.Bytes = nullptr;
    ++ReadyTaken;
    return taken;
  }
  uint8_t* fresh = TakeBlock(BufferBytes);
  if (fresh == nullptr) throw std::bad_alloc();
  return fresh;
}

AppendBuffer Buffers[MostBufferedFiles];

void WriteAtEnd(RecordFile& file, const void* records, int count, std::string_view fileName) {
  if (count <= 0) return;
  if (RecordSeek(file, RecordCount(file)) && RecordWrite(file, records, count) == count) return;
  WriteFailed(fileName);
}

// Writes out what the buffer holds. Taken out of the buffer before the write, so that nothing is
// ever written twice. The disk starts on it while the passes go on; the file set's fsync, which a
// failure there would not escape, then waits for less.
void FlushBuffer(AppendBuffer& buffer) {
  if (buffer.File == nullptr || buffer.Used == 0) return;
  RecordFile& file = *buffer.File;
  const int count = static_cast<int>(buffer.Used / static_cast<size_t>(file.RecordSize));
  buffer.Used = 0;
  buffer.RecordsOnDisk += count;
  WriteAtEnd(file, buffer.Bytes, count, buffer.FileName);
  static_cast<void>(RecordStartWriteBack(file));
}

// The buffer's room, free to be filled.
uint8_t* RoomOf(AppendBuffer& buffer) {
  if (buffer.Bytes == nullptr) buffer.Bytes = NewBufferFor(*buffer.File);
  return buffer.Bytes;
}

AppendBuffer* BufferOf(const RecordFile& file) {
  for (AppendBuffer& buffer : Buffers)
    if (buffer.File == &file) return &buffer;
  return nullptr;
}

// The file's buffer; nullptr when every buffer is taken by other files.
AppendBuffer* TakeBuffer(RecordFile& file, std::string_view fileName) {
  if (AppendBuffer* buffer = BufferOf(file)) return buffer;
  for (AppendBuffer& buffer : Buffers) {
    if (buffer.File != nullptr) continue;
    buffer.File = &file;
    buffer.FileName = std::string(fileName);
    buffer.RecordsOnDisk = RecordCount(file);
    buffer.Used = 0;
    return &buffer;
  }
  return nullptr;
}

// The list ends with the pass that used it; what it did not take is given back.
void DropReadyBuffers() {
  for (ReadyBuffer& ready : Ready) {
    GiveBackBlock(ready.Bytes);
    ready = ReadyBuffer();
  }
}

void ForgetBuffers() {
  for (AppendBuffer& buffer : Buffers) {
    GiveBackBlock(buffer.Bytes);
    buffer = AppendBuffer();
  }
}

}  // namespace

void AppendRecords(RecordFile& file, const void* records, int count, std::string_view fileName) {
  if (count <= 0) return;
  AppendBuffer* buffer = Buffering ? TakeBuffer(file, fileName) : nullptr;
  size_t bytes = static_cast<size_t>(count) * static_cast<size_t>(file.RecordSize);
  if (buffer == nullptr || bytes > BufferBytes) {
    if (buffer != nullptr) FlushBuffer(*buffer);  // what came before it goes first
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
  Buffering = true;
}

int ReadyBuffersTakenForTest() { return ReadyTaken; }

void PrepareAppendBuffers(const RecordFile& file, int64_t records) {
  if (HelperThreadCount() == 0 || records <= 0) return;
  ReadyBuffer* unused = nullptr;
  for (ReadyBuffer& ready : Ready) {
    if (ready.File == &file) return;  // named already
    if (ready.File == nullptr && unused == nullptr) unused = &ready;
  }
  if (unused == nullptr) return;
  unused->File = &file;
  unused->Bytes = TakeBlockAhead(BufferBytes);
  if (unused->Bytes == nullptr) throw std::bad_alloc();
}

void DropBufferedAppends() {
  Buffering = false;
  ForgetBuffers();
}

void FlushAppendedRecords() {
  DropReadyBuffers();
  Buffering = false;
  for (AppendBuffer& buffer : Buffers) FlushBuffer(buffer);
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
