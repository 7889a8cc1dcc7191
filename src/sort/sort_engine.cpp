// The paged external sort (see sort_engine.h): sizing, the virtual array of pages held in page
// slots, the spill to the work file during input, a non-recursive quicksort over the virtual array
// and the ordered fetch. A keyed sort orders the keys it keeps beside the pages directly (below),
// equal keys in the order of their submission, and moves no page.
//
// Item k lives in page k / ItemsPerPage at position k % ItemsPerPage. Invariants kept here:
//  - every slot holds a distinct page, and while the sort and the output run every slot's page
//    holds items (pages beyond the last one are never brought in);
//  - a page is read from the work file only after it has been written there, and every page in
//    the file is whole (PageRecords records);
//  - a slot is dirty when its buffer may differ from the page's copy in the work file;
//  - once Result is not SortOk it stays so, and nothing more is transferred or moved;
//  - in a keyed sort, Keys[k] is the key of item k, the k-th submitted;
//  - in a keyed sort, nothing is written: Spilled holds every page that went out of the last
//    slot, in page order from page SlotCount - 1 on (the pages before it stay in their slots, the
//    last one in the last slot); once the input is over, Order[k] is the address of the item
//    that comes k-th (in a slot or in Spilled), and no page moves.
#include "sort/sort_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/dos_fs.h"
#include "platform/system/dos_memory.h"
#include "platform/system/pass_memory.h"
#include "sort/sort_engine_test_hooks.h"
#include "support/key_sort.h"
#include "support/unwind_guard.h"

