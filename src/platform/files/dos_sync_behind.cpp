// The helper thread that starts the write-back of files behind the writer (see dos_sync_behind.h).
#include "platform/files/dos_sync_behind.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/system/helper_thread.h"

namespace {

struct SyncBehindState {
  std::mutex Lock;
  std::condition_variable Changed;
  std::vector<int> Queued;  // waiting for the thread, each descriptor at most once
  int Running = -1;         // being synced now
  std::vector<int> Failed;  // a sync of it failed; not settled yet
  bool Started = false;
};

// Never destroyed: the detached thread may still wait on it while the process ends. A forked
// child, which has no such thread, starts over with a state of its own (ForgetAfterFork).
SyncBehindState* State = new SyncBehindState;

bool Contains(const std::vector<int>& fds, int fd) { return std::find(fds.begin(), fds.end(), fd) != fds.end(); }

bool Erase(std::vector<int>& fds, int fd) {
  auto at = std::find(fds.begin(), fds.end(), fd);
  if (at == fds.end()) return false;
  fds.erase(at);
  return true;
}

// Starts the write-back of every dirty page of fd and returns without waiting for it or asking the
// device to flush its cache: one fdatasync per buffer forced a cache flush each time, which the
// closing fsync repeats anyway. An error of the write-back itself stays with the file for that
// fsync, which reports it; a refused start is told here.
bool StartWriteBack(int fd) {
  for (;;) {
    if (sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE) == 0) return true;
    if (errno != EINTR) return false;
  }
}

void Work(SyncBehindState* state) {
  std::unique_lock<std::mutex> hold(state->Lock);
  for (;;) {
    state->Changed.wait(hold, [state] { return !state->Queued.empty(); });
    const int fd = state->Queued.front();
    state->Queued.erase(state->Queued.begin());
    state->Running = fd;
    hold.unlock();
    bool synced = StartWriteBack(fd);
    hold.lock();
    if (!synced && !Contains(state->Failed, fd)) state->Failed.push_back(fd);
    state->Running = -1;
    state->Changed.notify_all();
  }
}

// fork() keeps the lock in a known state (taken around the fork, by the forking thread only).
void LockForFork() { State->Lock.lock(); }
void UnlockAfterFork() { State->Lock.unlock(); }
void ForgetAfterFork() {
  State = new SyncBehindState;  // the parent's, with its thread, stays behind in the parent
}

void StartThread(SyncBehindState& state) {
  static bool forkHandled = false;
  if (!forkHandled) {
    forkHandled = pthread_atfork(LockForFork, UnlockAfterFork, ForgetAfterFork) == 0;
  }
  std::thread worker;
  // Without a thread there is no head start: RecordFlush does all the work.
  if (!StartHelperThread(worker, Work, &state)) return;
  worker.detach();
  state.Started = true;
}

}  // namespace

void SyncBehind(int fd) {
  if (fd < 0) return;
  SyncBehindState& state = *State;
  std::lock_guard<std::mutex> hold(state.Lock);
  if (!state.Started) StartThread(state);
  if (!state.Started) return;
  if (Contains(state.Queued, fd)) return;
  state.Queued.push_back(fd);
  state.Changed.notify_all();
}

bool SettleSyncBehind(int fd) {
  SyncBehindState& state = *State;
  std::unique_lock<std::mutex> hold(state.Lock);
  if (!state.Started) return true;
  state.Changed.wait(hold, [&state, fd] { return state.Running != fd && !Contains(state.Queued, fd); });
  return !Erase(state.Failed, fd);
}
