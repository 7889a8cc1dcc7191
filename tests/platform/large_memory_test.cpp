#include "platform/large_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Every byte asked for is there to be written and read back, small and large, also past a huge
// page boundary, and a vector grows in it like in any other memory.
TEST(LargeMemory, HoldsEveryByteAskedForAndServesVectors) {
  for (size_t bytes : {size_t{0}, size_t{100}, (size_t{2} << 20) - 1, (size_t{2} << 20) + 1, size_t{5} << 20}) {
    uint8_t* memory = AllocateLargeMemory(bytes);
    ASSERT_NE(memory, nullptr) << bytes;
    std::memset(memory, 0xA5, bytes);
    size_t good = 0;
    for (size_t i = 0; i < bytes; ++i) good += memory[i] == 0xA5;
    EXPECT_EQ(good, bytes);
    FreeLargeMemory(memory);
  }
  std::vector<int, LargeMemoryAllocator<int>> numbers;
  for (int i = 0; i < 1000000; ++i) numbers.push_back(i);
  EXPECT_EQ(numbers[999999], 999999);
  EXPECT_EQ(numbers[123456], 123456);
}

}  // namespace
