// Reading MSGIDX.BBS and MSGHDR.BBS and the selection rules of both sort variants.
#include "sortphase/message_selection.h"

#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "core/run_state.h"
#include "msgbase/message_files.h"
#include "platform/break_check.h"
#include "platform/dos_file_io.h"
#include "platform/dos_fs.h"
#include "platform/large_memory.h"
#include "platform/work_pool.h"
#include "sortphase/header_norm.h"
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

// The ring of the writing pass: header n named is entry n % NormaliseChunk of chunk
// (n / NormaliseChunk) % NormaliseChunksInRing. A chunk is Filling while the pass names its
// headers; Queued once full (or once the pass takes from it) and handed to a helper; Claimed by
// whichever thread normalises it, the helper or, when it gets there first, the program's thread;
// Done when its records and changes are there. The program's thread makes it Filling again once
// it has taken its last header. A helper's job normalises whatever chunk it finds Queued, so a job
// that comes late does no harm; the store of Queued publishes the names and the count, the store
// of Done the records.
enum ChunkState : int { Filling, Queued, Claimed, Done };
struct NormalisedChunk {
  std::atomic<int> State{Filling};
  int32_t Count = 0;
  bool Counted = false;  // its changes are in RunCounters
  HeaderChanges Changes;
  int32_t HeaderIndex[NormaliseChunk];
  bool Readable[NormaliseChunk];
  uint8_t Records[NormaliseChunk * MsgHdrRecordSize];
};
struct HeaderRing {
  NormalisedChunk Chunks[NormaliseChunksInRing];
  int64_t Named = 0;
  int64_t Taken = 0;
  bool Closed = false;  // a chunk was queued before it was full: nothing more is named
  bool Posted = false;  // work was posted since the last wait for it
};
// Never destroyed: a helper's late job may still look at it while the process ends.
HeaderRing& Ring = *new HeaderRing;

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

void NormaliseChunkNow(NormalisedChunk& chunk) {
  chunk.Changes = HeaderChanges();
  for (int32_t i = 0; i < chunk.Count; ++i) {
    // The headers lie all over the file in the writing order: the next ones on the way meanwhile.
    if (i + 4 < chunk.Count) {
      if (const uint8_t* next = HeaderInMemory(chunk.HeaderIndex[i + 4])) {
        for (int line = 0; line < MsgHdrRecordSize; line += 64) __builtin_prefetch(next + line);
        __builtin_prefetch(next + MsgHdrRecordSize - 1);
      }
    }
    const uint8_t* bytes = HeaderInMemory(chunk.HeaderIndex[i]);
    chunk.Readable[i] = bytes != nullptr;
    if (bytes != nullptr)
      NormaliseHeader(bytes, chunk.Records + static_cast<size_t>(i) * MsgHdrRecordSize, chunk.Changes);
  }
}

bool Claim(NormalisedChunk& chunk) {
  int expected = Queued;
  return chunk.State.compare_exchange_strong(expected, Claimed, std::memory_order_acquire);
}

void FinishChunk(NormalisedChunk& chunk) {
  chunk.State.store(Done, std::memory_order_release);
  chunk.State.notify_all();
}

void NormaliseQueuedChunk(void* context, int32_t, int32_t) {
  NormalisedChunk& chunk = *static_cast<NormalisedChunk*>(context);
  if (!Claim(chunk)) return;
  NormaliseChunkNow(chunk);
  FinishChunk(chunk);
}

// The first chunk goes to no helper: the program's thread normalises it while they start on the
// next ones, instead of waiting for a helper to wake up and finish it.
void QueueChunk(NormalisedChunk& chunk, int32_t count, bool toHelper) {
  chunk.Count = count;
  chunk.Counted = false;
  chunk.State.store(Queued, std::memory_order_release);
  if (toHelper && HelperThreadCount() > 0) {
    PostWork(NormaliseQueuedChunk, &chunk, 0, count);
    Ring.Posted = true;
  }
}

// Normalises the first chunk after the one at ring place `at` that is queued and that no thread
// has claimed; false when there is none.
bool NormaliseALaterChunk(int64_t at) {
  for (int64_t ahead = 1; ahead < NormaliseChunksInRing; ++ahead) {
    NormalisedChunk& later = Ring.Chunks[(at + ahead) % NormaliseChunksInRing];
    if (!Claim(later)) continue;
    NormaliseChunkNow(later);
    FinishChunk(later);
    return true;
  }
  return false;
}

