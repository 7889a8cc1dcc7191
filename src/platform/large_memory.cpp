// Large buffers in huge pages where the host has them (see large_memory.h).
#include "platform/large_memory.h"

#include <sys/mman.h>

#include <cstdlib>

namespace {

constexpr size_t HugePageBytes = size_t{2} << 20;

}  // namespace

uint8_t* AllocateLargeMemory(size_t bytes) {
  void* memory = nullptr;
  if (bytes == 0) bytes = 1;
  if (bytes < HugePageBytes) return static_cast<uint8_t*>(std::malloc(bytes));
  // Whole huge pages, so that the tail too is one fault rather than hundreds.
  bytes = (bytes + HugePageBytes - 1) / HugePageBytes * HugePageBytes;
  if (posix_memalign(&memory, HugePageBytes, bytes) != 0) return nullptr;
#ifdef MADV_HUGEPAGE
  // Only a hint: without huge pages the memory is the same, only slower to touch first.
  static_cast<void>(madvise(memory, bytes, MADV_HUGEPAGE));
#endif
  return static_cast<uint8_t*>(memory);
}

void FreeLargeMemory(uint8_t* memory) { std::free(memory); }
