// The helper threads of work_pool.h and their test hook.
//
// Invariant: Outstanding counts the jobs posted and not yet finished, queued or running; it is
// changed only under Lock, and WaitForWork returns once it is 0.
#include "platform/system/work_pool.h"

#include <pthread.h>
#include <sched.h>

#include <deque>
#include <thread>

#include "platform/system/helper_thread.h"
#include "platform/system/thread_annotations.h"
#include "platform/system/work_pool_test_hooks.h"

namespace {

struct PostedJob {
  WorkJob Job;
  void* Context;
  int32_t First;
  int32_t Last;
};

struct PoolState {
  Mutex Lock;
  CondVar Posted;    // a job was queued, or the number of helpers changed
  CondVar Finished;  // Outstanding fell
  std::deque<PostedJob> Queue GUARDED_BY(Lock);
  int Outstanding GUARDED_BY(Lock) = 0;
  int Started GUARDED_BY(Lock) = 0;  // helper threads running, numbered 0 .. Started - 1
  int Wanted GUARDED_BY(Lock) = -1;  // helpers that take jobs; -1 until first asked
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

int WantedHelpers(PoolState& state) REQUIRES(state.Lock) {
  if (state.Wanted < 0) state.Wanted = TestHelpers >= 0 ? TestHelpers : HostHelpers();
  return state.Wanted;
}

void Help(PoolState* state, int number) EXCLUDES(state->Lock) {
  MutexLock hold(state->Lock);
  for (;;) {
    while (state->Queue.empty() || number >= state->Wanted) state->Posted.Wait(state->Lock);
    PostedJob next = state->Queue.front();
    state->Queue.pop_front();
    hold.Unlock();
    next.Job(next.Context, next.First, next.Last);
    hold.Lock();
    if (--state->Outstanding == 0) state->Finished.NotifyAll();
  }
}

// Held across fork, so that the child's copy of the state is never caught half changed: taken in
// one handler and given back in another, which the analysis cannot pair.
void LockForFork() NO_THREAD_SAFETY_ANALYSIS { State->Lock.Lock(); }
void UnlockAfterFork() NO_THREAD_SAFETY_ANALYSIS { State->Lock.Unlock(); }
void ForgetAfterFork() { State = new PoolState; }  // the parent's, with its helpers, stays there

void StartHelpers(PoolState& state, int wanted) REQUIRES(state.Lock) {
  static bool forkHandled = false;
  if (!forkHandled) forkHandled = pthread_atfork(LockForFork, UnlockAfterFork, ForgetAfterFork) == 0;
  while (state.Started < wanted) {
    std::thread helper;
    if (!StartHelperThread(helper, Help, &state, state.Started)) {
      // The host gives no more threads: those running take every job, or, with none, the poster.
      state.Wanted = state.Started;
      state.Posted.NotifyAll();
      return;
    }
    helper.detach();
    ++state.Started;
  }
}

}  // namespace

int HelperThreadCount() {
  MutexLock hold(State->Lock);
  return WantedHelpers(*State);
}

void StartHelperThreads() {
  PoolState& state = *State;
  MutexLock hold(state.Lock);
  const int wanted = WantedHelpers(state);
  if (wanted > 0) StartHelpers(state, wanted);
}

void PostWork(WorkJob job, void* context, int32_t first, int32_t last) {
  PoolState& state = *State;
  {
    MutexLock hold(state.Lock);
    if (WantedHelpers(state) > 0) StartHelpers(state, WantedHelpers(state));
    const int wanted = WantedHelpers(state);  // fewer when the host refused threads
    if (wanted > 0) {
      state.Queue.push_back(PostedJob{job, context, first, last});
      ++state.Outstanding;
      // A helper beyond Wanted (after the test hook lowered it) would let a single notice pass.
      if (state.Started != wanted) {
        state.Posted.NotifyAll();
      } else {
        state.Posted.NotifyOne();
      }
      return;
    }
  }
  job(context, first, last);
}

void WaitForWork() {
  PoolState& state = *State;
  MutexLock hold(state.Lock);
  while (state.Outstanding != 0) state.Finished.Wait(state.Lock);
}

void SetHelperThreadsForTest(int helpers) {
  if (helpers > MostHelperThreads) helpers = MostHelperThreads;
  TestHelpers = helpers < 0 ? -1 : helpers;
  MutexLock hold(State->Lock);
  State->Wanted = -1;
  State->Posted.NotifyAll();
}
