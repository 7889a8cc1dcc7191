// Writing the selected messages into the new files (see message_writer.h).
#include "sortphase/message_writer.h"

#include <cstdint>
#include <string>

#include "core/fatal.h"
#include "core/run_state.h"
#include "msgbase/export_lists.h"
#include "msgbase/message_files.h"
#include "msgbase/records.h"
#include "sortphase/header_norm.h"
#include "sortphase/message_selection.h"
#include "sortphase/new_mail_scan.h"
#include "sortphase/renumbering.h"
#include "sortphase/reply_links.h"
#include "sortphase/sort_state.h"
#include "sortphase/text_copy.h"

namespace {

void AppendIndexEntry(int16_t number, uint8_t board) {
  MsgIdxRecord entry;
  entry.Number = number;
  entry.BoardNumber = board;
  uint8_t bytes[MsgIdxRecordSize];
  EncodeMsgIdx(entry, bytes);
  AppendRecords(MessageFiles.NewIdx, bytes, 1, "MSGIDX.NEW");
}

// MSGTXT.BBS's blocks, for a repair's judgement of each text.
int64_t OldTextBlocks = 0;

// A repair keeps what MSGTXT.BBS holds of a text that runs past its end, and names the message:
// its old board, number and subject, as the sysop knows it.
void CutTextToWhatIsThere(uint8_t* fresh, int16_t oldNumber) {
  const uint16_t blocks = EncodedHdrBlockCount(fresh);
  const uint16_t held = TextBlocksHeld(EncodedHdrFirstBlock(fresh), blocks, OldTextBlocks);
  if (held == blocks) return;
  SetEncodedHdrBlockCount(fresh, held);
  if (RunCounters.TextsLost < UINT16_MAX) ++RunCounters.TextsLost;
  std::string message = "board " + std::to_string(EncodedHdrBoard(fresh)) + ", message " + std::to_string(oldNumber) +
                        " \"" + std::string(EncodedHdrSubjectText(fresh)) + "\": ";
  std::string what = held == 0 ? "its text lay past the end of MSGTXT.BBS"
                               : "its text ran past the end of MSGTXT.BBS after " + std::to_string(held) + " of " +
                                     std::to_string(blocks) + " blocks";
  NoteOnStandardError("repair: " + message + what + (held == 0 ? " and is empty now" : ", which are kept"),
                      "repair: " + message + what + (held == 0 ? " and would be empty" : ", which would be kept"));
}

}  // namespace


void BeginWritingPass() {
  OldTextBlocks = RunOptions.Repair ? RecordCount(MessageFiles.OldTxt) : 0;
  NewMsgInfo = MsgInfoRecord();
  NewMsgInfo.LowestNumber = 1;
  NewMessageNumber = 0;
  BeginHeaderTaking();
  BeginRenumbering();
  BeginBufferedAppends();
  BeginTextGathering();
  BeginNewMailWalk();
  BeginReplyLinks();
}

bool WriteMessage(int32_t headerIndex, int16_t oldNumber, uint8_t& board) {
  uint8_t fresh[MsgHdrRecordSize];
  if (!TakeNormalisedHeader(headerIndex, fresh)) return false;
  if (RunOptions.Repair) CutTextToWhatIsThere(fresh, oldNumber);
  // Still the old header's text: AppendNewHeader gives the new one its place in MSGTXT.NEW.
  const uint16_t oldFirstBlock = EncodedHdrFirstBlock(fresh);
  const uint16_t blockCount = EncodedHdrBlockCount(fresh);
  AppendNewHeader(NewMessageNumber, fresh);
  WriteToIndexEntry(fresh);
  if (RunOptions.PackText) CopyMessageText(oldFirstBlock, blockCount);
  int16_t number = static_cast<int16_t>(NewMessageNumber);
  NoteNewHeader(fresh, number);
  board = EncodedHdrBoard(fresh);
  NoteLinkedMessage(headerIndex, board, oldFirstBlock, blockCount);
  AppendIndexEntry(number, board);
  if (BoardInTables(board)) ++NewMsgInfo.BoardCounts[board - 1];
  NewMsgInfo.HighestNumber = number;
  NewMsgInfo.ActiveCount = number;
  NoteRenumbering(board, oldNumber, number);
  FollowWrittenMessage(headerIndex, number - 1);
  return true;
}

void WriteNewMsgInfo() {
  // The first user's pointers move by the same record as every other user's.
  if (RunState.HasLastRead) RemapLastRead(LastReadPointers);
  uint8_t bytes[MsgInfoRecordSize];
  EncodeMsgInfo(NewMsgInfo, bytes);
  AppendRecords(MessageFiles.NewInfo, bytes, 1, "MSGINFO.NEW");
  FinishMessageText();
  FlushAppendedRecords();
  LinkReplies();  // patches the headers just appended
  ForgetKeptHeaders();
}
