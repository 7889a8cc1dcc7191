// Reading MSGIDX.BBS and MSGHDR.BBS and the selection rules of both sort variants.
#include "sortphase/message_selection.h"

#include <cstring>
#include <new>
#include <vector>

#include "core/board_limits.h"
#include "core/run_state.h"
#include "msgbase/message_files.h"
#include "platform/files/break_check.h"
#include "platform/files/dos_file_io.h"
#include "platform/files/dos_fs.h"
#include "platform/system/large_memory.h"
#include "platform/system/work_pool.h"
#include "overlap/work_ahead.h"
#include "sortphase/header_norm.h"
#include "sortphase/reply_links.h"
#include "sortphase/sort_failures.h"
#include "sortview/progress.h"

namespace {

// MSGHDR.BBS in memory for the passes, or empty when the host would not map it. The old files do
// not change while the passes run.
RecordView HeaderView;

// Headers read ahead: ReadAheadCount records of MSGHDR.BBS from ReadAheadStart on (fewer at the
// end of the file). With the view, the same window only marks where pass 1 reached, so that a
// pending break is acted on as often as when the headers are read (each read is a safe point).
constexpr int ReadAheadRecords = 256;
uint8_t ReadAhead[ReadAheadRecords * MsgHdrRecordSize];
int32_t ReadAheadStart = 0;
int ReadAheadCount = 0;

// Without the view: the headers of the selected messages, kept from pass 1 so that the writing
// pass, which asks for them in sort order, takes them from memory rather than reading MSGHDR.BBS
// by position (at most 32,768 x 187 bytes, in large memory), in their encoded form.
// Invariants: Slot[i] is the place in Records of the header with record number i, or -1; a header
// pass 1 could not read is never kept (its message was not selected).
struct KeptHeaderStore {
  uint8_t* Records = nullptr;  // record i at Records + i * MsgHdrRecordSize
  int32_t Capacity = 0;
  int32_t Count = 0;
  std::vector<int32_t> Slot;
};
KeptHeaderStore Kept;

// What the ring (overlap/work_ahead.h) holds for each of its places: the normalised headers of
// the chunk's named ones and what their normalisation changed.
struct NormalisedChunk {
  HeaderChanges Changes;
  bool Readable[AheadChunkItems];
  uint8_t Records[AheadChunkItems * MsgHdrRecordSize];
};
// Never destroyed: a helper's late job may still fill a chunk while the process ends.
NormalisedChunk* Normalised = new NormalisedChunk[AheadChunks];

// The bytes of an old header for any thread, from memory only; nullptr when not there.
const uint8_t* HeaderInMemory(int32_t headerIndex) {
  if (headerIndex < 0) return nullptr;
  if (HeaderView.Bytes != nullptr) {
    if (headerIndex >= HeaderView.Records) return nullptr;
    return HeaderView.Bytes + static_cast<size_t>(headerIndex) * MsgHdrRecordSize;
  }
  if (static_cast<size_t>(headerIndex) >= Kept.Slot.size()) return nullptr;
  const int32_t slot = Kept.Slot[static_cast<size_t>(headerIndex)];
  return slot < 0 ? nullptr : Kept.Records + static_cast<size_t>(slot) * MsgHdrRecordSize;
}

// The ring's work: the chunk's named headers normalised from memory.
void NormaliseChunkNow(int place, const int32_t* headerIndex, int32_t count) {
  NormalisedChunk& chunk = Normalised[place];
  chunk.Changes = HeaderChanges();
  for (int32_t i = 0; i < count; ++i) {
    // The headers lie all over the file in the writing order: the next ones on the way meanwhile.
    if (i + 4 < count) {
      if (const uint8_t* next = HeaderInMemory(headerIndex[i + 4])) {
        for (int line = 0; line < MsgHdrRecordSize; line += 64) __builtin_prefetch(next + line);
        __builtin_prefetch(next + MsgHdrRecordSize - 1);
      }
    }
    const uint8_t* bytes = HeaderInMemory(headerIndex[i]);
    chunk.Readable[i] = bytes != nullptr;
    if (bytes != nullptr)
      NormaliseHeader(bytes, chunk.Records + static_cast<size_t>(i) * MsgHdrRecordSize, chunk.Changes);
  }
}

// More headers than the sort can number are not kept: the run ends before they are written.
void KeepHeader(int32_t headerIndex, const uint8_t* header) {
  if (HeaderView.Bytes != nullptr || Kept.Count == Kept.Capacity) return;
  size_t at = static_cast<size_t>(headerIndex);
  if (at >= Kept.Slot.size()) Kept.Slot.resize(at + 1, -1);
  Kept.Slot[at] = Kept.Count;
  std::memcpy(Kept.Records + static_cast<size_t>(Kept.Count++) * MsgHdrRecordSize, header, MsgHdrRecordSize);
}

// The bytes of an old header by its record number, from the view or the read-ahead (valid until
// the next read); nullptr when it cannot be read. Reading on from the last header read starts a
// run: read ahead. A jump reads only one.
const uint8_t* OldHeaderBytes(int32_t headerIndex) {
  if (headerIndex < ReadAheadStart || headerIndex >= ReadAheadStart + ReadAheadCount) {
    int wanted = headerIndex == ReadAheadStart + ReadAheadCount ? ReadAheadRecords : 1;
    ReadAheadStart = headerIndex;
    ReadAheadCount = 0;
    if (HeaderView.Bytes != nullptr) {
      PollBreak();  // where the read would have been a safe point
      if (headerIndex < 0 || headerIndex >= HeaderView.Records) return nullptr;
      const int64_t left = HeaderView.Records - headerIndex;
      ReadAheadCount = static_cast<int>(left < wanted ? left : wanted);
    } else {
      if (!RecordSeek(MessageFiles.OldHdr, headerIndex)) return nullptr;
      ReadAheadCount = RecordRead(MessageFiles.OldHdr, ReadAhead, wanted);
      if (ReadAheadCount <= 0) return nullptr;
    }
  }
  if (HeaderView.Bytes != nullptr) return HeaderView.Bytes + static_cast<size_t>(headerIndex) * MsgHdrRecordSize;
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
  // Only the fields the judgement and the sort need, read where they stand.
  if (EncodedHdrAttributes(bytes) & AttrDeletedBit) return Left(IndexEntryOutcome::Dropped, c.DroppedDeleted);
  message.Stamp = MinuteStampOf(EncodedHdrDateText(bytes), EncodedHdrTimeText(bytes));
  if (message.Stamp < 0) return Left(IndexEntryOutcome::Dropped, c.DroppedUndated);
  message.BoardNumber = EncodedHdrBoard(bytes);
  if (message.Stamp < BoardPurgeBefore(RunOptions.PurgeBefore, message.BoardNumber)) {
    ++BoardDrops.ByAge[message.BoardNumber];
    return Left(IndexEntryOutcome::Dropped, c.DroppedByAge);
  }
  ++BoardDrops.Selected[message.BoardNumber];
  message.HeaderBytes = bytes;
  message.Number = EncodedHdrNumber(bytes);
  KeepHeader(message.HeaderIndex, bytes);
  return IndexEntryOutcome::Selected;
}

// A repair's entry for header record headerIndex: the header's own number, or 0 (no message)
// where it stands outside boards 1..200. A header that cannot be read is left to the judgement.
MsgIdxRecord EntryOfHeader(int32_t headerIndex) {
  MsgIdxRecord entry;
  entry.Number = 1;
  const uint8_t* bytes = OldHeaderBytes(headerIndex);
  if (bytes == nullptr) return entry;
  entry.BoardNumber = EncodedHdrBoard(bytes);
  entry.Number = BoardInTables(entry.BoardNumber) ? EncodedHdrNumber(bytes) : 0;
  return entry;
}

}  // namespace

