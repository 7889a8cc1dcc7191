// Test hook of the helper threads (work_pool.h).
#pragma once

// From now on PostWork uses this many helpers (0: every job runs at once on the caller; at most
// MostHelperThreads); a negative count gives the host's choice back. Call it only while no work is
// outstanding.
void SetHelperThreadsForTest(int helpers);