namespace {

struct PageSlot {
  uint8_t* Buffer = nullptr;  // PageBytes bytes of SlotMemory
  int Page = 0;
  bool Dirty = false;
};

enum class SortPhase { Idle, Input, Sorting, Output };

// An item of the virtual array with its page resident: its address, and the items of its page.
// Within one partition step every load keeps the pages of the other two items in use, and while
// the output runs only the fetch loads pages, so a cursor's page stays resident until the cursor
// leaves it; moving within it needs no look-up.
struct ItemCursor {
  int Index = 0;
  int PageFirst = 0;
  int PageLast = -1;  // none yet
  int Slot = 0;
  uint8_t* Address = nullptr;
};

struct SortEngineState {
  SortPhase Phase = SortPhase::Idle;
  int ItemSize = 0;
  SortLessFunc Less = nullptr;
  SortKeyFunc KeyOf = nullptr;   // set for a keyed sort (then Less is not)
  std::vector<SortKey> Keys;     // a keyed sort's keys, one per submitted item in item order
  std::vector<uint8_t> Spilled;  // a keyed sort's pages as they went out during the input
  std::vector<uint64_t> Order;   // with InKeyOrder: the items' addresses, in ascending order of their keys
  std::vector<uint64_t> Heads;   // a keyed sort's room for ordering the keys, mapped in during the input
  std::vector<uint64_t> HeadsScratch;
  bool InKeyOrder = false;
  SortSizingResult Shape;
  PageSlot Slots[SortMaxSlots];
  uint8_t* SlotMemory = nullptr;  // every slot's buffer, one after the other (zeros, pass_memory.h)
  std::vector<uint8_t> Pivot;    // copy of the pivot of the current partition step
  std::vector<uint8_t> Scratch;  // the third hand of an exchange
  int ItemCount = 0;
  int FillPosition = 0;  // position in the fill page that receives the next item
  int FillPage = 0;      // page that receives the next item
  int FetchIndex = 0;
  ItemCursor FetchCursor;  // the item at FetchIndex once its page is loaded
  int16_t Result = SortOk;
  RecordFile WorkFile;
  bool WorkFileCreated = false;
  std::string WorkFilePath;  // full DOS path, so clean-up removes the file that was created
  SortPageTransfers Transfers;
};

SortEngineState Engine;
int32_t TestMemory = 0;
int FailingWrite = 0;
int FailingRead = 0;

bool Failed() { return Engine.Result != SortOk; }

// ---- Memory ----

// Takes the two item buffers, then the page buffers, each accounted in the heap arena. False (and
// everything given back) when the arena cannot cover them. The page buffers are one block of
// zeros that the helpers map in while the input fills it.
bool AllocateBuffers() {
  const int itemSize = Engine.ItemSize;
  const int32_t pageBytes = Engine.Shape.PageBytes;
  if (!HeapTake(2 * itemSize)) return false;
  for (int slot = 0; slot < Engine.Shape.SlotCount; ++slot) {
    if (!HeapTake(pageBytes)) {
      for (int taken = slot - 1; taken >= 0; --taken) HeapGive(pageBytes);
      HeapGive(2 * itemSize);
      return false;
    }
  }
  const size_t slotBytes = static_cast<size_t>(pageBytes) * static_cast<size_t>(Engine.Shape.SlotCount);
  Engine.SlotMemory = TakeZeroedBlockAhead(slotBytes);
  if (Engine.SlotMemory == nullptr) {
    for (int slot = 0; slot < Engine.Shape.SlotCount; ++slot) HeapGive(pageBytes);
    HeapGive(2 * itemSize);
    throw std::bad_alloc();
  }
  for (int slot = 0; slot < Engine.Shape.SlotCount; ++slot)
    Engine.Slots[slot].Buffer = Engine.SlotMemory + static_cast<size_t>(slot) * static_cast<size_t>(pageBytes);
  Engine.Pivot.assign(itemSize, 0);
  Engine.Scratch.assign(itemSize, 0);
  return true;
}

// Frees the page buffers, then the item buffers, in the arena in reverse order of taking.
void ReleaseBuffers() {
  for (int slot = Engine.Shape.SlotCount - 1; slot >= 0; --slot) {
    Engine.Slots[slot].Buffer = nullptr;
    HeapGive(Engine.Shape.PageBytes);
  }
  GiveBackBlock(Engine.SlotMemory);
  Engine.SlotMemory = nullptr;
  std::vector<uint8_t>().swap(Engine.Scratch);
  std::vector<uint8_t>().swap(Engine.Pivot);
  HeapGive(2 * Engine.ItemSize);
}

// ---- The work file ----

void CreateWorkFile() {
  Engine.WorkFilePath = DosFullPath(SortWorkFileName);
  if (!RecordCreate(Engine.WorkFile, Engine.WorkFilePath, SortRecordBytes)) {
    Engine.Result = SortWorkFileFailed;
    return;
  }
  Engine.WorkFileCreated = true;
}

int64_t FirstRecordOf(int page) { return static_cast<int64_t>(page) * Engine.Shape.PageRecords; }

// False when the engine has failed (now or before).
bool WritePageBytes(int page, const uint8_t* bytes) {
  if (Failed()) return false;
  ++Engine.Transfers.Writes;
  const int records = Engine.Shape.PageRecords;
  int written = 0;
  const bool injected = FailingWrite > 0 && Engine.Transfers.Writes == FailingWrite;
  if (!injected && RecordSeek(Engine.WorkFile, FirstRecordOf(page))) {
    written = RecordWrite(Engine.WorkFile, bytes, records);
  }
  if (written != records) {
    Engine.Result = SortPageWriteFailed;
    return false;
  }
  return true;
}

void WritePage(PageSlot& slot) {
  if (WritePageBytes(slot.Page, slot.Buffer)) slot.Dirty = false;
}

void ReadPage(PageSlot& slot, int page) {
  if (Failed()) return;
  ++Engine.Transfers.Reads;
  const int records = Engine.Shape.PageRecords;
  int read = 0;
  const bool injected = FailingRead > 0 && Engine.Transfers.Reads == FailingRead;
  if (!injected && RecordSeek(Engine.WorkFile, FirstRecordOf(page))) {
    read = RecordRead(Engine.WorkFile, slot.Buffer, records);
  }
  if (read != records) {
    Engine.Result = SortPageReadFailed;
    return;
  }
  slot.Page = page;
  slot.Dirty = false;
}

// Called when all slots are full and the first item of a new page arrives. The first time, the
// file is created and made as long as the resident pages before the last slot (their real content
// is written when they are evicted, as they stay dirty); then the last slot goes out as its page
// and becomes the window for the next input page. A keyed sort only keeps the page (in Spilled).
void SpillLastSlot() {
  const int slotCount = Engine.Shape.SlotCount;
  PageSlot& last = Engine.Slots[slotCount - 1];
  if (Engine.KeyOf != nullptr) {
    Engine.Spilled.insert(Engine.Spilled.end(), last.Buffer, last.Buffer + Engine.Shape.PageBytes);
    last.Page += 1;
    last.Dirty = true;
    return;
  }
  if (Engine.FillPage == slotCount) {
    CreateWorkFile();
    for (int filler = 0; filler < slotCount - 1; ++filler) {
      WritePage(Engine.Slots[filler]);
      Engine.Slots[filler].Dirty = true;
    }
  }
  WritePage(last);
  if (Failed()) return;
  last.Page += 1;
  last.Dirty = true;  // the new page has no copy in the file yet
}

// ---- The virtual array ----

int PageOf(int index) { return index / Engine.Shape.ItemsPerPage; }  // toward zero, as DOS div

int SlotHolding(int page) {
  for (int slot = 0; slot < Engine.Shape.SlotCount; ++slot) {
    if (Engine.Slots[slot].Page == page) return slot;
  }
  return -1;
}

// Makes the page of item index resident without evicting the pages of keepA and keepB. The
// victim is always the lowest slot that holds neither: with at least three slots there is one.
// False when the engine has failed (now or before).
bool EnsureLoaded(int index, int keepA, int keepB) {
  if (Failed()) return false;
  const int page = PageOf(index);
  if (SlotHolding(page) >= 0) return true;
  const int pageA = PageOf(keepA);
  const int pageB = PageOf(keepB);
  int victim = 0;
  while (Engine.Slots[victim].Page == pageA || Engine.Slots[victim].Page == pageB) ++victim;
  PageSlot& slot = Engine.Slots[victim];
  if (slot.Dirty) WritePage(slot);
  ReadPage(slot, page);
  return !Failed();
}

// Only for resident items.
PageSlot& SlotOfItem(int index) { return Engine.Slots[SlotHolding(PageOf(index))]; }

uint8_t* ItemAddress(int index) {
  return SlotOfItem(index).Buffer + (index % Engine.Shape.ItemsPerPage) * Engine.ItemSize;
}

// Item index where the input left it, in its slot or in the copy of the spilled pages; only in a
// keyed sort, whose items never move.
const uint8_t* InputItemAddress(int index) {
  const int page = PageOf(index);
  const int lastSlot = Engine.Shape.SlotCount - 1;
  const size_t within = static_cast<size_t>(index % Engine.Shape.ItemsPerPage) * static_cast<size_t>(Engine.ItemSize);
  if (page < lastSlot) return Engine.Slots[page].Buffer + within;
  if (page == Engine.Slots[lastSlot].Page) return Engine.Slots[lastSlot].Buffer + within;
  return Engine.Spilled.data() + static_cast<size_t>(page - lastSlot) * static_cast<size_t>(Engine.Shape.PageBytes) + within;
}

// ---- The sort ----

struct ItemRange {
  int Left = 0;
  int Right = 0;
};

// Points the cursor at item index; loads its page (as EnsureLoaded) when it is not the cursor's.
bool PointAtOtherPage(ItemCursor& cursor, int index, int keepA, int keepB);
// The step within the cursor's page, the common case of every scan, costs no call.
inline bool PointAt(ItemCursor& cursor, int index, int keepA, int keepB) {
  if (index >= cursor.PageFirst && index <= cursor.PageLast) {
    cursor.Address += (index - cursor.Index) * Engine.ItemSize;
    cursor.Index = index;
    return true;
  }
  return PointAtOtherPage(cursor, index, keepA, keepB);
}

bool PointAtOtherPage(ItemCursor& cursor, int index, int keepA, int keepB) {
  const int itemSize = Engine.ItemSize;
  if (!EnsureLoaded(index, keepA, keepB)) return false;
  const int page = PageOf(index);
  cursor.Slot = SlotHolding(page);
  cursor.PageFirst = page * Engine.Shape.ItemsPerPage;
  cursor.PageLast = cursor.PageFirst + Engine.Shape.ItemsPerPage - 1;
  cursor.Index = index;
  cursor.Address = Engine.Slots[cursor.Slot].Buffer + (index - cursor.PageFirst) * itemSize;
  return true;
}

// Both items resident.
void ExchangeItems(const ItemCursor& a, const ItemCursor& b) {
  const size_t size = Engine.ItemSize;
  std::memcpy(Engine.Scratch.data(), a.Address, size);
  std::memcpy(a.Address, b.Address, size);
  std::memcpy(b.Address, Engine.Scratch.data(), size);
  Engine.Slots[a.Slot].Dirty = true;
  Engine.Slots[b.Slot].Dirty = true;
}

// Partitions items l..r around the value of the middle item; afterwards j < i, every item up to
// j is not after the pivot and every item from i is not before it. False when the engine failed.
bool Partition(int l, int r, int& i, int& j) {
  i = l;
  j = r;
  // Indices stay within 0..32,766, so their sum never leaves the unsigned 16-bit range.
  const int mid = (i + j) / 2;
  if (!EnsureLoaded(mid, i, j)) return false;
  std::memcpy(Engine.Pivot.data(), ItemAddress(mid), Engine.ItemSize);
  const uint8_t* pivot = Engine.Pivot.data();
  const auto beforePivot = [&](const ItemCursor& item) { return Engine.Less(item.Address, pivot); };
  const auto afterPivot = [&](const ItemCursor& item) { return Engine.Less(pivot, item.Address); };
  ItemCursor left;
  ItemCursor right;
  do {
    if (!PointAt(left, i, j, mid)) return false;
    while (beforePivot(left)) {
      ++i;
      if (!PointAt(left, i, j, mid)) return false;
    }
    if (!PointAt(right, j, i, mid)) return false;
    while (afterPivot(right)) {
      --j;
      if (!PointAt(right, j, i, mid)) return false;
    }
    if (i <= j) {
      if (i != j) ExchangeItems(left, right);
      ++i;
      --j;
    }
  } while (i <= j);
  return true;
}

// ---- The keyed order ----
//
// Keys and submission order together name one order: equal keys keep the order in which their
// items came in, so that sorting a sorted input changes nothing. Nothing needs the quicksort's
// steps, and no page moves.

// Puts the items' addresses in Order by their keys, equal keys by item number. The radix sort
// orders by the keys' upper 48 bits (in this system the board, the stamp and the first subject
// character, which nearly always decide), carrying the item number in the low 16; items that
// agree there are then ordered by their whole keys and item numbers.
void OrderByKeys() {
  const int count = Engine.ItemCount;
  const SortKey* keys = Engine.Keys.data();
  std::vector<uint64_t>& heads = Engine.Heads;
  std::vector<uint64_t>& scratch = Engine.HeadsScratch;
  heads.resize(static_cast<size_t>(count));
  scratch.resize(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) heads[k] = (keys[k].High & ~uint64_t{0xFFFF}) | static_cast<uint64_t>(k);
  SortKeyRange(heads.data(), heads.size(), 16, 64, scratch.data());
  // The item numbers in order, in the scratch, which the radix sort is done with.
  auto* order = reinterpret_cast<uint16_t*>(scratch.data());
  for (int k = 0; k < count; ++k) order[k] = static_cast<uint16_t>(heads[k] & 0xFFFF);
  // Items in different runs are in order by their upper bits already.
  const auto before = [keys](uint16_t a, uint16_t b) {
    if (SortKeyBefore(keys[a], keys[b])) return true;
    return !SortKeyBefore(keys[b], keys[a]) && a < b;
  };
  for (int first = 0; first < count;) {
    int end = first + 1;
    while (end < count && (heads[end] >> 16) == (heads[first] >> 16)) ++end;
    if (end - first > 1) std::sort(order + first, order + end, before);
    first = end;
  }
  // The addresses, so that a fetch needs no look-up, in the heads, which are done with too.
  for (int k = 0; k < count; ++k) heads[k] = reinterpret_cast<uintptr_t>(InputItemAddress(order[k]));
  Engine.Order.swap(heads);
}

// Quicksort without recursion: the larger part of each partition goes on the stack and the
// smaller one is worked on at once, so the stack never holds more than about log2(32,767) = 15
// ranges; 20 places are enough.
void SortItems() {
  ItemRange stack[20];
  int depth = 0;
  if (Engine.ItemCount > 0) stack[depth++] = {0, Engine.ItemCount - 1};
  while (depth > 0) {
    --depth;
    int l = stack[depth].Left;
    int r = stack[depth].Right;
    do {
      int i = 0;
      int j = 0;
      if (!Partition(l, r, i, j)) return;
      if (j - l < r - i) {
        if (i < r) stack[depth++] = {i, r};
        r = j;
      } else {
        if (l < j) stack[depth++] = {l, j};
        l = i;
      }
    } while (l < r);
  }
}

void StartRun(int itemSize, SortLessFunc lessFunc, SortKeyFunc keyFunc, const SortSizingResult& shape) {
  Engine.ItemSize = itemSize;
  Engine.Less = lessFunc;
  Engine.KeyOf = keyFunc;
  Engine.Shape = shape;
  Engine.Result = SortOk;
  Engine.WorkFileCreated = false;
  Engine.WorkFilePath.clear();
  Engine.ItemCount = 0;
  Engine.FillPosition = 0;
  Engine.FillPage = 0;
  Engine.FetchIndex = 0;
  Engine.FetchCursor = ItemCursor{};
  Engine.InKeyOrder = false;
  // Room for every key a run may hold, so that a submission never moves them; pages the run does
  // not fill are never touched.
  if (keyFunc != nullptr) {
    ReserveAhead(Engine.Keys, SortMaxItems);
    for (std::vector<uint64_t>* room : {&Engine.Heads, &Engine.HeadsScratch}) ReserveAhead(*room, SortMaxItems);
  }
  Engine.Spilled.clear();
  for (int slot = 0; slot < SortMaxSlots; ++slot) {
    Engine.Slots[slot].Page = slot;
    Engine.Slots[slot].Dirty = false;
  }
}

void CleanUp() {
  if (Engine.WorkFileCreated) {
    // The sort's outcome does not depend on these two; a work file left behind by a failure here
    // is harmless, as the next spill truncates it.
    const bool closed = RecordClose(Engine.WorkFile);
    const bool deleted = DosDeleteFile(Engine.WorkFilePath);
    static_cast<void>(closed);
    static_cast<void>(deleted);
    Engine.WorkFileCreated = false;
  }
  ReleaseBuffers();
  GiveBack(Engine.Keys);
  std::vector<uint8_t>().swap(Engine.Spilled);
  std::vector<uint64_t>().swap(Engine.Order);
  GiveBack(Engine.Heads);
  GiveBack(Engine.HeadsScratch);
  Engine.InKeyOrder = false;
  Engine.KeyOf = nullptr;
  Engine.Phase = SortPhase::Idle;
}

}  // namespace

