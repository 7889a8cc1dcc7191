#include "platform/system/large_memory.h"
#include "platform/system/work_pool.h"
#include "platform/system/work_pool_test_hooks.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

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

// The helpers map in the whole pages inside a block of fresh pages, leave the pages it only
// shares alone, and change nothing of what the block holds, also while it is being written.
TEST(LargeMemory, PrefaultMapsInTheBlocksPagesWithoutChangingThem) {
  SetHelperThreadsForTest(2);
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t pages = 256;
  void* mapped = mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  auto* block = static_cast<uint8_t*>(mapped);
  std::memset(block + 2 * page, 0x5A, page);
  PrefaultOnHelpers(block + page / 2, (pages - 1) * page);
  for (size_t i = 0; i < page; ++i) block[3 * page + i] = static_cast<uint8_t>(i);
  WaitForWork();
  std::vector<unsigned char> resident(pages);
  ASSERT_EQ(mincore(block, pages * page, resident.data()), 0);
  EXPECT_FALSE(resident[0] & 1) << "only partly in the block";
  for (size_t p = 1; p + 1 < pages; ++p) EXPECT_TRUE(resident[p] & 1) << p;
  EXPECT_FALSE(resident[pages - 1] & 1) << "only partly in the block";
  size_t same = 0;
  for (size_t i = 0; i < page; ++i) same += (block[2 * page + i] == 0x5A) + (block[3 * page + i] == static_cast<uint8_t>(i));
  EXPECT_EQ(same, 2 * page);
  EXPECT_EQ(block[10 * page], 0);
  munmap(mapped, pages * page);
  SetHelperThreadsForTest(-1);
}

}  // namespace