// The chunk that holds the next header to take, normalised, its changes counted.
NormalisedChunk& ChunkToTake() {
  NormalisedChunk& chunk = Ring.Chunks[(Ring.Taken / NormaliseChunk) % NormaliseChunksInRing];
  if (Ring.Taken % NormaliseChunk == 0) {
    // A chunk the pass stopped naming before it was full.
    if (chunk.State.load(std::memory_order_relaxed) == Filling) {
      QueueChunk(chunk, static_cast<int32_t>(Ring.Named - Ring.Taken), false);
      Ring.Closed = true;
    }
    if (Claim(chunk)) {
      NormaliseChunkNow(chunk);
      chunk.State.store(Done, std::memory_order_relaxed);
    }
    // While a helper still works on it, the program's thread does a later chunk rather than wait
    // (with one helper, the two would otherwise take turns).
    const int64_t at = Ring.Taken / NormaliseChunk;
    int state;
    while ((state = chunk.State.load(std::memory_order_acquire)) != Done) {
      if (NormaliseALaterChunk(at)) continue;
      chunk.State.wait(state, std::memory_order_acquire);
    }
    if (!chunk.Counted) {
      CountHeaderChanges(chunk.Changes);
      chunk.Counted = true;
    }
  }
  return chunk;
}

void WaitForHelpers() {
  if (!Ring.Posted) return;
  WaitForWork();
  Ring.Posted = false;
}

// Once no helper works on it.
void EmptyRing() {
  WaitForHelpers();
  for (NormalisedChunk& chunk : Ring.Chunks) chunk.State.store(Filling, std::memory_order_relaxed);
  Ring.Named = 0;
  Ring.Taken = 0;
  Ring.Closed = false;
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
  if (message.Stamp < RunOptions.PurgeBefore) return Left(IndexEntryOutcome::Dropped, c.DroppedByAge);
  message.HeaderBytes = bytes;
  message.BoardNumber = EncodedHdrBoard(bytes);
  message.Number = EncodedHdrNumber(bytes);
  KeepHeader(message.HeaderIndex, bytes);
  return IndexEntryOutcome::Selected;
}

}  // namespace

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
  const int64_t entries = RecordCount(MessageFiles.OldIdx);
  Kept.Slot.reserve(static_cast<size_t>(entries));
  Kept.Capacity = static_cast<int32_t>(entries < MostSortedMessages ? entries : MostSortedMessages + 1);
  Kept.Records = AllocateLargeMemory(static_cast<size_t>(MsgHdrRecordSize) * static_cast<size_t>(Kept.Capacity));
  if (Kept.Records == nullptr) throw std::bad_alloc();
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

void BeginHeaderTaking() {
  EmptyRing();
  ForgetReadAheadHeaders();
}

void NameNextHeader(int32_t headerIndex) {
  NormalisedChunk& chunk = Ring.Chunks[(Ring.Named / NormaliseChunk) % NormaliseChunksInRing];
  const int32_t at = static_cast<int32_t>(Ring.Named % NormaliseChunk);
  // Named too far ahead (the chunk still holds headers not taken), or after the last chunk: the
  // header is read and normalised when it is taken.
  if (Ring.Closed || chunk.State.load(std::memory_order_relaxed) != Filling) return;
  chunk.HeaderIndex[at] = headerIndex;
  ++Ring.Named;
  if (at + 1 == NormaliseChunk) QueueChunk(chunk, NormaliseChunk, Ring.Named > NormaliseChunk);
}

bool TakeNormalisedHeader(int32_t headerIndex, uint8_t* fresh) {
  if (Ring.Taken < Ring.Named) {
    NormalisedChunk& chunk = ChunkToTake();
    const int32_t at = static_cast<int32_t>(Ring.Taken % NormaliseChunk);
    if (chunk.HeaderIndex[at] == headerIndex) {
      ++Ring.Taken;
      if (at + 1 == chunk.Count) chunk.State.store(Filling, std::memory_order_relaxed);
      if (chunk.Readable[at]) {
        std::memcpy(fresh, chunk.Records + static_cast<size_t>(at) * MsgHdrRecordSize, MsgHdrRecordSize);
        return true;
      }
    }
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
  // The helpers may still be at work on the view or the kept headers.
  EmptyRing();
  RecordUnmap(HeaderView);
  FreeLargeMemory(Kept.Records);
  Kept = KeptHeaderStore();
  ForgetReadAheadHeaders();
}

int32_t SelectFromIndex(bool countUnnumbered, void (*take)(const SelectedMessage&), void (*showCount)(int32_t)) {
  static IndexReader reader;  // 12 KB of index records: kept off the stack
  StartIndexReading(reader);
  // What the writing pass appends for every message it writes, made ready meanwhile.
  const int64_t entries = RecordCount(MessageFiles.OldIdx);
  for (const RecordFile* file : {&MessageFiles.NewHdr, &MessageFiles.NewToIdx, &MessageFiles.NewIdx})
    PrepareAppendBuffers(*file, entries);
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
  return counted;
}
