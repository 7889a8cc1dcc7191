// The helper thread that closes deleted files behind the program (see dos_close_behind.h).
#include "platform/dos_close_behind.h"

#include <pthread.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct CloseBehindState {
  std::mutex Lock;
  std::condition_variable Changed;
  std::vector<int> Queued;
  bool Closing = false;
  bool Started = false;
};

// Never destroyed: the detached thread may still wait on it while the process ends. A forked
// child, which has no such thread, starts over with a state of its own.
CloseBehindState* State = new CloseBehindState;

void Work(CloseBehindState* state) {
  std::unique_lock<std::mutex> hold(state->Lock);
  for (;;) {
    state->Changed.wait(hold, [state] { return !state->Queued.empty(); });
    int fd = state->Queued.front();
    state->Queued.erase(state->Queued.begin());
    state->Closing = true;
    hold.unlock();
    // Only read from, and its name is gone: nothing is lost when the close fails.
    static_cast<void>(close(fd));
    hold.lock();
    state->Closing = false;
    state->Changed.notify_all();
  }
}

void LockForFork() { State->Lock.lock(); }
void UnlockAfterFork() { State->Lock.unlock(); }
void ForgetAfterFork() { State = new CloseBehindState; }

}  // namespace

void CloseBehind(int fd) {
  if (fd < 0) return;
  CloseBehindState& state = *State;
  std::lock_guard<std::mutex> hold(state.Lock);
  if (!state.Started) {
    static bool forkHandled = false;
    if (!forkHandled) forkHandled = pthread_atfork(LockForFork, UnlockAfterFork, ForgetAfterFork) == 0;
    std::thread(Work, &state).detach();
    state.Started = true;
  }
  state.Queued.push_back(fd);
  state.Changed.notify_all();
}

void SettleCloseBehind() {
  CloseBehindState& state = *State;
  std::unique_lock<std::mutex> hold(state.Lock);
  state.Changed.wait(hold, [&state] { return state.Queued.empty() && !state.Closing; });
}
