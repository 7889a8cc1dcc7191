// The helper thread of serial_worker.h.
#include "platform/serial_worker.h"

#include <utility>

#include "platform/helper_thread.h"

namespace {

// Runs posted jobs one at a time, in posting order, on a single helper thread. PostSerialJob
// appends to Queue under Lock and returns a running number; RunJobs takes jobs from the front and
// raises Finished after each, so a wait ends once Finished reaches that number. After a job has
// returned false, later ones are still counted but no longer run. StartSerialWorker resets both
// counts, so numbers from before a restart mean nothing after it.
void RunJobs(SerialWorker* worker) {
  std::unique_lock<std::mutex> hold(worker->Lock);
  for (;;) {
    worker->Changed.wait(hold, [worker] { return !worker->Queue.empty() || worker->Stopping; });
    // Stopping alone does not end the thread: jobs still queued are taken first, so
    // StopSerialWorker drains the queue.
    if (worker->Queue.empty()) return;
    SerialJob job = std::move(worker->Queue.front());
    worker->Queue.pop_front();
    if (!worker->Failed.load(std::memory_order_relaxed)) {
      hold.unlock();
      const bool done = job();
      job = nullptr;  // what it holds goes before the poster may reuse it
      hold.lock();
      if (!done) worker->Failed.store(true, std::memory_order_release);
    }
    ++worker->Finished;
    worker->Changed.notify_all();
  }
}

void EndThread(SerialWorker& worker, bool dropQueued) {
  if (!worker.Running) return;
  {
    std::lock_guard<std::mutex> hold(worker.Lock);
    if (dropQueued) {
      // Dropped jobs count as finished, or a wait for one would never end.
      worker.Finished += worker.Queue.size();
      worker.Queue.clear();
    }
    worker.Stopping = true;
    worker.Changed.notify_all();
  }
  // Joined with Lock released, because the thread needs it to finish.
  worker.Thread.join();
  worker.Running = false;
}

}  // namespace

bool StartSerialWorker(SerialWorker& worker) {
  EndThread(worker, true);
  worker.Queue.clear();
  worker.Posted = 0;
  worker.Finished = 0;
  worker.Stopping = false;
  worker.Failed.store(false);
  worker.Running = StartHelperThread(worker.Thread, RunJobs, &worker);
  return worker.Running;
}

uint64_t PostSerialJob(SerialWorker& worker, SerialJob job) {
  std::lock_guard<std::mutex> hold(worker.Lock);
  worker.Queue.push_back(std::move(job));
  worker.Changed.notify_all();
  return ++worker.Posted;
}

void WaitForSerialJob(SerialWorker& worker, uint64_t job) {
  std::unique_lock<std::mutex> hold(worker.Lock);
  worker.Changed.wait(hold, [&worker, job] { return worker.Finished >= job; });
}

void WaitForSerialWork(SerialWorker& worker) {
  std::unique_lock<std::mutex> hold(worker.Lock);
  worker.Changed.wait(hold, [&worker] { return worker.Finished >= worker.Posted; });
}

bool StopSerialWorker(SerialWorker& worker) {
  EndThread(worker, false);
  return !SerialWorkFailed(worker);
}

void CancelSerialWorker(SerialWorker& worker) { EndThread(worker, true); }
