// Reading MSGIDX.BBS and MSGHDR.BBS and the selection rules of both sort variants.
#include "sortphase/message_selection.h"

#include <vector>

#include "core/run_state.h"
#include "msgbase/message_files.h"
#include "platform/dos_fs.h"
#include "platform/large_memory.h"
#include "sortphase/sort_passes.h"
#include "sortview/progress.h"

namespace {

// Headers read ahead: ReadAheadCount records of MSGHDR.BBS from ReadAheadStart on (fewer at the
// end of the file). The old files do not change while the passes run.
constexpr int ReadAheadRecords = 64;
uint8_t ReadAhead[ReadAheadRecords * MsgHdrRecordSize];
int32_t ReadAheadStart = 0;
int ReadAheadCount = 0;

// The old headers of the selected messages, kept from pass 1 so that the writing pass, which asks
// for them in sort order, takes them from memory rather than reading MSGHDR.BBS by position (at
// most 32,767 x 188 bytes). Invariant: KeptSlot[i] is the place in KeptHeaders of the header with
// record number i, as pass 1 read it, or -1. A header pass 1 could not read is never kept (its
// message was not selected); asked for all the same, it is read from the file. Megabytes filled in
// one pass: large memory.
using KeptHeaderList = std::vector<MsgHdrRecord, LargeMemoryAllocator<MsgHdrRecord>>;
KeptHeaderList KeptHeaders;
std::vector<int32_t> KeptSlot;

void KeepHeader(int32_t headerIndex, const MsgHdrRecord& header) {
  size_t at = static_cast<size_t>(headerIndex);
  if (at >= KeptSlot.size()) KeptSlot.resize(at + 1, -1);
  KeptSlot[at] = static_cast<int32_t>(KeptHeaders.size());
  KeptHeaders.push_back(header);
}

const MsgHdrRecord* KeptHeader(int32_t headerIndex) {
  if (headerIndex < 0 || static_cast<size_t>(headerIndex) >= KeptSlot.size()) return nullptr;
  int32_t slot = KeptSlot[static_cast<size_t>(headerIndex)];
  return slot < 0 ? nullptr : &KeptHeaders[static_cast<size_t>(slot)];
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
  if (!ReadOldHeader(message.HeaderIndex, message.Header)) return Left(IndexEntryOutcome::Dropped, c.DroppedUnreadable);
  if (message.Header.Attributes & AttrDeletedBit) return Left(IndexEntryOutcome::Dropped, c.DroppedDeleted);
  message.Stamp = MinuteStampOf(message.Header.DateText.View(), message.Header.TimeText.View());
  if (message.Stamp < 0) return Left(IndexEntryOutcome::Dropped, c.DroppedUndated);
  if (message.Stamp < RunOptions.PurgeBefore) return Left(IndexEntryOutcome::Dropped, c.DroppedByAge);
  KeepHeader(message.HeaderIndex, message.Header);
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
  // Room for every entry at once, so that keeping never copies what it holds (more messages
  // than the sort can number end the run).
  const int64_t entries = RecordCount(MessageFiles.OldIdx);
  KeptSlot.reserve(static_cast<size_t>(entries));
  KeptHeaders.reserve(static_cast<size_t>(entries < MostSortedMessages ? entries : MostSortedMessages + 1));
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
  if (const MsgHdrRecord* kept = KeptHeader(headerIndex)) {
    header = *kept;
    return true;
  }
  if (headerIndex < ReadAheadStart || headerIndex >= ReadAheadStart + ReadAheadCount) {
    // Reading on from the last header read starts a run: read ahead. A jump reads only one.
    int wanted = headerIndex == ReadAheadStart + ReadAheadCount ? ReadAheadRecords : 1;
    ReadAheadStart = headerIndex;
    ReadAheadCount = 0;
    if (!RecordSeek(MessageFiles.OldHdr, headerIndex)) return false;
    ReadAheadCount = RecordRead(MessageFiles.OldHdr, ReadAhead, wanted);
    if (ReadAheadCount <= 0) return false;
  }
  DecodeMsgHdr(ReadAhead + (headerIndex - ReadAheadStart) * MsgHdrRecordSize, header);
  return true;
}

void PrefetchOldHeader(int32_t headerIndex) {
  if (headerIndex < 0 || static_cast<size_t>(headerIndex) >= KeptSlot.size()) return;
  int32_t slot = KeptSlot[static_cast<size_t>(headerIndex)];
  if (slot < 0) return;
  const char* kept = reinterpret_cast<const char*>(&KeptHeaders[static_cast<size_t>(slot)]);
  for (size_t line = 0; line < sizeof(MsgHdrRecord); line += 64) __builtin_prefetch(kept + line);
}

void ForgetReadAheadHeaders() {
  ReadAheadStart = 0;
  ReadAheadCount = 0;
}

void ForgetKeptHeaders() {
  KeptHeaderList().swap(KeptHeaders);
  std::vector<int32_t>().swap(KeptSlot);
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
  return counted;
}
