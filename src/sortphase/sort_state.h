// State of the sort phase shared by its frame (sort_phase.cpp, which prepares and finishes the
// phase) and the sort passes (which fill it). Plain globals, reset by the frame before the passes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "msgbase/records.h"

extern MsgInfoRecord OldMsgInfo;        // first record of MSGINFO.BBS, read before the passes
extern MsgInfoRecord NewMsgInfo;        // the new MSGINFO record; LowestNumber 1 before the first message
extern LastReadTable LastReadPointers;  // first record of LASTREAD.BBS; all zero when there is none
extern uint16_t NewMessageNumber;       // the running new message number; 0 before the first message

// A buffer of 64-bit keys that nothing holds at the moment, kept on the program's thread so that
// the next sort or record of keys (the verbose list and its order, the renumbering record and its
// sort) finds memory that is already touched instead of fresh pages. Its content means nothing.
extern std::vector<uint64_t> SpareKeys;
// Leaves keys empty with room for at least room keys, in the spare's buffer when that is larger.
void TakeSpareKeys(std::vector<uint64_t>& keys, size_t room);
// Keeps the larger of keys' buffer and the spare as the spare; keys is left empty, without memory.
void KeepSpareKeys(std::vector<uint64_t>& keys);
