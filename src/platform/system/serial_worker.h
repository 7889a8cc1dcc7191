// One helper thread that runs the jobs handed to it one at a time, in the order they were posted:
// for file work that must keep its order (the appends of a writing pass) while the program's own
// thread goes on.
//
// Contract: a job may read and write files, never ends the run (no FatalError, no exception) and returns false when it failed, having kept what
// the poster needs to tell the failure. Every job posted after a failed one is dropped unrun, so
// that nothing lands after a failed write; the poster sees the failure at its next look
// (SerialWorkFailed, or the end) and raises it from its own thread. Invariant: Finished counts the
// jobs run or dropped, in posting order, so job number n is over once Finished >= n. A worker runs
// between StartSerialWorker and StopSerialWorker or CancelSerialWorker of the same thread; the
// record is never destroyed while it runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <thread>

#include "platform/system/thread_annotations.h"

using SerialJob = std::function<bool()>;

struct SerialWorker {
  Mutex Lock;
  CondVar Changed;
  std::deque<SerialJob> Queue GUARDED_BY(Lock);  // posted, not begun
  uint64_t Posted GUARDED_BY(Lock) = 0;
  uint64_t Finished GUARDED_BY(Lock) = 0;
  bool Stopping GUARDED_BY(Lock) = false;
  bool Running = false;  // the starting thread's alone, as is Thread
  std::atomic<bool> Failed{false};
  std::thread Thread;
};

// False when the host gives no thread: the caller then does the work itself and posts nothing.
bool StartSerialWorker(SerialWorker& worker);
// Queues the job; its number, for WaitForSerialJob.
uint64_t PostSerialJob(SerialWorker& worker, SerialJob job);
// Waits until job number job has run or been dropped.
void WaitForSerialJob(SerialWorker& worker, uint64_t job);
// Waits until every job posted so far has run or been dropped.
void WaitForSerialWork(SerialWorker& worker);
// True once a job has failed (a cheap look, for every step of the poster).
inline bool SerialWorkFailed(const SerialWorker& worker) { return worker.Failed.load(std::memory_order_acquire); }
// Runs what was posted (or drops it after a failure) and ends the thread; false when a job failed.
bool StopSerialWorker(SerialWorker& worker);
// Drops what has not begun, waits for the job that runs and ends the thread: for a run that ends
// in a fatal error, whose files are deleted anyway.
void CancelSerialWorker(SerialWorker& worker);
