// The fault that tests inject into helper_thread.h: while refused, every start of a helper thread
// fails as on a host out of threads. Product code never includes this header.
#pragma once

void RefuseHelperThreadsForTest(bool refused);
