// The owner of a pass's large blocks: a pass asks it for a block of N bytes made ready ahead
// (the helpers of work_pool.h map its pages in while the pass starts filling it, so that the
// pass takes no fault for each fresh page) and gives the block back through it. The owner is the
// one place that waits for the helpers: a block is freed, or its memory may move, only once no
// helper can still be mapping its pages. It lives here, beside large_memory.h, because the paged
// sort engine of sort/ needs it as much as the message files and the sort phase above it do.
//
// It also keeps the spare key room: a buffer of 64-bit keys that nothing holds at the moment, so
// that the next record of keys (the verbose list and its order, the renumbering record and its
// sort) finds memory that is already touched instead of fresh pages. Its content means nothing.
// Only the program's thread calls any of this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A block of at least bytes, uninitialised, or nullptr when there is none. Given back with
// GiveBackBlock.
uint8_t* TakeBlock(size_t bytes);
// The same, its pages mapped in ahead by the helpers.
uint8_t* TakeBlockAhead(size_t bytes);
// The same, all zeros.
uint8_t* TakeZeroedBlockAhead(size_t bytes);
// Frees a block of TakeBlock*, once the helpers are done with it; nullptr is ignored.
void GiveBackBlock(uint8_t* block);

// Waits until no helper maps pages of a block any more (at once when none was asked to since the
// last wait). The calls below and GiveBackBlock call it; nothing else needs to.
void SettleBlocksAhead();
// Has the helpers map in every whole page of memory..memory + bytes (large_memory.h).
void MapInAhead(const void* memory, size_t bytes);

// Room for at least count elements in block, its pages mapped in ahead.
template <typename T, typename A>
void ReserveAhead(std::vector<T, A>& block, size_t count) {
  block.reserve(count);
  MapInAhead(block.data(), block.capacity() * sizeof(T));
}
// Empties block and frees its memory, once the helpers are done with it.
template <typename T, typename A>
void GiveBack(std::vector<T, A>& block) {
  SettleBlocksAhead();
  std::vector<T, A>().swap(block);
}

// Leaves keys empty with room for at least room keys, in the spare's buffer when that is larger,
// its pages mapped in ahead.
void TakeKeyRoom(std::vector<uint64_t>& keys, size_t room);
// Keeps the larger of keys' buffer and the spare as the spare; keys is left empty, without memory.
void KeepKeyRoom(std::vector<uint64_t>& keys);
// Room for at least room keys in the spare, its pages mapped in ahead: a sort's scratch to come.
void ReserveSpareKeyRoom(size_t room);
// The spare itself, for a sort's scratch (which may resize it or swap it with its keys): only
// once the helpers are done with every block, so that nothing they map in is moved or freed.
std::vector<uint64_t>& SpareKeyRoom();
