// Large transfer buffers in huge pages where the host has them (see transfer_memory.h).
#include "platform/transfer_memory.h"

#include <sys/mman.h>

#include <cstdlib>

namespace {

constexpr size_t HugePageBytes = size_t{2} << 20;

}  // namespace

uint8_t* AllocateTransferMemory(size_t bytes) {
  void* memory = nullptr;
  if (bytes == 0) bytes = 1;
  size_t alignment = bytes >= HugePageBytes ? HugePageBytes : alignof(std::max_align_t);
  if (posix_memalign(&memory, alignment, bytes) != 0) return nullptr;
#ifdef MADV_HUGEPAGE
  // Only a hint: without huge pages the memory is the same, only slower to touch first.
  if (alignment == HugePageBytes) static_cast<void>(madvise(memory, bytes - bytes % HugePageBytes, MADV_HUGEPAGE));
#endif
  return static_cast<uint8_t*>(memory);
}

void FreeTransferMemory(uint8_t* memory) { std::free(memory); }
