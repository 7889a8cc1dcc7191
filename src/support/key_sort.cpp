// The byte-wise radix sort of key_sort.h.
#include "support/key_sort.h"

#include <algorithm>
#include <cstddef>

void SortKeysFromBit(std::vector<uint64_t>& keys, int firstBit) {
  std::vector<uint64_t> scratch;
  SortKeysFromBit(keys, firstBit, scratch);
}

void SortKeysFromBit(std::vector<uint64_t>& keys, int firstBit, std::vector<uint64_t>& scratch) {
  for (int shift = firstBit; shift < 64; shift += 8) {
    size_t starts[257] = {};
    for (uint64_t key : keys) ++starts[((key >> shift) & 0xFF) + 1];
    if (std::find(starts + 1, starts + 257, keys.size()) != starts + 257) continue;
    for (int digit = 1; digit <= 256; ++digit) starts[digit] += starts[digit - 1];
    // Every place below keys.size() is written once: what the scratch held does not matter.
    scratch.resize(keys.size());
    for (uint64_t key : keys) scratch[starts[(key >> shift) & 0xFF]++] = key;
    keys.swap(scratch);
  }
}
