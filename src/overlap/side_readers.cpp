// The side readers of side_readers.h. Invariant: a reader's Posted and Done, and Stopping, change
// only under SideLock; a reader runs its share between Posted and Done and touches nothing else.
#include "overlap/side_readers.h"

#include <memory>
#include <thread>
#include <vector>

#include "platform/system/helper_thread.h"
#include "platform/system/thread_annotations.h"

namespace {

// Never destroyed, like the state below, so that a run that ends while the readers still wait
// leaves them alone.
Mutex& SideLock = *new Mutex;

struct SideReader {
  int Share GUARDED_BY(SideLock) = 0;
  bool Posted GUARDED_BY(SideLock) = false;  // handed over, not yet begun
  bool Done GUARDED_BY(SideLock) = true;
  bool Result GUARDED_BY(SideLock) = true;
  std::thread Thread;
};

struct SideState {
  CondVar Changed;
  bool Stopping GUARDED_BY(SideLock) = false;
  ShareJob Job GUARDED_BY(SideLock) = nullptr;
  void* Context GUARDED_BY(SideLock) = nullptr;
  std::vector<std::unique_ptr<SideReader>> Readers;  // the starting thread's alone
};
SideState* Side = new SideState;

void Read(SideState* side, SideReader* reader) EXCLUDES(SideLock) {
  MutexLock hold(SideLock);
  for (;;) {
    while (!reader->Posted && !side->Stopping) side->Changed.Wait(SideLock);
    if (!reader->Posted) return;
    reader->Posted = false;
    const ShareJob job = side->Job;
    void* context = side->Context;
    const int share = reader->Share;
    hold.Unlock();
    const bool result = job(context, share);
    hold.Lock();
    reader->Result = result;
    reader->Done = true;
    side->Changed.NotifyAll();
  }
}

}  // namespace

int StartSideReaders(int count) EXCLUDES(SideLock) {
  SideState& side = *Side;
  {
    // No reader runs yet; the lock only keeps the analysis whole.
    MutexLock hold(SideLock);
    side.Stopping = false;
  }
  for (int i = 0; i < count; ++i) {
    auto reader = std::make_unique<SideReader>();
    if (!StartHelperThread(reader->Thread, Read, Side, reader.get())) break;
    side.Readers.push_back(std::move(reader));
  }
  return static_cast<int>(side.Readers.size());
}

bool RunShares(ShareJob job, void* context, int shares) EXCLUDES(SideLock) {
  SideState& side = *Side;
  if (shares > 1) {
    MutexLock hold(SideLock);
    side.Job = job;
    side.Context = context;
    for (int share = 1; share < shares; ++share) {
      SideReader& reader = *side.Readers[static_cast<size_t>(share - 1)];
      reader.Share = share;
      reader.Done = false;
      reader.Posted = true;
    }
    side.Changed.NotifyAll();
  }
  bool all = job(context, 0);
  if (shares > 1) {
    MutexLock hold(SideLock);
    for (int share = 1; share < shares; ++share) {
      SideReader& reader = *side.Readers[static_cast<size_t>(share - 1)];
      while (!reader.Done) side.Changed.Wait(SideLock);
      all = all && reader.Result;
    }
  }
  return all;
}

void StopSideReaders() EXCLUDES(SideLock) {
  SideState& side = *Side;
  {
    MutexLock hold(SideLock);
    side.Stopping = true;
    side.Changed.NotifyAll();
  }
  for (std::unique_ptr<SideReader>& reader : side.Readers) reader->Thread.join();
  side.Readers.clear();
}
