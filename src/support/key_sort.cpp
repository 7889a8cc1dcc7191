// The byte-wise radix sort of key_sort.h.
#include "support/key_sort.h"

#include <cstddef>
#include <cstring>
#include <utility>

namespace {

// Sorts keys[0..count) by bits firstBit..endBit - 1, stable, moving them between keys and
// scratch; true when they end in scratch.
bool SortBetween(uint64_t* keys, uint64_t* scratch, size_t count, int firstBit, int endBit) {
  const int passes = (endBit - firstBit) / 8;
  // How many keys have each value of each byte, counted for every pass in one walk: a pass only
  // moves keys, so its counts are those of the keys as they came.
  size_t counts[8][256];
  std::memset(counts, 0, sizeof counts[0] * static_cast<size_t>(passes));
  for (size_t i = 0; i < count; ++i) {
    uint64_t rest = keys[i] >> firstBit;
    for (int pass = 0; pass < passes; ++pass, rest >>= 8) ++counts[pass][rest & 0xFF];
  }
  bool inScratch = false;
  for (int pass = 0; pass < passes; ++pass) {
    const int shift = firstBit + 8 * pass;
    size_t* starts = counts[pass];
    bool sameInAll = false;
    size_t start = 0;
    for (int digit = 0; digit < 256; ++digit) {
      const size_t n = starts[digit];
      if (n == count) sameInAll = true;
      starts[digit] = start;
      start += n;
    }
    if (sameInAll) continue;
    // Every place below count is written once: what the scratch held does not matter.
    for (size_t i = 0; i < count; ++i) scratch[starts[(keys[i] >> shift) & 0xFF]++] = keys[i];
    std::swap(keys, scratch);
    inScratch = !inScratch;
  }
  return inScratch;
}

}  // namespace

void SortKeysFromBit(std::vector<uint64_t>& keys, int firstBit) {
  std::vector<uint64_t> scratch;
  SortKeysFromBit(keys, firstBit, scratch);
}

void SortKeysFromBit(std::vector<uint64_t>& keys, int firstBit, std::vector<uint64_t>& scratch) {
  scratch.resize(keys.size());
  if (SortBetween(keys.data(), scratch.data(), keys.size(), firstBit, 64)) keys.swap(scratch);
}

void SortKeyRange(uint64_t* keys, size_t count, int firstBit, int endBit, uint64_t* scratch) {
  if (SortBetween(keys, scratch, count, firstBit, endBit)) std::memcpy(keys, scratch, count * sizeof *keys);
}
