// Copying message text blocks from MSGTXT.BBS to MSGTXT.NEW when the text file is packed.
//
// The sort passes write the messages in their new order; for each one the header builder first
// takes NextPackedBlock() as the new FirstBlock, then CopyMessageText appends exactly BlockCount
// blocks. So each message's FirstBlock + BlockCount is the next one's FirstBlock, and MSGTXT.NEW
// holds the text of the written messages only. Both files are MessageFiles.OldTxt / .NewTxt.
#pragma once

#include <cstdint>

// The length of MSGTXT.NEW in blocks: the FirstBlock of the next message. A length that a 16-bit
// FirstBlock cannot hold ends the run, before any later header could point at the wrong text.
uint16_t NextPackedBlock();

// Appends blocks firstBlock .. firstBlock + blockCount - 1 of MSGTXT.BBS to MSGTXT.NEW. Blocks the
// old file does not have are written as zero blocks, so MSGTXT.NEW always grows by blockCount
// blocks. A failed seek on MSGTXT.BBS and a short write to MSGTXT.NEW end the run.
void CopyMessageText(uint16_t firstBlock, uint16_t blockCount);
