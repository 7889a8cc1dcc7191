// Reading MSGIDX.BBS and MSGHDR.BBS and the selection rules of both sort variants.
#include "msgbase/message_selection.h"

#include "msgbase/message_files.h"
#include "platform/dos_fs.h"
#include "run/run_state.h"

namespace {

// Headers read ahead: ReadAheadCount records of MSGHDR.BBS from ReadAheadStart on (fewer at the
// end of the file). The old files do not change while the passes run.
constexpr int ReadAheadRecords = 64;
uint8_t ReadAhead[ReadAheadRecords * MsgHdrRecordSize];
int32_t ReadAheadStart = 0;
int ReadAheadCount = 0;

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

IndexEntryOutcome Judge(const MsgIdxRecord& entry, SelectedMessage& message) {
  if (entry.Number <= 0) return IndexEntryOutcome::Unnumbered;
  if (!ReadOldHeader(message.HeaderIndex, message.Header)) return IndexEntryOutcome::Dropped;
  if (message.Header.Attributes & AttrDeletedBit) return IndexEntryOutcome::Dropped;
  message.Stamp = MinuteStampOf(message.Header.DateText.View(), message.Header.TimeText.View());
  if (message.Stamp < RunOptions.PurgeBefore) return IndexEntryOutcome::Dropped;
  return IndexEntryOutcome::Selected;
}

}  // namespace

void StartIndexReading(IndexReader& reader) {
  reader.NextRecord = 0;
  reader.ChunkStart = 0;
  reader.ChunkCount = 0;
  reader.EndSeen = false;
  ForgetReadAheadHeaders();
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

void ForgetReadAheadHeaders() {
  ReadAheadStart = 0;
  ReadAheadCount = 0;
}
