// What tests set and read inside the sort engine (sort_engine.h): a memory budget, failing page
// transfers, and the count of page transfers. Product code never includes this header.
#pragma once

#include <cstdint>

// Sizes from this many bytes instead of the arena's largest free block; 0 goes back to the arena.
// The buffers are still taken from the arena; a budget the arena cannot cover ends in SortNoMemory.
void SetSortMemoryForTest(int32_t largestFreeBlock);
// Makes the Nth page write and the Mth page read of each later run fail as if nothing were
// transferred (counted from 1 within one run, the filler pages of the first spill included);
// 0 injects nothing.
void SetSortPageFaultForTest(int failingWrite, int failingRead);
// Page transfers of the current or last run.
struct SortPageTransfers {
  int Writes = 0;
  int Reads = 0;
};
SortPageTransfers SortPageTransfersForTest();
