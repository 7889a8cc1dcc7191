// Reading MSGIDX.BBS and MSGHDR.BBS and the selection rules of both sort variants.
#include "sortphase/message_selection.h"

#include <cstring>
#include <new>
#include <vector>

#include "core/run_state.h"
#include "msgbase/message_files.h"
#include "platform/dos_fs.h"
#include "platform/large_memory.h"
#include "platform/work_pool.h"
#include "sortphase/header_norm.h"
#include "sortphase/sort_passes.h"
#include "sortview/progress.h"

namespace {

// Headers read ahead: ReadAheadCount records of MSGHDR.BBS from ReadAheadStart on (fewer at the
// end of the file). The old files do not change while the passes run.
constexpr int ReadAheadRecords = 256;
uint8_t ReadAhead[ReadAheadRecords * MsgHdrRecordSize];
int32_t ReadAheadStart = 0;
int ReadAheadCount = 0;

// The headers of the selected messages, kept from pass 1 so that the writing pass, which asks for
// them in sort order, takes them from memory rather than reading MSGHDR.BBS by position (at most
// 32,768 x 187 bytes, in large memory), in their encoded form. Each is normalised in its place by
// a helper thread, a chunk of NormaliseChunk at a time, while pass 1 reads on and the messages are
// sorted; the writing pass then only sets its number (and its text's place) and copies it out.
// Invariants: Slot[i] is the place in Records of the header with record number i, or -1; a header
// pass 1 could not read is never kept (its message was not selected). Records[0 .. Posted - 1]
// belong to the helpers until FinishNormalising; chunk k counts what it changed in Changes[k].
constexpr int32_t NormaliseChunk = 1024;
struct KeptHeaderStore {
  uint8_t* Records = nullptr;  // record i at Records + i * MsgHdrRecordSize
  int32_t Capacity = 0;
  int32_t Count = 0;
  int32_t Posted = 0;
  bool Finished = true;
  std::vector<HeaderChanges> Changes;
  std::vector<int32_t> Slot;
};
// Never destroyed: a run that ends while the helpers still work on it leaves it alone.
KeptHeaderStore& Kept = *new KeptHeaderStore;

void NormaliseKept(void* context, int32_t first, int32_t last) {
  KeptHeaderStore& kept = *static_cast<KeptHeaderStore*>(context);
  HeaderChanges& changes = kept.Changes[static_cast<size_t>(first / NormaliseChunk)];
  for (int32_t i = first; i < last; ++i) {
    uint8_t* bytes = kept.Records + static_cast<size_t>(i) * MsgHdrRecordSize;
    MsgHdrRecord old;
    DecodeMsgHdr(bytes, old);
    MsgHdrRecord fresh;
    NormaliseHeader(old, fresh, changes);
    EncodeMsgHdr(fresh, bytes);
  }
}

void PostKept() {
  if (Kept.Posted == Kept.Count) return;
  Kept.Finished = false;
  PostWork(NormaliseKept, &Kept, Kept.Posted, Kept.Count);
  Kept.Posted = Kept.Count;
}

// More headers than the sort can number are not kept: the run ends before they are written.
void KeepHeader(int32_t headerIndex, const uint8_t* header) {
  if (Kept.Count == Kept.Capacity) return;
  size_t at = static_cast<size_t>(headerIndex);
  if (at >= Kept.Slot.size()) Kept.Slot.resize(at + 1, -1);
  Kept.Slot[at] = Kept.Count;
  std::memcpy(Kept.Records + static_cast<size_t>(Kept.Count++) * MsgHdrRecordSize, header, MsgHdrRecordSize);
  if (Kept.Count - Kept.Posted == NormaliseChunk) PostKept();
}

const uint8_t* KeptHeader(int32_t headerIndex) {
  if (headerIndex < 0 || static_cast<size_t>(headerIndex) >= Kept.Slot.size()) return nullptr;
  int32_t slot = Kept.Slot[static_cast<size_t>(headerIndex)];
  return slot < 0 ? nullptr : Kept.Records + static_cast<size_t>(slot) * MsgHdrRecordSize;
}

// The bytes of an old header by its record number, from the read-ahead (valid until the next
// read); nullptr when it cannot be read. Reading on from the last header read starts a run: read
// ahead. A jump reads only one.
const uint8_t* OldHeaderBytes(int32_t headerIndex) {
  if (headerIndex < ReadAheadStart || headerIndex >= ReadAheadStart + ReadAheadCount) {
    int wanted = headerIndex == ReadAheadStart + ReadAheadCount ? ReadAheadRecords : 1;
    ReadAheadStart = headerIndex;
    ReadAheadCount = 0;
    if (!RecordSeek(MessageFiles.OldHdr, headerIndex)) return nullptr;
    ReadAheadCount = RecordRead(MessageFiles.OldHdr, ReadAhead, wanted);
    if (ReadAheadCount <= 0) return nullptr;
  }
  return ReadAhead + (headerIndex - ReadAheadStart) * MsgHdrRecordSize;
}

bool FillChunk(IndexReader& reader) {
  if (reader.EndSeen) return false;
  reader.ChunkStart = reader.NextRecord;
  reader.ChunkCount = 0;
  if (!RecordSeek(MessageFiles.OldIdx, reader.NextRecord)) {
    reader.EndSeen = true;
    return false;
  }
  reader.ChunkCount = RecordRead(MessageFiles.OldIdx, reader.Chunk, IndexReader::ChunkRecords);
  if (reader.ChunkCount < IndexReader::ChunkRecords) reader.EndSeen = true;
  return reader.ChunkCount > 0;
}

IndexEntryOutcome Left(IndexEntryOutcome outcome, int32_t& reason) {
  ++reason;
  return outcome;
}

IndexEntryOutcome Judge(const MsgIdxRecord& entry, SelectedMessage& message) {
  RunCountersRecord& c = RunCounters;
  if (entry.Number <= 0) return Left(IndexEntryOutcome::Unnumbered, c.DroppedUnnumbered);
  const uint8_t* bytes = OldHeaderBytes(message.HeaderIndex);
  if (bytes == nullptr) return Left(IndexEntryOutcome::Dropped, c.DroppedUnreadable);
  DecodeMsgHdr(bytes, message.Header);
  if (message.Header.Attributes & AttrDeletedBit) return Left(IndexEntryOutcome::Dropped, c.DroppedDeleted);
  message.Stamp = MinuteStampOf(message.Header.DateText.View(), message.Header.TimeText.View());
  if (message.Stamp < 0) return Left(IndexEntryOutcome::Dropped, c.DroppedUndated);
  if (message.Stamp < RunOptions.PurgeBefore) return Left(IndexEntryOutcome::Dropped, c.DroppedByAge);
  KeepHeader(message.HeaderIndex, bytes);
  return IndexEntryOutcome::Selected;
}

}  // namespace