int64_t EntriesToRead() {
  return RecordCount(RunOptions.Repair ? MessageFiles.OldHdr : MessageFiles.OldIdx);
}

void StartIndexReading(IndexReader& reader) {
  reader.NextRecord = 0;
  reader.ChunkStart = 0;
  reader.ChunkCount = 0;
  reader.EndSeen = false;
  ForgetKeptHeaders();
  ForgetReadAheadHeaders();
  // Up and waiting by the time the writing pass hands them headers.
  StartHelperThreads();
  if (RecordMapForReading(MessageFiles.OldHdr, HeaderView)) return;
  // Room for every entry at once, so that keeping never moves what it holds (more messages than
  // the sort can number end the run).
  const int64_t entries = EntriesToRead();
  Kept.Slot.reserve(static_cast<size_t>(entries));
  Kept.Capacity = static_cast<int32_t>(entries < MostSortedMessages ? entries : MostSortedMessages + 1);
  Kept.Records = AllocateLargeMemory(static_cast<size_t>(MsgHdrRecordSize) * static_cast<size_t>(Kept.Capacity));
  if (Kept.Records == nullptr) throw std::bad_alloc();
}

bool NextIndexEntry(IndexReader& reader, IndexEntryOutcome& outcome, SelectedMessage& message) {
  if (RunOptions.Repair) {
    if (reader.NextRecord >= RecordCount(MessageFiles.OldHdr)) return false;
    message.HeaderIndex = reader.NextRecord++;
    outcome = Judge(EntryOfHeader(message.HeaderIndex), message);
    return true;
  }
  if (reader.NextRecord >= reader.ChunkStart + reader.ChunkCount && !FillChunk(reader)) return false;
  MsgIdxRecord entry;
  DecodeMsgIdx(reader.Chunk + (reader.NextRecord - reader.ChunkStart) * MsgIdxRecordSize, entry);
  message.HeaderIndex = reader.NextRecord;
  ++reader.NextRecord;
  outcome = Judge(entry, message);
  return true;
}

