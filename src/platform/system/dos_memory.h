// The memory model: a DOS-sized heap arena that the program accounts for itself.
//
// The program runs as if in DOS conventional memory: BiosMemoryKb reports 640 and the heap is an
// arena of HeapArenaBytes (600 KiB). The parts that DOS would feed from the heap reserve their
// bytes here — the sort engine its page slots, the verbose sort 15 bytes per list node — so that
// "free dynamic memory" (the run driver's memory rule), the sort engine's sizing and the displayed
// "kb heap free" figure all describe the same arena and behave as they would under DOS: a base of
// 32,767 messages fits the verbose variant, and the brief variant's engine keeps about 27,000
// items resident and spills the rest. The real allocations are ordinary C++ ones.
#pragma once

#include <cstdint>

constexpr int32_t HeapArenaBytes = 600 * 1024;
constexpr uint16_t ConventionalMemoryKb = 640;

// Free bytes in the arena (also the largest free block: the arena never fragments).
int32_t HeapFreeBytes();
int32_t HeapLargestFreeBlock();
// Takes bytes from the arena; false (and nothing taken) when they are not there.
bool HeapTake(int32_t bytes);
void HeapGive(int32_t bytes);
// The arena's fill level, to release everything taken since in one step.
int32_t HeapMark();
void HeapReleaseTo(int32_t mark);

// Tests size the arena to force a small budget; 0 restores HeapArenaBytes. Resets the fill level.
void SetHeapArenaForTest(int32_t bytes);

uint16_t BiosMemorySizeKb();
