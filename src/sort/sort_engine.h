// The paged external sort: fixed-size items handed in and taken out through procedures.
//
// RunKeyedSort sizes its page slots from the heap arena, calls the input procedure (which hands
// every item to SortSubmit), sorts the items by their keys, calls the output procedure (which
// takes them back in ascending order with SortFetch until SortAtEnd) and gives its memory back.
// Items that do not fit in the resident page slots are paged through the work file "SOWRK.$$$"
// in the current directory, which exists only while the sort has spilled. In a keyed sort, items
// with equal keys come out in the order they were submitted. One sort at a time: the state is global and the sort is
// not re-entrant. The engine never shows anything and never ends the process; it reports only
// through the result code.
#pragma once

#include <cstdint>

using SortProc = void (*)();

// Result codes of a sort. Once a run's code is not SortOk it stays so, and every later engine
// operation of that run does nothing.
constexpr int16_t SortOk = 0;
constexpr int16_t SortNoMemory = 3;        // not even one item fits in a page
constexpr int16_t SortBadItemSize = 8;     // item size below 2
constexpr int16_t SortTooManyItems = 9;    // a submission arrived with SortMaxItems already held
constexpr int16_t SortPageWriteFailed = 10;
constexpr int16_t SortPageReadFailed = 11;
constexpr int16_t SortWorkFileFailed = 12;  // the work file could not be created

constexpr int16_t SortMaxItems = 32767;
constexpr int SortMinSlots = 3;
constexpr int SortMaxSlots = 11;
constexpr int SortRecordBytes = 128;      // record size of the work file
constexpr int32_t SortFreeCap = 720873;   // keeps the sizing within 11 slots of 65,024 bytes
constexpr const char* SortWorkFileName = "SOWRK.$$$";

// The shape of the virtual array for one item size and one largest free heap block.
struct SortSizingResult {
  int16_t Result = SortOk;  // SortOk, SortBadItemSize or SortNoMemory; the figures hold for SortOk
  int SlotCount = 0;
  int PageRecords = 0;
  int32_t PageBytes = 0;
  int ItemsPerPage = 0;
};

// Pure sizing rule, also used by the sort: the bytes the sort may use are the largest free block
// less room for the two item buffers and a reserve, capped at SortFreeCap.
SortSizingResult SortSizing(int itemSize, int32_t largestFreeBlock);

// An item's place in the order packed into 128 bits, compared as the unsigned number High:Low.
struct SortKey {
  uint64_t High = 0;
  uint64_t Low = 0;
};
inline bool SortKeyBefore(const SortKey& a, const SortKey& b) {
  return (a.High < b.High) | ((a.High == b.High) & (a.Low < b.Low));
}
// The key of one item, given a pointer into the engine's buffers (not aligned); it must not call
// the engine. A key function stands for an ordering lessFunc (sort_engine_test_hooks.h) exactly
// when SortKeyBefore(key(a), key(b)) == lessFunc(a, b) for every pair of items.
using SortKeyFunc = SortKey (*)(const void* item);

// Runs one sort with the ordering given as a key function; procedures are not called at all for
// SortBadItemSize and SortNoMemory, and the output procedure is called only when the input and
// the sort succeeded. The engine takes each item's key once, as it is submitted. The order is the
// keys', and items with equal keys keep the order of their submission, so a sorted input comes
// out as it went in. The engine finds the order directly and gives the items back from where the
// input left them: no page moves and the work file is never made. The keys (16 bytes an item) and
// the spilled pages are held apart from the sizing's page slots, in ordinary memory, and are not
// counted in the heap arena.
int16_t RunKeyedSort(int itemSize, SortProc inputProc, SortKeyFunc keyFunc, SortProc outputProc);
// Valid only inside the input procedure: appends a copy of itemSize bytes (and, in a keyed sort,
// the item's key).
void SortSubmit(const void* item);
// Valid only inside the output procedure, after SortAtEnd said false: copies the next item in
// order into the buffer. After a failure (or outside the output phase) the buffer is left as is.
void SortFetch(void* buffer);
// True when every item has been fetched or the run has failed.
bool SortAtEnd();