SortSizingResult SortSizing(int itemSize, int32_t largestFreeBlock) {
  SortSizingResult shape;
  if (itemSize < 2) {
    shape.Result = SortBadItemSize;
    return shape;
  }
  double freeBytes = static_cast<double>(largestFreeBlock) - 2.0 * itemSize - 2000.0;
  if (freeBytes > SortFreeCap) freeBytes = SortFreeCap;
  int slotCount = static_cast<int>(std::trunc(freeBytes / 65534.0 + 1.0));
  if (slotCount < SortMinSlots) slotCount = SortMinSlots;
  int pageRecords = static_cast<int>(std::trunc(freeBytes / SortRecordBytes)) / slotCount;
  if (pageRecords > 20) pageRecords = pageRecords / 4 * 4;
  const int32_t pageBytes = pageRecords * SortRecordBytes;
  const int itemsPerPage = pageRecords > 0 ? pageBytes / itemSize : 0;
  if (pageRecords <= 0 || itemsPerPage <= 0) {
    shape.Result = SortNoMemory;
    return shape;
  }
  shape.SlotCount = slotCount;
  shape.PageRecords = pageRecords;
  shape.PageBytes = pageBytes;
  shape.ItemsPerPage = itemsPerPage;
  return shape;
}

namespace {

int16_t RunEither(int itemSize, SortProc inputProc, SortLessFunc lessFunc, SortKeyFunc keyFunc,
                  SortProc outputProc) {
  Engine.Transfers = {};
  const int32_t largestFreeBlock = TestMemory > 0 ? TestMemory : HeapLargestFreeBlock();
  const SortSizingResult shape = SortSizing(itemSize, largestFreeBlock);
  if (shape.Result != SortOk) return shape.Result;
  StartRun(itemSize, lessFunc, keyFunc, shape);
  if (!AllocateBuffers()) return SortNoMemory;
  // A fatal error in the caller's procedures that comes back to a caller in the same process.
  ReleaseOnUnwind release{[] { CleanUp(); }};

  Engine.Phase = SortPhase::Input;
  inputProc();
  if (!Failed()) {
    // The resident pages have never been written with their final content.
    for (int slot = 0; slot < shape.SlotCount; ++slot) Engine.Slots[slot].Dirty = true;
    Engine.Phase = SortPhase::Sorting;
    if (keyFunc != nullptr) {
      OrderByKeys();
      Engine.InKeyOrder = true;
    } else {
      SortItems();
    }
  }
  // Only the sort reads the keys; the output procedure (the writing pass with its buffers) runs
  // without them.
  GiveBack(Engine.Keys);
  GiveBack(Engine.Heads);
  GiveBack(Engine.HeadsScratch);
  Engine.FetchIndex = 0;
  Engine.FetchCursor = ItemCursor{};
  if (!Failed()) {
    Engine.Phase = SortPhase::Output;
    outputProc();
  }
  CleanUp();
  return Engine.Result;
}

}  // namespace

