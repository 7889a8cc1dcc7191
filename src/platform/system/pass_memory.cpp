// The blocks of a pass made ready ahead, the one wait for the helpers that map them in, and the
// spare key room (see pass_memory.h).
#include "platform/system/pass_memory.h"

#include <cstdlib>

#include "platform/system/large_memory.h"
#include "platform/system/work_pool.h"

namespace {

// True from a block's mapping in being posted to the next wait: only then may a helper still
// touch one of the blocks.
bool Mapping = false;
std::vector<uint64_t> Spare;

}  // namespace

void MapInAhead(const void* memory, size_t bytes) {
  if (memory == nullptr || bytes == 0 || HelperThreadCount() == 0) return;
  PrefaultOnHelpers(memory, bytes);
  Mapping = true;
}

void SettleBlocksAhead() {
  if (!Mapping) return;
  WaitForWork();
  Mapping = false;
}

uint8_t* TakeBlock(size_t bytes) { return static_cast<uint8_t*>(std::malloc(bytes == 0 ? 1 : bytes)); }

uint8_t* TakeBlockAhead(size_t bytes) {
  uint8_t* block = TakeBlock(bytes);
  MapInAhead(block, bytes);
  return block;
}

uint8_t* TakeZeroedBlockAhead(size_t bytes) {
  auto* block = static_cast<uint8_t*>(std::calloc(bytes == 0 ? 1 : bytes, 1));
  MapInAhead(block, bytes);
  return block;
}

void GiveBackBlock(uint8_t* block) {
  if (block == nullptr) return;
  SettleBlocksAhead();
  std::free(block);
}

void TakeKeyRoom(std::vector<uint64_t>& keys, size_t room) {
  if (Spare.capacity() > keys.capacity()) keys.swap(Spare);
  keys.clear();
  ReserveAhead(keys, room);
}

void KeepKeyRoom(std::vector<uint64_t>& keys) {
  SettleBlocksAhead();
  if (keys.capacity() > Spare.capacity()) keys.swap(Spare);
  std::vector<uint64_t>().swap(keys);
}

void ReserveSpareKeyRoom(size_t room) {
  // A buffer that grows is freed; one that was ever mapped in may still be in a helper's hands.
  if (Spare.capacity() < room && Spare.capacity() > 0) SettleBlocksAhead();
  ReserveAhead(Spare, room);
}

std::vector<uint64_t>& SpareKeyRoom() {
  SettleBlocksAhead();
  return Spare;
}
