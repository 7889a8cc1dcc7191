// Memory for large transfer buffers (several megabytes, filled once and reused): asked of the host
// in huge pages where it offers them, since touching each fresh 4 KiB page for the first time costs
// a fault of its own, which for a buffer of megabytes adds up to milliseconds.
#pragma once

#include <cstddef>
#include <cstdint>

// At least bytes of uninitialised memory, or nullptr when there is none. Given back with
// FreeTransferMemory.
uint8_t* AllocateTransferMemory(size_t bytes);
void FreeTransferMemory(uint8_t* memory);
