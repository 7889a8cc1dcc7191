// The reading side shared by both sort variants: MSGIDX.BBS read from its first record to its end,
// and for each entry the selection rules that decide whether the message goes into the new base.
//
// A message is selected when its index number is above 0, its header (the MSGHDR.BBS record at the
// index entry's position) can be read, it is not deleted, and its minute stamp is not below
// PurgeBefore. An unreadable date or time gives stamp -1 and so never passes, since PurgeBefore is
// never below 0. The index entry's own board byte is not consulted: the header's board counts.
#pragma once

#include <cstdint>

#include "dates/date_time.h"
#include "msgbase/records.h"

enum class IndexEntryOutcome {
  Unnumbered,  // index Number 0 or below: not a message at all
  Dropped,     // header unreadable, deleted, undated or older than PurgeBefore
  Selected,
};

struct SelectedMessage {
  MinuteStamp Stamp = 0;
  int32_t HeaderIndex = 0;
  MsgHdrRecord Header;  // the old header as read
};

// Sequential reader of MessageFiles.OldIdx, a chunk of records at a time.
struct IndexReader {
  static constexpr int ChunkRecords = 4096;
  int32_t NextRecord = 0;   // record number of the next entry handed out
  int32_t ChunkStart = 0;   // record number of Chunk[0]
  int ChunkCount = 0;       // entries held in Chunk
  bool EndSeen = false;     // a read returned fewer records than asked: nothing follows
  uint8_t Chunk[ChunkRecords * MsgIdxRecordSize] = {};
};

void StartIndexReading(IndexReader& reader);
// False at the end of the index file; otherwise judges the next entry (message filled when
// Selected; its HeaderIndex is set for every outcome).
bool NextIndexEntry(IndexReader& reader, IndexEntryOutcome& outcome, SelectedMessage& message);

// Pass 1 of either variant: every index entry judged in file order; take gets each selected
// message and SelectedCount follows it; every ProgressStep counted entries showCount gets the count.
// countUnnumbered says whether entries with Number 0 or below count (the verbose display counts
// every record, the brief one only messages). Returns the final count.
int32_t SelectFromIndex(bool countUnnumbered, void (*take)(const SelectedMessage&), void (*showCount)(int32_t));

// Reads the old header of a message by its record number from MSGHDR.BBS; false when it cannot be
// read. A header asked for right after the last one read starts a read-ahead of a chunk of headers,
// so that a run of neighbouring headers (pass 1) costs one transfer per chunk while a jump still
// reads one header.
bool ReadOldHeader(int32_t headerIndex, MsgHdrRecord& header);
// The new header of a message, normalised (header_norm.h: NormaliseHeader) but not yet numbered,
// encoded into MsgHdrRecordSize bytes; false when its old header cannot be read. The header of a message selected since
// StartIndexReading comes from memory: pass 1 keeps every selected header and has it normalised
// on the helper threads (work_pool.h) while it reads on, a chunk at a time. Any other is read and
// normalised here. Call FinishNormalising first.
bool TakeNormalisedHeader(int32_t headerIndex, uint8_t* fresh);
// Waits for the normalisation of the kept headers and adds what it changed to RunCounters; the
// writing pass starts with it. Once more does nothing.
void FinishNormalising();
// A hint that TakeNormalisedHeader(headerIndex) comes soon: the writing pass asks for the kept
// headers in sort order, all over memory, and each one would otherwise wait for it. It gives the
// hint MessagesAhead messages before it takes the header, enough to hide the wait.
void PrefetchOldHeader(int32_t headerIndex);
constexpr int MessagesAhead = 8;
// Forgets the headers read ahead; each pass starts with it.
void ForgetReadAheadHeaders();
// Gives back the headers kept for the writing pass (after waiting for their normalisation); it
// ends with it, and so does a fatal error that unwinds through the passes.
void ForgetKeptHeaders();
