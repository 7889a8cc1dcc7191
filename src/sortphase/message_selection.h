// The reading side shared by both sort variants: MSGIDX.BBS read from its first record to its end,
// and for each entry the selection rules that decide whether the message goes into the new base.
//
// A message is selected when its index number is above 0, its header (the MSGHDR.BBS record at the
// index entry's position) can be read, it is not deleted, and its minute stamp is not below
// the stricter of PurgeBefore and its board's own cut-off (core/board_limits.h). An unreadable date or time gives stamp -1 and so never passes, since PurgeBefore is
// never below 0. The index entry's own board byte is not consulted: the header's board counts.
//
// A repair (RunOptions.Repair) reads MSGHDR.BBS from its first record to its end instead, each
// header standing for the index entry it should have: its own number, or 0 when its board lies
// outside 1..200. So every header not marked deleted, numbered above 0 and in a board of 1..200
// is judged as a listed message, whatever MSGIDX.BBS says.
#pragma once

#include <cstdint>

#include "dates/date_time.h"
#include "msgbase/records.h"
#include "overlap/work_ahead.h"

enum class IndexEntryOutcome {
  Unnumbered,  // index Number 0 or below: not a message at all
  Dropped,     // header unreadable, deleted, undated or older than PurgeBefore
  Selected,
};

struct SelectedMessage {
  MinuteStamp Stamp = 0;
  int32_t HeaderIndex = 0;
  // The old header as read, encoded; valid only during the call that is handed the message.
  const uint8_t* HeaderBytes = nullptr;
  uint8_t BoardNumber = 0;  // of the old header
  int16_t Number = 0;       // of the old header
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

// The entries the reading pass judges: the records of MSGIDX.BBS, of MSGHDR.BBS in a repair.
int64_t EntriesToRead();
void StartIndexReading(IndexReader& reader);
// False at the end of the index file; otherwise judges the next entry (message filled when
// Selected; its HeaderIndex is set for every outcome).
bool NextIndexEntry(IndexReader& reader, IndexEntryOutcome& outcome, SelectedMessage& message);

// Pass 1 of either variant: every index entry judged in file order; take gets each selected
// message and SelectedCount follows it; every ProgressStep counted entries showCount gets the count.
// countUnnumbered says whether entries with Number 0 or below count (the verbose display counts
// every record, the brief one only messages). Returns the final count.
int32_t SelectFromIndex(bool countUnnumbered, void (*take)(const SelectedMessage&), void (*showCount)(int32_t));

// The count limits of ZELVORA.CFG, between pass 1 and the writing pass. Both variants write board
// by board, each board from its oldest message on, so a board over its limit loses the first
// messages of its run: CountLimitDrops sets how many for each board (from what pass 1 selected),
// takes them out of SelectedCount and adds them to DroppedByCount; DroppedByCountLimit then says,
// for each message in the order of writing, whether it is one of them. Linear, and without any
// limit nothing is ever dropped.
void CountLimitDrops();
bool DroppedByCountLimit(uint8_t board);

// The writing pass names the headers it will write, in its order and up to HeadersNamedAhead
// ahead of the one it takes; the ring of overlap/work_ahead.h has them normalised a chunk at a
// time from the view of MSGHDR.BBS (or, without a view, from the headers pass 1 kept) into a small
// set of reused buffers, and the pass takes them in the same order. Without a processor to spare the
// program's thread normalises each chunk as the pass reaches it. What the normalisation changed
// is added to RunCounters as each chunk is taken, the same sums whatever the number of threads.
constexpr int32_t HeadersNamedAhead = ItemsNamedAhead;
// Starts the naming and taking; the writing pass begins with it.
void BeginHeaderTaking();
// The next header the writing pass will take, at most HeadersNamedAhead before it takes it.
void NameNextHeader(int32_t headerIndex);
// The new header of a message, normalised (header_norm.h: NormaliseHeader) but not yet numbered,
// encoded into MsgHdrRecordSize bytes; false when its old header cannot be read. The next named
// header comes from the ring; a header taken out of that order is read and normalised here.
bool TakeNormalisedHeader(int32_t headerIndex, uint8_t* fresh);
// Forgets the headers read ahead; each pass starts with it.
void ForgetReadAheadHeaders();
// Waits for the helpers' work on the headers and gives back the view of MSGHDR.BBS and the headers
// kept for the writing pass; the writing pass ends with it, and so does a fatal error that unwinds
// through the passes. Once more does nothing.
void ForgetKeptHeaders();
