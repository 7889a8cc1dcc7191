// Storage of the open message files, the checked, write-behind append to a new file, and the messages
// of the files of the message base directory that cannot be written, created or deleted.
#include "msgbase/message_files.h"

#include <cstring>
#include <memory>
#include <string>

#include "core/fatal.h"
#include "msgbase/file_set_names.h"
#include "support/text_utils.h"

MessageFilesRecord MessageFiles;

namespace {

// Large enough that a pass writes each file in a few hundred transfers, small enough to stay
// cheap for the five new files.
constexpr size_t BufferBytes = 256 * 1024;
constexpr int MostBufferedFiles = 8;

// Bytes[0 .. Used - 1] are the buffered records; the room is taken once, at the first append, and
// not cleared, as every append is a copy into it at the end of what it holds.
struct AppendBuffer {
  RecordFile* File = nullptr;
  std::string FileName;
  int64_t RecordsOnDisk = 0;  // the file's length, kept here so that counting needs no system call
  std::unique_ptr<uint8_t[]> Bytes;
  size_t Used = 0;
};

bool Buffering = false;
AppendBuffer Buffers[MostBufferedFiles];

void WriteAtEnd(RecordFile& file, const void* records, int count, std::string_view fileName) {
  if (count <= 0) return;
  if (RecordSeek(file, RecordCount(file)) && RecordWrite(file, records, count) == count) return;
  WriteFailed(fileName);
}

void FlushBuffer(AppendBuffer& buffer) {
  if (buffer.File == nullptr || buffer.Used == 0) return;
  int count = static_cast<int>(buffer.Used / static_cast<size_t>(buffer.File->RecordSize));
  // Taken out of the buffer before the write, so that nothing is ever written twice.
  buffer.Used = 0;
  WriteAtEnd(*buffer.File, buffer.Bytes.get(), count, buffer.FileName);
  buffer.RecordsOnDisk += count;
  // The disk starts on this buffer while the passes go on; the file set's fsync, which a failure
  // here would not escape, then waits for less.
  static_cast<void>(RecordStartWriteBack(*buffer.File));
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
    buffer.Bytes.reset(new uint8_t[BufferBytes]);
    buffer.Used = 0;
    return &buffer;
  }
  return nullptr;
}

void ForgetBuffers() {
  for (AppendBuffer& buffer : Buffers) buffer = AppendBuffer();
}

}  // namespace

void AppendRecords(RecordFile& file, const void* records, int count, std::string_view fileName) {
  if (count <= 0) return;
  AppendBuffer* buffer = Buffering ? TakeBuffer(file, fileName) : nullptr;
  size_t bytes = static_cast<size_t>(count) * static_cast<size_t>(file.RecordSize);
  if (buffer == nullptr || bytes > BufferBytes) {
    if (buffer != nullptr) FlushBuffer(*buffer);
    WriteAtEnd(file, records, count, fileName);
    if (buffer == nullptr) return;
    buffer->RecordsOnDisk += count;
    static_cast<void>(RecordStartWriteBack(file));  // as after a buffer's flush
    return;
  }
  if (buffer->Used + bytes > BufferBytes) FlushBuffer(*buffer);
  std::memcpy(buffer->Bytes.get() + buffer->Used, records, bytes);
  buffer->Used += bytes;
}

int64_t AppendedRecordCount(const RecordFile& file) {
  const AppendBuffer* buffer = BufferOf(file);
  if (buffer == nullptr) return RecordCount(file);
  return buffer->RecordsOnDisk + static_cast<int64_t>(buffer->Used / static_cast<size_t>(file.RecordSize));
}

// Whatever a run that ended in a fatal error left in the buffers is not part of this one.
void BeginBufferedAppends() {
  ForgetBuffers();
  Buffering = true;
}

void DropBufferedAppends() {
  Buffering = false;
  ForgetBuffers();
}

void FlushAppendedRecords() {
  Buffering = false;
  for (AppendBuffer& buffer : Buffers) FlushBuffer(buffer);
  ForgetBuffers();
}

void ReleaseMessageFiles() {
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
