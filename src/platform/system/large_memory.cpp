// Large buffers in huge pages where the host has them, and pages mapped in ahead by the helpers
// (see large_memory.h).
#include "platform/system/large_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "platform/system/work_pool.h"

namespace {

constexpr size_t HugePageBytes = size_t{2} << 20;

// A stretch of pages per job, so that the helpers share a large block and the kernel's work for
// one call stays short.
constexpr int32_t PagesPerJob = 256;

size_t PageBytes() {
  static const size_t bytes = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return bytes;
}

// Pages first..last of the block that starts at context. MADV_POPULATE_WRITE maps them in as a
// write would, without writing; a kernel without it refuses, and the first touches fault as usual.
void PopulatePages(void* context, int32_t first, int32_t last) {
  auto* start = static_cast<uint8_t*>(context) + static_cast<size_t>(first) * PageBytes();
#ifdef MADV_POPULATE_WRITE
  static_cast<void>(madvise(start, static_cast<size_t>(last - first + 1) * PageBytes(), MADV_POPULATE_WRITE));
#else
  static_cast<void>(start);
  static_cast<void>(last);
#endif
}

}  // namespace

void PrefaultOnHelpers(const void* memory, size_t bytes) {
  if (HelperThreadCount() == 0 || memory == nullptr) return;
  const uintptr_t page = PageBytes();
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(memory) + page - 1) / page * page;
  const uintptr_t end = (reinterpret_cast<uintptr_t>(memory) + bytes) / page * page;
  if (end <= begin) return;
  const auto pages = static_cast<int32_t>((end - begin) / page);
  for (int32_t first = 0; first < pages; first += PagesPerJob) {
    const int32_t last = first + PagesPerJob < pages ? first + PagesPerJob - 1 : pages - 1;
    PostWork(PopulatePages, reinterpret_cast<void*>(begin), first, last);
  }
}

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
