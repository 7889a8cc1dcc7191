// Threads of a pass that share one step's work with the thread that runs it: the step is cut into
// shares, the caller does share 0 and each side reader one of the others, and the step goes on once
// every share is done. The text writer's windows use them for their reads of a scattered old file.
//
// Contract: a share touches only what its caller set aside for that share number, and tells its
// failure in its result, never by ending the run. Started and stopped by one thread, which is also
// the only one that hands out shares.
#pragma once

using ShareJob = bool (*)(void* context, int share);

// Starts up to count side readers (fewer when the host refuses threads); how many run.
int StartSideReaders(int count);
// Runs job(context, 1 .. shares - 1) on the side readers and job(context, 0) here, and waits for
// all; shares is at most one more than the readers running. True when every share returned true.
bool RunShares(ShareJob job, void* context, int shares);
// Ends the side readers, once every share handed out is done.
void StopSideReaders();
