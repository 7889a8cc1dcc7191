// Storage of the sort phase's shared state (see sort_state.h).
#include "sortphase/sort_state.h"

MsgInfoRecord OldMsgInfo;
MsgInfoRecord NewMsgInfo;
LastReadTable LastReadPointers;
uint16_t NewMessageNumber = 0;
