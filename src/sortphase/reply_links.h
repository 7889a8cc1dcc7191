// The reply links of the new headers, rebuilt from the MSGID and REPLY kludges of the texts.
//
// The rule, per board and in the new numbering: a message's reply-to word (ReplyLinks[0]) is the
// number of the first message of its board whose MSGID equals its REPLY, 0 when there is none or
// that is the message itself; a message's first-reply word (ReplyLinks[1]) is the number of the
// first message of its board whose reply-to word names it. Only the kludge lines at the start of a
// text count (lines that begin with 01h, ended by CR, up to the first line that does not); values
// compare with blanks at both ends trimmed and letters in any case. Dropped messages are not in
// the new base and so link nothing.
//
// Pass 1 notes the text of every message it selects; at its end one sweep over MSGTXT.BBS, in the
// order of the file and beside the sort and the writing pass when there is a processor to spare,
// reads the kludge lines of those texts (only the blocks that hold them, neighbours with one read).
// The writing pass notes each written message here in new order (header normalisation has cleared
// both words); LinkReplies at its end matches them through one hash table in time linear in the
// base, reading at once any text the sweep did not see, and rewrites the stretches of MSGHDR.NEW
// that hold headers given a link, so a base without kludges is written exactly as before. Running
// it again over its own output gives the same links.
#pragma once

#include <cstdint>

// Forgets the texts noted (and ends a sweep of them); pass 1 starts with it.
void ForgetSelectedTexts();
// A message pass 1 selected: its header's index and its text in MSGTXT.BBS.
void NoteSelectedText(int32_t headerIndex, uint16_t firstBlock, uint16_t blockCount);
// Starts reading the kludges of the texts noted; pass 1 ends with it.
void StartSelectedTextSweep();
// Forgets the messages noted so far; the writing pass starts with it.
void BeginReplyLinks();
// The message just written with the next new number: its old header's index, its board and its
// text in MSGTXT.BBS.
void NoteLinkedMessage(int32_t headerIndex, uint8_t board, uint16_t firstBlock, uint16_t blockCount);
// Ends the reads beside the pass without waiting for what has not begun: a fatal error that unwinds
// through the pass calls it.
void DropReplyLinks();
// Computes the links of every noted message and writes them into MSGHDR.NEW, whose appends must
// all be on the file; counts the messages given a reply-to word in RunCounters.RepliesLinked. A
// MSGTXT.BBS that is not open links nothing; a failed write to MSGHDR.NEW is fatal.
void LinkReplies();

