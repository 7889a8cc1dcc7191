// Memory for large buffers (megabytes, filled once and then used for a whole pass): asked of the
// host in huge pages where it offers them, since touching each fresh 4 KiB page for the first
// time costs a fault of its own, which for a buffer of megabytes adds up to milliseconds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

// Asks the helper threads (work_pool.h) to map in every whole page inside memory..memory + bytes
// ahead of its first use, so that the calling thread, which fills it meanwhile, takes no fault for
// the pages they reach first. The contents are left as they are: the caller may read and write
// the memory all along. As for any job, the caller waits (WaitForWork) before it gives the memory
// back. Without helpers it does nothing.
void PrefaultOnHelpers(const void* memory, size_t bytes);

// At least bytes of uninitialised memory, or nullptr when there is none. Given back with
// FreeLargeMemory.
uint8_t* AllocateLargeMemory(size_t bytes);
void FreeLargeMemory(uint8_t* memory);

// The same memory for a std::vector.
template <typename T>
struct LargeMemoryAllocator {
  using value_type = T;
  LargeMemoryAllocator() = default;
  template <typename U>
  LargeMemoryAllocator(const LargeMemoryAllocator<U>&) {}
  T* allocate(size_t count) {
    uint8_t* memory = AllocateLargeMemory(count * sizeof(T));
    if (memory == nullptr) throw std::bad_alloc();
    return reinterpret_cast<T*>(memory);
  }
  void deallocate(T* memory, size_t) { FreeLargeMemory(reinterpret_cast<uint8_t*>(memory)); }
  friend bool operator==(const LargeMemoryAllocator&, const LargeMemoryAllocator&) { return true; }
};
