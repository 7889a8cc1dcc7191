// The test hook of helper_thread.h.
#include "platform/system/helper_thread.h"

#include <atomic>

#include "platform/system/helper_thread_test_hooks.h"

namespace {

std::atomic<bool> Refused{false};

}  // namespace

// Relaxed order is enough here, since the flag stands alone and no other data is published through
// it.
bool HelperThreadsRefused() { return Refused.load(std::memory_order_relaxed); }

void RefuseHelperThreadsForTest(bool refused) { Refused.store(refused, std::memory_order_relaxed); }
