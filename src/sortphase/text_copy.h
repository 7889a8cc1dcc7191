// Copying message text blocks from MSGTXT.BBS to MSGTXT.NEW when the text file is packed.
//
// The sort passes write the messages in their new order; for each one the header builder first
// takes NextPackedBlock() as the new FirstBlock, then CopyMessageText appends exactly BlockCount
// blocks. So each message's FirstBlock + BlockCount is the next one's FirstBlock, and MSGTXT.NEW
// holds the text of the written messages only. Both files are MessageFiles.OldTxt / .NewTxt.
//
// During a writing pass the texts are gathered rather than copied one by one: MSGTXT.NEW is built
// a window of several megabytes at a time, each window's texts read in the order in which they lie
// in MSGTXT.BBS (neighbours with one read) and the window appended with one write. The content is
// exactly that of copying each text in turn; only the transfers differ. With a processor to spare
// (work_pool.h) the windows are built and written by a thread of their own, in order, while the
// pass goes on with the headers; its failures end the run from the pass, at the next window or at
// FinishMessageText. Outside a pass each text goes out at once.
#pragma once

#include <cstdint>

// The length of MSGTXT.NEW in blocks, gathered texts included: the FirstBlock of the next message.
// A length that a 16-bit FirstBlock cannot hold ends the run, before any later header could point
// at the wrong text.
uint16_t NextPackedBlock();

// Appends blocks firstBlock .. firstBlock + blockCount - 1 of MSGTXT.BBS to MSGTXT.NEW. Blocks the
// old file does not have are written as zero blocks, so MSGTXT.NEW always grows by blockCount
// blocks. A MSGTXT.BBS that cannot be positioned and a short write to MSGTXT.NEW end the run
// (while gathering, when the window holding the text is built).
void CopyMessageText(uint16_t firstBlock, uint16_t blockCount);

// From here on texts are gathered, until FinishMessageText, which writes what is still gathered
// (fatal like CopyMessageText) and ends the gathering. DropGatheredText forgets it instead: what a
// fatal error left half-written is deleted anyway (tests that watch fatal errors call it).
void BeginTextGathering();
void FinishMessageText();
void DropGatheredText();
