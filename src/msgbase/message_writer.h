// The writing side shared by both sort variants: one selected message at a time, in final order,
// into the new files, renumbered 1, 2, 3, ...
//
// For each message: the new header (BuildNewHeader counts NewMessageNumber up), its MSGTOIDX entry,
// its text blocks when packing, its MSGIDX entry, its board count in NewMsgInfo, the first
// user's last-read pointer of its board moved to the new number of the message it named, its old
// and new number noted for the other users' pointers (renumbering.h), and its new header position
// in the new export lists that listed its old one (export_lists.h).
//
// Invariants kept here:
//  - NewMsgInfo counts exactly what has been written: HighestNumber = ActiveCount = written
//    messages = NewMessageNumber, BoardCounts[b] = written messages of board b.
//  - Each last-read pointer moves at most once: to the new number of the written message of its
//    board that its value at the start of the pass names, or, when no such message was written,
//    at the end of the pass by the fallback of renumbering.h; 0 and negative pointers never move.
//  - A message whose board lies outside 1..200 is written like any other but touches neither a
//    board count nor a last-read pointer.
#pragma once

#include <cstdint>

// Starts the writing pass: NewMsgInfo empty with LowestNumber 1, NewMessageNumber 0, the copy of
// the last-read table against which the old numbers are matched, buffered appends and gathered
// texts (text_copy.h).
void BeginWritingPass();
// Writes the message whose old header is record headerIndex of MSGHDR.BBS. False (and nothing
// written, no number used) when that header cannot be read. board receives its board number.
bool WriteMessage(int32_t headerIndex, int16_t oldNumber, uint8_t& board);
// Settles the last-read pointers whose message was not written, appends NewMsgInfo to
// MSGINFO.NEW, its only record, and ends the pass: every buffered append
// and gathered text is on disk when it returns, and the old headers kept from pass 1 are given back.
void WriteNewMsgInfo();
// True for the boards that have an entry in the 200-board tables.
bool BoardInTables(int board);
