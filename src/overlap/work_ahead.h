// Work done ahead of a pass that takes its results in order: the pass names the items it will
// take, a chunk of them at a time, and each full chunk is handed to a helper thread (work_pool.h)
// while the pass goes on; when the pass reaches a chunk it takes the chunk's results. The work
// itself is the caller's: a function that fills the caller's record for ring place `chunk` from
// the items named there. With no helper (one processor) nothing is handed over: the work of a
// chunk runs on the program's thread when the pass reaches it.
//
// Contract of the work function: it touches only the caller's record for its chunk and memory
// that does not change while the ring runs, does no file I/O, shows nothing and never fails.
#pragma once

#include <cstdint>

constexpr int32_t AheadChunkItems = 512;
constexpr int AheadChunks = 8;
// How far ahead of the item it takes the pass may name: the ring less the chunk being taken.
constexpr int32_t ItemsNamedAhead = (AheadChunks - 1) * AheadChunkItems;

using AheadWork = void (*)(int chunk, const int32_t* items, int32_t count);

// Empties the ring (once no helper works on it) and sets the work for the next pass.
void BeginWorkAhead(AheadWork work);
// Names the next item the pass will take. An item named too far ahead, or after the ring was
// closed by a take before its chunk was full, is not named: its take finds it out of order.
void NameItemAhead(int32_t item);

// Where the next item's results lie: ring place Chunk, entry At. Fresh is true on the first take
// from a chunk since its work was done, so that the caller may add up what the chunk changed once.
struct AheadPlace {
  int Chunk = 0;
  int32_t At = 0;
  bool Fresh = false;
};
// False when item is not the next one named (taken out of order, or never named): the caller
// then works it out itself. Otherwise the chunk's work is done and place says where.
bool TakeItemAhead(int32_t item, AheadPlace& place);
// Waits until no helper works on the ring any more: before the memory its work reads is given
// back. Once more does nothing.
void EndWorkAhead();