void BeginHeaderTaking() {
  BeginWorkAhead(NormaliseChunkNow);
  ForgetReadAheadHeaders();
}

void NameNextHeader(int32_t headerIndex) { NameItemAhead(headerIndex); }

bool TakeNormalisedHeader(int32_t headerIndex, uint8_t* fresh) {
  AheadPlace place;
  const bool inRing = TakeItemAhead(headerIndex, place);
  const NormalisedChunk& chunk = Normalised[place.Chunk];
  if (place.Fresh) CountHeaderChanges(chunk.Changes);
  if (inRing && chunk.Readable[place.At]) {
    std::memcpy(fresh, chunk.Records + static_cast<size_t>(place.At) * MsgHdrRecordSize, MsgHdrRecordSize);
    return true;
  }
  // Not in the ring, or not in memory: read here, on the program's thread.
  const uint8_t* bytes = OldHeaderBytes(headerIndex);
  if (bytes == nullptr) return false;
  HeaderChanges changes;
  NormaliseHeader(bytes, fresh, changes);
  CountHeaderChanges(changes);
  return true;
}

void ForgetReadAheadHeaders() {
  ReadAheadStart = 0;
  ReadAheadCount = 0;
}

void ForgetKeptHeaders() {
  // The helpers may still be at work on the view or the kept headers: waited for, the ring emptied.
  BeginWorkAhead(NormaliseChunkNow);
  RecordUnmap(HeaderView);
  FreeLargeMemory(Kept.Records);
  Kept = KeptHeaderStore();
  ForgetReadAheadHeaders();
}

int32_t SelectFromIndex(bool countUnnumbered, void (*take)(const SelectedMessage&), void (*showCount)(int32_t)) {
  static IndexReader reader;  // 12 KB of index records: kept off the stack
  StartIndexReading(reader);
  // What the writing pass appends for every message it writes, made ready meanwhile.
  const int64_t entries = EntriesToRead();
  for (const RecordFile* file : {&MessageFiles.NewHdr, &MessageFiles.NewToIdx, &MessageFiles.NewIdx})
    PrepareAppendBuffers(*file, entries);
  if (RunCounters.ProgressStep == 0) RunCounters.ProgressStep = 1;
  IndexEntryOutcome outcome;
  SelectedMessage message;
  int32_t counted = 0;
  int32_t selected = 0;
  ForgetSelectedTexts();
  while (NextIndexEntry(reader, outcome, message)) {
    if (outcome == IndexEntryOutcome::Unnumbered && !countUnnumbered) continue;
    ++counted;
    if (outcome == IndexEntryOutcome::Selected) {
      NoteSelectedText(message.HeaderIndex, EncodedHdrFirstBlock(message.HeaderBytes), EncodedHdrBlockCount(message.HeaderBytes));
      take(message);
      RunCounters.SelectedCount = ProgressCount(++selected);
    }
    if (counted % RunCounters.ProgressStep == 0) showCount(counted);
  }
  StartSelectedTextSweep();
  return counted;
}

namespace {
// Of each board, how many of its messages, in the order of writing, are still to be dropped.
int32_t CountDropsLeft[BoardLimitSlots] = {};
}  // namespace

void CountLimitDrops() {
  int32_t total = 0;
  for (int board = 0; board < BoardLimitSlots; ++board) {
    const int32_t most = BoardLimits.MostMessages[board];
    const int32_t over = most > 0 && BoardDrops.Selected[board] > most ? BoardDrops.Selected[board] - most : 0;
    CountDropsLeft[board] = over;
    BoardDrops.ByCount[board] = over;
    total += over;
  }
  RunCounters.DroppedByCount = total;
  RunCounters.SelectedCount = static_cast<uint16_t>(RunCounters.SelectedCount - total);
}

bool DroppedByCountLimit(uint8_t board) {
  if (CountDropsLeft[board] == 0) return false;
  --CountDropsLeft[board];
  return true;
}
