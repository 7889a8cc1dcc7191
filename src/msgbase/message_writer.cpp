// Writing the selected messages into the new files (see message_writer.h).
#include "msgbase/message_writer.h"

#include "msgbase/export_lists.h"
#include "msgbase/header_norm.h"
#include "msgbase/message_files.h"
#include "msgbase/message_selection.h"
#include "msgbase/records.h"
#include "msgbase/renumbering.h"
#include "msgbase/sort_state.h"
#include "msgbase/text_copy.h"
#include "run/run_state.h"

namespace {

// The three encoded bytes hold the number first and the board last. The board goes in unchecked,
// so a message outside the tables still gets its index entry.
void AppendIndexEntry(int16_t number, uint8_t board) {
  MsgIdxRecord entry;
  entry.Number = number;
  entry.BoardNumber = board;
  uint8_t bytes[MsgIdxRecordSize];
  EncodeMsgIdx(entry, bytes);
  AppendRecords(MessageFiles.NewIdx, bytes, 1, "MSGIDX.NEW");
}

}  // namespace

bool BoardInTables(int board) { return board >= 1 && board <= BoardCount; }

void BeginWritingPass() {
  // Assigning a fresh record also zeroes the 200 board counts, which WriteMessage only ever adds
  // to.
  NewMsgInfo = MsgInfoRecord();
  NewMsgInfo.LowestNumber = 1;
  NewMessageNumber = 0;
  BeginRenumbering();
  ForgetReadAheadHeaders();
  BeginBufferedAppends();
  BeginTextGathering();
}

bool WriteMessage(int32_t headerIndex, int16_t oldNumber, uint8_t& board) {
  MsgHdrRecord old;
  // Must stay ahead of BuildNewHeader, which counts NewMessageNumber up: a failed read then leaves
  // no gap in the numbering.
  if (!ReadOldHeader(headerIndex, old)) return false;
  MsgHdrRecord fresh;
  BuildNewHeader(NewMessageNumber, old, fresh);
  WriteToIndexEntry(fresh);
  if (RunOptions.PackText) CopyMessageText(old.FirstBlock, old.BlockCount);
  // Read only after the count has gone up, so the first message of a pass gets 1, not 0.
  int16_t number = static_cast<int16_t>(NewMessageNumber);
  board = fresh.BoardNumber;
  AppendIndexEntry(number, board);
  // Board 200 counts in slot 199. Without the test, board 0 would write to slot -1 and board 201
  // to slot 200, both outside the array.
  if (BoardInTables(board)) ++NewMsgInfo.BoardCounts[board - 1];
  NewMsgInfo.HighestNumber = number;
  NewMsgInfo.ActiveCount = number;
  NoteRenumbering(board, oldNumber, number);
  // Header positions count from 0 while numbers count from 1: message 1 stands at record 0.
  FollowWrittenMessage(headerIndex, number - 1);
  return true;
}

void WriteNewMsgInfo() {
  // The first user's pointers move by the same record as every other user's.
  if (RunState.HasLastRead) RemapLastRead(LastReadPointers);
  uint8_t bytes[MsgInfoRecordSize];
  EncodeMsgInfo(NewMsgInfo, bytes);
  // Appended only now because the counts are final after the last WriteMessage, and before the
  // flush below so that the flush covers it too.
  AppendRecords(MessageFiles.NewInfo, bytes, 1, "MSGINFO.NEW");
  FinishMessageText();
  FlushAppendedRecords();
  ForgetKeptHeaders();
}
