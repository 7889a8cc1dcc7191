// The side readers of side_readers.h. Invariant: a reader's Posted and Done, and Stopping, change
// only under Lock; a reader runs its share between Posted and Done and touches nothing else.
#include "overlap/side_readers.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/helper_thread.h"

namespace {

struct SideReader {
  int Share = 0;
  bool Posted = false;  // handed over, not yet begun
  bool Done = true;
  bool Result = true;
  std::thread Thread;
};

struct SideState {
  std::mutex Lock;
  std::condition_variable Changed;
  bool Stopping = false;
  ShareJob Job = nullptr;
  void* Context = nullptr;
  std::vector<std::unique_ptr<SideReader>> Readers;
};
// Never destroyed, so that a run that ends while the readers still wait leaves them alone.
SideState* Side = new SideState;

void Read(SideState* side, SideReader* reader) {
  std::unique_lock<std::mutex> hold(side->Lock);
  for (;;) {
    side->Changed.wait(hold, [side, reader] { return reader->Posted || side->Stopping; });
    if (!reader->Posted) return;
    reader->Posted = false;
    const ShareJob job = side->Job;
    void* context = side->Context;
    hold.unlock();
    const bool result = job(context, reader->Share);
    hold.lock();
    reader->Result = result;
    reader->Done = true;
    side->Changed.notify_all();
  }
}

}  // namespace

int StartSideReaders(int count) {
  SideState& side = *Side;
  side.Stopping = false;
  for (int i = 0; i < count; ++i) {
    auto reader = std::make_unique<SideReader>();
    if (!StartHelperThread(reader->Thread, Read, Side, reader.get())) break;
    side.Readers.push_back(std::move(reader));
  }
  return static_cast<int>(side.Readers.size());
}

bool RunShares(ShareJob job, void* context, int shares) {
  SideState& side = *Side;
  if (shares > 1) {
    std::lock_guard<std::mutex> hold(side.Lock);
    side.Job = job;
    side.Context = context;
    for (int share = 1; share < shares; ++share) {
      SideReader& reader = *side.Readers[static_cast<size_t>(share - 1)];
      reader.Share = share;
      reader.Done = false;
      reader.Posted = true;
    }
    side.Changed.notify_all();
  }
  bool all = job(context, 0);
  if (shares > 1) {
    std::unique_lock<std::mutex> hold(side.Lock);
    for (int share = 1; share < shares; ++share) {
      SideReader& reader = *side.Readers[static_cast<size_t>(share - 1)];
      side.Changed.wait(hold, [&reader] { return reader.Done; });
      all = all && reader.Result;
    }
  }
  return all;
}

void StopSideReaders() {
  SideState& side = *Side;
  {
    std::lock_guard<std::mutex> hold(side.Lock);
    side.Stopping = true;
    side.Changed.notify_all();
  }
  for (std::unique_ptr<SideReader>& reader : side.Readers) reader->Thread.join();
  side.Readers.clear();
}
