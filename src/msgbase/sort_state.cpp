// Storage of the state shared by the sort phase and the sort passes.
#include "msgbase/sort_state.h"

MsgInfoRecord OldMsgInfo;
MsgInfoRecord NewMsgInfo;
LastReadTable LastReadPointers;
uint16_t NewMessageNumber = 0;
uint16_t DubiousMessages = 0;
