// The accounted heap arena of the memory model (see dos_memory.h).
#include "platform/system/dos_memory.h"

namespace {
int32_t ArenaBytes = HeapArenaBytes;
int32_t UsedBytes = 0;
}  // namespace

int32_t HeapFreeBytes() { return ArenaBytes - UsedBytes; }
int32_t HeapLargestFreeBlock() { return HeapFreeBytes(); }

bool HeapTake(int32_t bytes) {
  // Comparing with the free bytes, not adding to UsedBytes first, keeps a huge request from
  // overflowing. With 614,400 bytes in the arena and 600,000 used, a request for 20,000 is
  // refused.
  if (bytes < 0 || bytes > HeapFreeBytes()) return false;
  UsedBytes += bytes;
  return true;
}

void HeapGive(int32_t bytes) {
  UsedBytes -= bytes;
  if (UsedBytes < 0) UsedBytes = 0;
}

int32_t HeapMark() { return UsedBytes; }

void HeapReleaseTo(int32_t mark) {
  // A mark above the present level is ignored, so a release never raises the fill level.
  if (mark >= 0 && mark <= UsedBytes) UsedBytes = mark;
}

void SetHeapArenaForTest(int32_t bytes) {
  ArenaBytes = bytes > 0 ? bytes : HeapArenaBytes;
  UsedBytes = 0;
}

uint16_t BiosMemorySizeKb() { return ConventionalMemoryKb; }
