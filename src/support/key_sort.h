// Sorting records by a key packed into one 64-bit integer, a byte of the key per pass: the verbose
// list, the renumbering record, a text window's pieces and the sort engine's items are ordered by
// keys of a board, a stamp, a number or a block and a place, which a comparison sort pays for dearly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Orders keys by their bits from firstBit (a multiple of 8) up, stable: keys equal in those bits
// keep the order they had. A byte that is the same in every key costs no pass.
void SortKeysFromBit(std::vector<uint64_t>& keys, int firstBit);
// The same with the caller's scratch buffer, whose content is of no account before and after: it
// may come back holding the keys' old buffer. A scratch kept from one sort to the next spares the
// second one fresh memory.
void SortKeysFromBit(std::vector<uint64_t>& keys, int firstBit, std::vector<uint64_t>& scratch);
// Orders keys[0..count) by their bits firstBit..endBit - 1 (both multiples of 8), stable, with a
// scratch of room for count keys; the sorted keys end in keys.
void SortKeyRange(uint64_t* keys, size_t count, int firstBit, int endBit, uint64_t* scratch);
