// A thread of its own for reads that a pass has done beside it, in the order handed over: the
// reply links' sweep of the texts' first lines while the sort and the writing pass go on (sortphase/
// reply_links.h). A job reads files and fills the memory its poster gave it, ends nothing and
// cannot fail (a read that fails only leaves less to find). Without a thread the job runs at once.
#pragma once

#include <functional>

using ReadBeside = std::function<void()>;

// False when the host gives no thread: jobs then run at once on the poster's thread.
bool StartReadsBeside();
void PostReadBeside(ReadBeside job);
// Waits for every job handed over and ends the thread; after it the jobs' memory is the poster's.
void FinishReadsBeside();
// Drops what has not begun, waits for the job that runs and ends the thread: for a fatal error
// that unwinds through the pass.
void CancelReadsBeside();
