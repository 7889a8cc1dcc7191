// The helper threads: every posted job runs once over its range, WaitForWork waits for all of
// them, and without helpers a job runs at once on the caller.
#include "platform/system/work_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/system/work_pool_test_hooks.h"

namespace {

struct Marks {
  std::vector<std::atomic<int>> Counts = std::vector<std::atomic<int>>(10000);
  std::thread::id Caller = std::this_thread::get_id();
  std::atomic<int> OnCaller{0};
};

void Mark(void* context, int32_t first, int32_t last) {
  Marks& marks = *static_cast<Marks*>(context);
  if (std::this_thread::get_id() == marks.Caller) ++marks.OnCaller;
  for (int32_t i = first; i < last; ++i) ++marks.Counts[static_cast<size_t>(i)];
}

TEST(WorkPoolTest, EveryJobRunsOnceOverItsRangeBeforeWaitReturns) {
  for (int helpers : {0, 1, MostHelperThreads}) {
    SetHelperThreadsForTest(helpers);
    EXPECT_EQ(HelperThreadCount(), helpers);
    Marks marks;
    for (int32_t first = 0; first < 10000; first += 37) PostWork(Mark, &marks, first, std::min(first + 37, 10000));
    WaitForWork();
    for (size_t i = 0; i < marks.Counts.size(); ++i) ASSERT_EQ(marks.Counts[i].load(), 1) << i << ", " << helpers;
    // Without helpers every job ran at once on the caller; with them, none did.
    EXPECT_EQ(marks.OnCaller.load(), helpers == 0 ? (10000 + 36) / 37 : 0) << helpers;
  }
  SetHelperThreadsForTest(-1);
  EXPECT_LE(HelperThreadCount(), MostHelperThreads);
  WaitForWork();  // nothing posted: returns at once
}

}  // namespace