void StartIndexReading(IndexReader& reader) {
  reader.NextRecord = 0;
  reader.ChunkStart = 0;
  reader.ChunkCount = 0;
  reader.EndSeen = false;
  ForgetReadAheadHeaders();
  ForgetKeptHeaders();
  // Room for every entry at once, so that keeping never moves what it holds (more messages than
  // the sort can number end the run).
  const int64_t entries = RecordCount(MessageFiles.OldIdx);
  Kept.Slot.reserve(static_cast<size_t>(entries));
  Kept.Capacity = static_cast<int32_t>(entries < MostSortedMessages ? entries : MostSortedMessages + 1);
  Kept.Records = AllocateLargeMemory(static_cast<size_t>(MsgHdrRecordSize) * static_cast<size_t>(Kept.Capacity));
  if (Kept.Records == nullptr) throw std::bad_alloc();
  Kept.Changes.assign(static_cast<size_t>(Kept.Capacity / NormaliseChunk + 1), HeaderChanges());
}

bool NextIndexEntry(IndexReader& reader, IndexEntryOutcome& outcome, SelectedMessage& message) {
  if (reader.NextRecord >= reader.ChunkStart + reader.ChunkCount && !FillChunk(reader)) return false;
  MsgIdxRecord entry;
  DecodeMsgIdx(reader.Chunk + (reader.NextRecord - reader.ChunkStart) * MsgIdxRecordSize, entry);
  message.HeaderIndex = reader.NextRecord;
  ++reader.NextRecord;
  outcome = Judge(entry, message);
  return true;
}

bool ReadOldHeader(int32_t headerIndex, MsgHdrRecord& header) {
  const uint8_t* bytes = OldHeaderBytes(headerIndex);
  if (bytes == nullptr) return false;
  DecodeMsgHdr(bytes, header);
  return true;
}

bool TakeNormalisedHeader(int32_t headerIndex, uint8_t* fresh) {
  if (const uint8_t* kept = KeptHeader(headerIndex)) {
    std::memcpy(fresh, kept, MsgHdrRecordSize);
    return true;
  }
  MsgHdrRecord old;
  if (!ReadOldHeader(headerIndex, old)) return false;
  HeaderChanges changes;
  MsgHdrRecord normalised;
  NormaliseHeader(old, normalised, changes);
  CountHeaderChanges(changes);
  EncodeMsgHdr(normalised, fresh);
  return true;
}

void FinishNormalising() {
  PostKept();
  if (Kept.Finished) return;
  WaitForWork();
  for (HeaderChanges& changes : Kept.Changes) {
    CountHeaderChanges(changes);
    changes = HeaderChanges();
  }
  Kept.Finished = true;
}

void PrefetchOldHeader(int32_t headerIndex) {
  const uint8_t* kept = KeptHeader(headerIndex);
  if (kept == nullptr) return;
  for (size_t line = 0; line < MsgHdrRecordSize; line += 64) __builtin_prefetch(kept + line);
  __builtin_prefetch(kept + MsgHdrRecordSize - 1);
}

void ForgetReadAheadHeaders() {
  ReadAheadStart = 0;
  ReadAheadCount = 0;
}

void ForgetKeptHeaders() {
  // The helpers may still be at work on them.
  if (!Kept.Finished) WaitForWork();
  FreeLargeMemory(Kept.Records);
  Kept = KeptHeaderStore();
}

int32_t SelectFromIndex(bool countUnnumbered, void (*take)(const SelectedMessage&), void (*showCount)(int32_t)) {
  static IndexReader reader;  // 12 KB of index records: kept off the stack
  StartIndexReading(reader);
  if (RunCounters.ProgressStep == 0) RunCounters.ProgressStep = 1;
  IndexEntryOutcome outcome;
  SelectedMessage message;
  int32_t counted = 0;
  int32_t selected = 0;
  while (NextIndexEntry(reader, outcome, message)) {
    if (outcome == IndexEntryOutcome::Unnumbered && !countUnnumbered) continue;
    ++counted;
    if (outcome == IndexEntryOutcome::Selected) {
      take(message);
      RunCounters.SelectedCount = ProgressCount(++selected);
    }
    if (counted % RunCounters.ProgressStep == 0) showCount(counted);
  }
  PostKept();
  return counted;
}
