// The helper threads of work_pool.h and their test hook.
//
// Invariant: Outstanding counts the jobs posted and not yet finished, queued or running; it is
// changed only under Lock, and WaitForWork returns once it is 0.
#include "platform/work_pool.h"

#include <pthread.h>
#include <sched.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/helper_thread.h"
#include "platform/work_pool_test_hooks.h"

namespace {

struct PostedJob {
  WorkJob Job;
  void* Context;
  int32_t First;
  int32_t Last;
};

struct PoolState {
  std::mutex Lock;
  std::condition_variable Posted;    // a job was queued, or the number of helpers changed
  std::condition_variable Finished;  // Outstanding fell
  std::deque<PostedJob> Queue;
  int Outstanding = 0;
  int Started = 0;  // helper threads running, numbered 0 .. Started - 1
  int Wanted = -1;  // helpers that take jobs; -1 until first asked
};

// Never destroyed: a helper may still wait on it while the process ends. A forked child, which has
// no helpers, starts over with a state of its own.
PoolState* State = new PoolState;
int TestHelpers = -1;

int HostHelpers() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  int processors = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
  int helpers = processors - 1;
  if (helpers < 0) helpers = 0;
  return helpers < MostHelperThreads ? helpers : MostHelperThreads;
}

int WantedHelpers(PoolState& state) {
  if (state.Wanted < 0) state.Wanted = TestHelpers >= 0 ? TestHelpers : HostHelpers();
  return state.Wanted;
}

void Help(PoolState* state, int number) {
  std::unique_lock<std::mutex> hold(state->Lock);
  for (;;) {
    state->Posted.wait(hold, [state, number] { return !state->Queue.empty() && number < state->Wanted; });
    PostedJob next = state->Queue.front();
    state->Queue.pop_front();
    hold.unlock();
    next.Job(next.Context, next.First, next.Last);
    hold.lock();
    if (--state->Outstanding == 0) state->Finished.notify_all();
  }
}

void LockForFork() { State->Lock.lock(); }
void UnlockAfterFork() { State->Lock.unlock(); }
void ForgetAfterFork() { State = new PoolState; }  // the parent's, with its helpers, stays there

void StartHelpers(PoolState& state, int wanted) {
  static bool forkHandled = false;
  if (!forkHandled) forkHandled = pthread_atfork(LockForFork, UnlockAfterFork, ForgetAfterFork) == 0;
  while (state.Started < wanted) {
    std::thread helper;
    if (!StartHelperThread(helper, Help, &state, state.Started)) {
      // The host gives no more threads: those running take every job, or, with none, the poster.
      state.Wanted = state.Started;
      state.Posted.notify_all();
      return;
    }
    helper.detach();
    ++state.Started;
  }
}

}  // namespace

int HelperThreadCount() {
  std::lock_guard<std::mutex> hold(State->Lock);
  return WantedHelpers(*State);
}

void StartHelperThreads() {
  PoolState& state = *State;
  std::lock_guard<std::mutex> hold(state.Lock);
  const int wanted = WantedHelpers(state);
  if (wanted > 0) StartHelpers(state, wanted);
}

void PostWork(WorkJob job, void* context, int32_t first, int32_t last) {
  PoolState& state = *State;
  {
    std::lock_guard<std::mutex> hold(state.Lock);
    if (WantedHelpers(state) > 0) StartHelpers(state, WantedHelpers(state));
    const int wanted = WantedHelpers(state);  // fewer when the host refused threads
    if (wanted > 0) {
      state.Queue.push_back(PostedJob{job, context, first, last});
      ++state.Outstanding;
      // A helper beyond Wanted (after the test hook lowered it) would let a single notice pass.
      if (state.Started != wanted) {
        state.Posted.notify_all();
      } else {
        state.Posted.notify_one();
      }
      return;
    }
  }
  job(context, first, last);
}

void WaitForWork() {
  PoolState& state = *State;
  std::unique_lock<std::mutex> hold(state.Lock);
  state.Finished.wait(hold, [&state] { return state.Outstanding == 0; });
}

void SetHelperThreadsForTest(int helpers) {
  if (helpers > MostHelperThreads) helpers = MostHelperThreads;
  TestHelpers = helpers < 0 ? -1 : helpers;
  std::lock_guard<std::mutex> hold(State->Lock);
  State->Wanted = -1;
  State->Posted.notify_all();
}
