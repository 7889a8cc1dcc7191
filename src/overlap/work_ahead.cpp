// The ring of work_ahead.h.
//
// Item n named is entry n % AheadChunkItems of chunk (n / AheadChunkItems) % AheadChunks. With
// helpers a chunk is Filling while the pass names its items; Queued once full (or once the pass
// takes from it) and handed to a helper; Claimed by whichever thread works it, the helper or,
// when it gets there first, the program's thread; Done when its results are there. The program's
// thread makes it Filling again once it has taken its last item. A helper's job works whatever
// chunk it finds Queued, so a job that comes late does no harm; the store of Queued publishes the
// items and the count, the store of Done the results. Without helpers a chunk is only Filling,
// Queued once full, then worked where it is first taken (Done): no other thread looks at them.
#include "overlap/work_ahead.h"

#include <atomic>

#include "platform/system/work_pool.h"

namespace {

enum ChunkState : int { Filling, Queued, Claimed, Done };
struct AheadChunk {
  std::atomic<int> State{Filling};
  int32_t Count = 0;
  bool Taken = false;  // the pass has taken from it since its work was done
  int32_t Items[AheadChunkItems];
};
struct AheadRing {
  AheadChunk Chunks[AheadChunks];
  AheadWork Work = nullptr;
  int64_t Named = 0;
  int64_t Taken = 0;
  bool Closed = false;      // a chunk was queued before it was full: nothing more is named
  bool Posted = false;      // work was posted since the last wait for it
  bool Overlapped = false;  // helpers take chunks in this pass
};
// Never destroyed: a helper's late job may still look at it while the process ends.
AheadRing& Ring = *new AheadRing;

int PlaceOf(const AheadChunk& chunk) { return static_cast<int>(&chunk - Ring.Chunks); }

void WorkNow(AheadChunk& chunk) { Ring.Work(PlaceOf(chunk), chunk.Items, chunk.Count); }

bool Claim(AheadChunk& chunk) {
  int expected = Queued;
  return chunk.State.compare_exchange_strong(expected, Claimed, std::memory_order_acquire);
}

void FinishChunk(AheadChunk& chunk) {
  chunk.State.store(Done, std::memory_order_release);
  chunk.State.notify_all();
}

void WorkQueuedChunk(void* context, int32_t, int32_t) {
  AheadChunk& chunk = *static_cast<AheadChunk*>(context);
  if (!Claim(chunk)) return;
  WorkNow(chunk);
  FinishChunk(chunk);
}

// The first chunk goes to no helper: the program's thread works it while they start on the next
// ones, instead of waiting for a helper to wake up and finish it.
// A chunk that takes no more names: Queued, for a helper or for the pass.
void Seal(AheadChunk& chunk, int32_t count) {
  chunk.Count = count;
  chunk.Taken = false;
  chunk.State.store(Queued, std::memory_order_release);
}

void QueueChunk(AheadChunk& chunk, int32_t count, bool toHelper) {
  Seal(chunk, count);
  if (toHelper) {
    PostWork(WorkQueuedChunk, &chunk, 0, count);
    Ring.Posted = true;
  }
}

// Works the first chunk after ring place `at` that is queued and that no thread has claimed;
// false when there is none.
bool WorkALaterChunk(int64_t at) {
  for (int64_t ahead = 1; ahead < AheadChunks; ++ahead) {
    AheadChunk& later = Ring.Chunks[(at + ahead) % AheadChunks];
    if (!Claim(later)) continue;
    WorkNow(later);
    FinishChunk(later);
    return true;
  }
  return false;
}

// The chunk that holds the next item to take, its work done.
AheadChunk& ChunkToTake() {
  AheadChunk& chunk = Ring.Chunks[(Ring.Taken / AheadChunkItems) % AheadChunks];
  if (Ring.Taken % AheadChunkItems != 0) return chunk;
  if (!Ring.Overlapped) {
    if (chunk.State.load(std::memory_order_relaxed) == Filling) {
      // A chunk the pass stopped naming before it was full.
      Seal(chunk, static_cast<int32_t>(Ring.Named - Ring.Taken));
      Ring.Closed = true;
    }
    if (chunk.State.load(std::memory_order_relaxed) != Done) {
      WorkNow(chunk);
      chunk.State.store(Done, std::memory_order_relaxed);
    }
    return chunk;
  }
  if (chunk.State.load(std::memory_order_relaxed) == Filling) {
    QueueChunk(chunk, static_cast<int32_t>(Ring.Named - Ring.Taken), false);
    Ring.Closed = true;
  }
  if (Claim(chunk)) {
    WorkNow(chunk);
    chunk.State.store(Done, std::memory_order_relaxed);
  }
  // While a helper still works on it, the program's thread does a later chunk rather than wait
  // (with one helper, the two would otherwise take turns).
  const int64_t at = Ring.Taken / AheadChunkItems;
  int state;
  while ((state = chunk.State.load(std::memory_order_acquire)) != Done) {
    if (WorkALaterChunk(at)) continue;
    chunk.State.wait(state, std::memory_order_acquire);
  }
  return chunk;
}

}  // namespace

void BeginWorkAhead(AheadWork work) {
  EndWorkAhead();
  for (AheadChunk& chunk : Ring.Chunks) chunk.State.store(Filling, std::memory_order_relaxed);
  Ring.Work = work;
  Ring.Named = 0;
  Ring.Taken = 0;
  Ring.Closed = false;
  Ring.Overlapped = HelperThreadCount() > 0;
}

void NameItemAhead(int32_t item) {
  AheadChunk& chunk = Ring.Chunks[(Ring.Named / AheadChunkItems) % AheadChunks];
  const int32_t at = static_cast<int32_t>(Ring.Named % AheadChunkItems);
  if (Ring.Closed || chunk.State.load(std::memory_order_relaxed) != Filling) return;
  chunk.Items[at] = item;
  ++Ring.Named;
  if (at + 1 != AheadChunkItems) return;
  if (Ring.Overlapped) {
    QueueChunk(chunk, AheadChunkItems, Ring.Named > AheadChunkItems);
  } else {
    Seal(chunk, AheadChunkItems);
  }
}

bool TakeItemAhead(int32_t item, AheadPlace& place) {
  if (Ring.Taken >= Ring.Named) return false;
  AheadChunk& chunk = ChunkToTake();
  const int32_t at = static_cast<int32_t>(Ring.Taken % AheadChunkItems);
  place.Chunk = PlaceOf(chunk);
  place.At = at;
  place.Fresh = !chunk.Taken;
  chunk.Taken = true;
  if (chunk.Items[at] != item) return false;
  ++Ring.Taken;
  if (at + 1 == chunk.Count) chunk.State.store(Filling, std::memory_order_relaxed);
  return true;
}

void EndWorkAhead() {
  if (!Ring.Posted) return;
  WaitForWork();
  Ring.Posted = false;
}
