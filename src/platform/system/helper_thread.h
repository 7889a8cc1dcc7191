// Starting a helper thread. The host may refuse one (a limit on processes or threads, no memory for
// its stack): every caller then does the work on the program's own thread, so that a refusal costs
// speed, never the run.
#pragma once

#include <system_error>
#include <thread>
#include <utility>

// True while a test has helper threads refused (helper_thread_test_hooks.h).
bool HelperThreadsRefused();

// Starts thread on f(args...); false, with thread left as it was, when the host refuses.
template <class Function, class... Arguments>
bool StartHelperThread(std::thread& thread, Function&& f, Arguments&&... args) {
  if (HelperThreadsRefused()) return false;
  try {
    thread = std::thread(std::forward<Function>(f), std::forward<Arguments>(args)...);
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}
