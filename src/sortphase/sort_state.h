// State of the sort phase shared by its frame (sort_phase.cpp, which prepares and finishes the
// phase) and the sort passes (which fill it). Plain globals, reset by the frame before the passes.
#pragma once

#include <cstdint>

#include "msgbase/records.h"

extern MsgInfoRecord OldMsgInfo;        // first record of MSGINFO.BBS, read before the passes
extern MsgInfoRecord NewMsgInfo;        // the new MSGINFO record; LowestNumber 1 before the first message
extern LastReadTable LastReadPointers;  // first record of LASTREAD.BBS; all zero when there is none
extern uint16_t NewMessageNumber;       // the running new message number; 0 before the first message