int16_t RunSort(int itemSize, SortProc inputProc, SortLessFunc lessFunc, SortProc outputProc) {
  return RunEither(itemSize, inputProc, lessFunc, nullptr, outputProc);
}

int16_t RunKeyedSort(int itemSize, SortProc inputProc, SortKeyFunc keyFunc, SortProc outputProc) {
  return RunEither(itemSize, inputProc, nullptr, keyFunc, outputProc);
}

void SortSubmit(const void* item) {
  if (Engine.Phase != SortPhase::Input || Failed()) return;
  if (Engine.ItemCount == SortMaxItems) {
    Engine.Result = SortTooManyItems;
    return;
  }
  const int slotCount = Engine.Shape.SlotCount;
  if (Engine.FillPosition == 0 && Engine.FillPage >= slotCount) {
    SpillLastSlot();
    if (Failed()) return;
  }
  PageSlot& target = Engine.Slots[Engine.FillPage < slotCount ? Engine.FillPage : slotCount - 1];
  std::memcpy(target.Buffer + Engine.FillPosition * Engine.ItemSize, item, Engine.ItemSize);
  if (Engine.KeyOf != nullptr) Engine.Keys.push_back(Engine.KeyOf(item));
  ++Engine.ItemCount;
  if (++Engine.FillPosition == Engine.Shape.ItemsPerPage) {
    Engine.FillPosition = 0;
    ++Engine.FillPage;
  }
}

