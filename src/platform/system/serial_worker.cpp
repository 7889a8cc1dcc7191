// The helper thread of serial_worker.h.
#include "platform/system/serial_worker.h"

#include <utility>

#include "platform/system/helper_thread.h"

namespace {

void RunJobs(SerialWorker* worker) EXCLUDES(worker->Lock) {
  MutexLock hold(worker->Lock);
  for (;;) {
    while (worker->Queue.empty() && !worker->Stopping) worker->Changed.Wait(worker->Lock);
    // An empty queue here means Stopping is set, so the thread ends only after each queued job was
    // run or dropped.
    if (worker->Queue.empty()) return;
    SerialJob job = std::move(worker->Queue.front());
    worker->Queue.pop_front();
    if (!worker->Failed.load(std::memory_order_relaxed)) {
      // The lock is free while the job runs, so the poster can queue more meanwhile.
      hold.Unlock();
      const bool done = job();
      job = nullptr;  // what it holds goes before the poster may reuse it
      hold.Lock();
      // Stored before the job is counted in Finished, so a poster whose wait for this job returns
      // already sees the failure.
      if (!done) worker->Failed.store(true, std::memory_order_release);
    }
    ++worker->Finished;
    worker->Changed.NotifyAll();
  }
}

void EndThread(SerialWorker& worker, bool dropQueued) EXCLUDES(worker.Lock) {
  if (!worker.Running) return;
  {
    MutexLock hold(worker.Lock);
    if (dropQueued) {
      // Dropped jobs count as finished. With 5 posted, 2 finished, 1 running and 2 queued,
      // Finished becomes 4 here and 5 when the running job ends.
      worker.Finished += worker.Queue.size();
      worker.Queue.clear();
    }
    worker.Stopping = true;
    worker.Changed.NotifyAll();
  }
  // Joined after the lock is released, since the thread needs it to see Stopping and return.
  worker.Thread.join();
  worker.Running = false;
}

}  // namespace

bool StartSerialWorker(SerialWorker& worker) {
  // Ends a thread still running on this record, since the counters may be reset only when no
  // thread uses them.
  EndThread(worker, true);
  {
    // No thread runs on the record now; the lock only keeps the analysis whole.
    MutexLock hold(worker.Lock);
    worker.Queue.clear();
    worker.Posted = 0;
    worker.Finished = 0;
    worker.Stopping = false;
  }
  worker.Failed.store(false);
  worker.Running = StartHelperThread(worker.Thread, RunJobs, &worker);
  return worker.Running;
}

uint64_t PostSerialJob(SerialWorker& worker, SerialJob job) {
  MutexLock hold(worker.Lock);
  worker.Queue.push_back(std::move(job));
  worker.Changed.NotifyAll();
  return ++worker.Posted;
}

void WaitForSerialJob(SerialWorker& worker, uint64_t job) {
  MutexLock hold(worker.Lock);
  while (worker.Finished < job) worker.Changed.Wait(worker.Lock);
}

void WaitForSerialWork(SerialWorker& worker) {
  MutexLock hold(worker.Lock);
  while (worker.Finished < worker.Posted) worker.Changed.Wait(worker.Lock);
}

bool StopSerialWorker(SerialWorker& worker) {
  EndThread(worker, false);
  // The thread has been joined, so no job can change the answer any more.
  return !SerialWorkFailed(worker);
}

void CancelSerialWorker(SerialWorker& worker) { EndThread(worker, true); }
