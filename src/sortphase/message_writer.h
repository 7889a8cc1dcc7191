// The writing side shared by both sort variants: one selected message at a time, in final order,
// into the new files, renumbered 1, 2, 3, ...
//
// For each message: the new header (normalised ahead of the writing, on the work pool's helpers
// when there are any, and taken in writing order: message_selection.h; AppendNewHeader counts
// NewMessageNumber up), its MSGTOIDX entry, its text blocks when packing, its MSGIDX entry, its board count in NewMsgInfo, its old and new
// number noted for the last-read pointers (renumbering.h), its board and text noted for the reply
// links that the end of the pass writes into the new headers (reply_links.h), and its new header position in the new
// export lists that listed its old one (msgbase/export_lists.h). At the end of the pass the first user's
// pointers are moved by that record; the other users' follow when LASTREAD.NEW is written.
//
// Invariants kept here:
//  - NewMsgInfo counts exactly what has been written: HighestNumber = ActiveCount = written
//    messages = NewMessageNumber, BoardCounts[b] = written messages of board b.
//  - A message whose board lies outside 1..200 is written like any other but touches neither a
//    board count nor a last-read pointer.
#pragma once

#include <cstdint>

// Starts the writing pass: NewMsgInfo empty with LowestNumber 1, NewMessageNumber 0, the taking of
// the normalised headers begun (message_selection.h), an empty renumbering record, buffered appends and
// gathered texts (text_copy.h).
void BeginWritingPass();
// Writes the message whose old header is record headerIndex of MSGHDR.BBS. False (and nothing
// written, no number used) when that header cannot be read. board receives its board number.
bool WriteMessage(int32_t headerIndex, int16_t oldNumber, uint8_t& board);
// Moves the first user's last-read pointers (renumbering.h), appends NewMsgInfo to MSGINFO.NEW,
// its only record, and ends the pass: every buffered append
// and gathered text is on disk when it returns, and the old headers kept from pass 1 are given back.
void WriteNewMsgInfo();