void SortFetch(void* buffer) {
  if (SortAtEnd()) return;
  if (Engine.InKeyOrder) {
    // The items are read all over in this order, and the caller's work between two fetches keeps
    // the processor from overlapping the misses: the item a few fetches on is asked for now.
    constexpr int FetchAhead = 16;
    const uint64_t* order = Engine.Order.data() + Engine.FetchIndex;
    if (Engine.FetchIndex + FetchAhead < Engine.ItemCount) {
      const auto* later = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(order[FetchAhead]));
      __builtin_prefetch(later);
      __builtin_prefetch(later + Engine.ItemSize - 1);
    }
    std::memcpy(buffer, reinterpret_cast<const void*>(static_cast<uintptr_t>(order[0])), Engine.ItemSize);
    ++Engine.FetchIndex;
    return;
  }
  // The last page stays resident; the second kept index names no page.
  ItemCursor& cursor = Engine.FetchCursor;
  if (!PointAt(cursor, Engine.FetchIndex, Engine.ItemCount - 1, -Engine.Shape.ItemsPerPage)) return;
  std::memcpy(buffer, cursor.Address, Engine.ItemSize);
  ++Engine.FetchIndex;
}

bool SortAtEnd() {
  return Engine.Phase != SortPhase::Output || Failed() || Engine.FetchIndex >= Engine.ItemCount;
}

void SetSortMemoryForTest(int32_t largestFreeBlock) { TestMemory = largestFreeBlock; }

void SetSortPageFaultForTest(int failingWrite, int failingRead) {
  FailingWrite = failingWrite;
  FailingRead = failingRead;
}

SortPageTransfers SortPageTransfersForTest() { return Engine.Transfers; }
