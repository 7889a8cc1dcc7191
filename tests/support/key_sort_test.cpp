// The radix sort of packed keys against a stable comparison sort: bytes below firstBit keep their
// order, bytes equal in every key, and a scratch buffer that comes in larger and full of old keys.
#include "support/key_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

std::vector<uint64_t> Expected(std::vector<uint64_t> keys, int firstBit) {
  std::stable_sort(keys.begin(), keys.end(), [firstBit](uint64_t a, uint64_t b) { return (a >> firstBit) < (b >> firstBit); });
  return keys;
}

}  // namespace

TEST(KeySort, OrdersLikeAStableSortOfTheBitsFromFirstBitUp) {
  std::mt19937_64 random(7);
  struct Case {
    int firstBit;
    uint64_t mask;  // bits the keys may have
    size_t count;
  };
  const Case cases[] = {
      {0, ~0ull, 1000},
      {16, 0x00FF'FFFF'FFFF'FFFFull, 5000},  // the top byte the same in every key
      {16, 0x0000'00FF'0003'FFFFull, 3000},  // few values: many keys equal above firstBit
      {8, ~0ull, 0},
      {56, ~0ull, 1},
  };
  std::vector<uint64_t> scratch(9000, 0xDEAD'BEEFull);  // larger than every case, and not empty
  for (const Case& c : cases) {
    std::vector<uint64_t> keys(c.count);
    for (uint64_t& key : keys) key = random() & c.mask;
    const std::vector<uint64_t> expected = Expected(keys, c.firstBit);
    std::vector<uint64_t> own = keys;
    SortKeysFromBit(own, c.firstBit);
    EXPECT_EQ(own, expected) << "first bit " << c.firstBit;
    SortKeysFromBit(keys, c.firstBit, scratch);
    EXPECT_EQ(keys, expected) << "first bit " << c.firstBit << ", kept scratch";
  }
}

// A range sorted by a band of bits: the keys outside it stay, and the bits above the band do not
// count (only the board's old numbers of a renumbering run are ordered).
TEST(KeySort, ARangeIsOrderedByItsBandOfBitsAlone) {
  std::mt19937_64 random(11);
  for (size_t count : {size_t{0}, size_t{1}, size_t{700}}) {
    std::vector<uint64_t> keys(count + 20);
    for (uint64_t& key : keys) key = random();
    std::vector<uint64_t> expected = keys;
    std::stable_sort(expected.begin() + 10, expected.begin() + 10 + static_cast<std::ptrdiff_t>(count),
                     [](uint64_t a, uint64_t b) { return ((a >> 16) & 0xFFFF) < ((b >> 16) & 0xFFFF); });
    std::vector<uint64_t> scratch(count, 1);
    SortKeyRange(keys.data() + 10, count, 16, 32, scratch.data());
    EXPECT_EQ(keys, expected) << count << " keys";
  }
}
