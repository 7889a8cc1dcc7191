// What tests set and read inside the sort engine (sort_engine.h): the comparison sort the keyed
// sort is checked against, a memory budget, failing page transfers, and the count of page
// transfers. Product code never includes this header.
#pragma once

#include <cstdint>

#include "sort/sort_engine.h"

// True when item a must stand before item b; a strict ordering (false for equal items). It is
// given pointers into the engine's buffers, which are not aligned, and must not call the engine.
using SortLessFunc = bool (*)(const void* a, const void* b);
// The paged quicksort with the caller's ordering: every comparison calls lessFunc, pages move
// through the slots and the work file. Items that lessFunc finds equal come out in the order its
// steps leave them (not stable); for items with distinct keys it gives RunKeyedSort's order.
int16_t RunSort(int itemSize, SortProc inputProc, SortLessFunc lessFunc, SortProc outputProc);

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
