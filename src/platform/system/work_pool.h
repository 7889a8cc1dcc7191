// A few helper threads for pure computation that can run beside the main thread: the header
// normalisation of the writing pass hands them its headers a chunk at a time while the main thread
// writes on.
//
// Contract: a job touches only the memory its caller gave it for that job, does no file I/O, shows
// nothing and never fails (no FatalError, no exception). Jobs run in no defined order, on any
// helper; the caller may look at their results after WaitForWork, or once a job says itself
// that its results are there (an atomic store that the caller loads); either way it waits for
// every job before it gives back memory that a job may touch. With no helpers (one processor, or
// SetHelperThreadsForTest(0)) PostWork runs the job at once on the calling thread, so a program
// that uses the pool is also correct on a one-core machine.
//
// The helpers are started on the first PostWork (or StartHelperThreads) and live until the process ends; a forked child,
// which has none of them, starts over without any.
#pragma once

#include <cstdint>

using WorkJob = void (*)(void* context, int32_t first, int32_t last);

// The number of helper threads that PostWork hands jobs to: one fewer than the processors this
// process may run on, at most MostHelperThreads.
constexpr int MostHelperThreads = 3;
int HelperThreadCount();

// Starts the helpers now rather than on the first PostWork, so that they are up and waiting when
// the work comes.
void StartHelperThreads();
// Runs job(context, first, last) on a helper, or at once when there are none.
void PostWork(WorkJob job, void* context, int32_t first, int32_t last);
// Waits until every job posted so far has finished.
void WaitForWork();
