// Storage of the sort phase's shared state (see sort_state.h).
#include "sortphase/sort_state.h"

MsgInfoRecord OldMsgInfo;
MsgInfoRecord NewMsgInfo;
LastReadTable LastReadPointers;
uint16_t NewMessageNumber = 0;
std::vector<uint64_t> SpareKeys;

void TakeSpareKeys(std::vector<uint64_t>& keys, size_t room) {
  if (SpareKeys.capacity() > keys.capacity()) keys.swap(SpareKeys);
  // Emptied before reserving, so that a reallocation has no old keys to copy.
  keys.clear();
  keys.reserve(room);
}

void KeepSpareKeys(std::vector<uint64_t>& keys) {
  if (keys.capacity() > SpareKeys.capacity()) keys.swap(SpareKeys);
  // Frees the buffer that was not kept as the spare; clear() alone would hold on to its capacity.
  std::vector<uint64_t>().swap(keys);
}
