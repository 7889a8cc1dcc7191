// The byte-wise radix sort of key_sort.h.
#include "support/key_sort.h"

#include <cstddef>

void SortKeysFromBit(std::vector<uint64_t>& keys, int firstBit) {
  std::vector<uint64_t> scratch;
  SortKeysFromBit(keys, firstBit, scratch);
}

void SortKeysFromBit(std::vector<uint64_t>& keys, int firstBit, std::vector<uint64_t>& scratch) {
  const int passes = (64 - firstBit) / 8;
  // How many keys have each value of each byte, counted for every pass in one walk: a pass only
  // moves keys, so its counts are those of the keys as they came.
  size_t counts[8][256] = {};
  for (uint64_t key : keys) {
    uint64_t rest = key >> firstBit;
    for (int pass = 0; pass < passes; ++pass, rest >>= 8) ++counts[pass][rest & 0xFF];
  }
  for (int pass = 0; pass < passes; ++pass) {
    const int shift = firstBit + 8 * pass;
    size_t* starts = counts[pass];
    bool sameInAll = false;
    size_t start = 0;
    for (int digit = 0; digit < 256; ++digit) {
      const size_t count = starts[digit];
      if (count == keys.size()) sameInAll = true;
      starts[digit] = start;
      start += count;
    }
    if (sameInAll) continue;
    // Every place below keys.size() is written once: what the scratch held does not matter.
    scratch.resize(keys.size());
    for (uint64_t key : keys) scratch[starts[(key >> shift) & 0xFF]++] = key;
    keys.swap(scratch);
  }
}
