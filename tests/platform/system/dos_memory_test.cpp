// The accounted heap arena.
#include "platform/system/dos_memory.h"

#include <gtest/gtest.h>

namespace {

TEST(DosMemory, TakeGiveAndReleaseToAMark) {
  SetHeapArenaForTest(0);
  EXPECT_EQ(HeapFreeBytes(), HeapArenaBytes);
  EXPECT_EQ(BiosMemorySizeKb(), 640);

  ASSERT_TRUE(HeapTake(1000));
  int32_t mark = HeapMark();
  ASSERT_TRUE(HeapTake(15));
  ASSERT_TRUE(HeapTake(15));
  EXPECT_EQ(HeapFreeBytes(), HeapArenaBytes - 1030);
  EXPECT_EQ(HeapLargestFreeBlock(), HeapFreeBytes());
  HeapReleaseTo(mark);
  EXPECT_EQ(HeapFreeBytes(), HeapArenaBytes - 1000);
  HeapGive(1000);
  EXPECT_EQ(HeapFreeBytes(), HeapArenaBytes);
  HeapGive(50);  // more than was taken cannot raise the arena above its size
  EXPECT_EQ(HeapFreeBytes(), HeapArenaBytes);
}

TEST(DosMemory, ARequestThatDoesNotFitTakesNothing) {
  SetHeapArenaForTest(100);
  EXPECT_FALSE(HeapTake(101));
  EXPECT_FALSE(HeapTake(-1));
  EXPECT_EQ(HeapFreeBytes(), 100);
  EXPECT_TRUE(HeapTake(100));
  EXPECT_EQ(HeapFreeBytes(), 0);
  EXPECT_FALSE(HeapTake(1));
  HeapReleaseTo(200);  // a mark above the fill level is no mark
  EXPECT_EQ(HeapFreeBytes(), 0);
  SetHeapArenaForTest(0);
  EXPECT_EQ(HeapFreeBytes(), HeapArenaBytes);
}

}  // namespace
