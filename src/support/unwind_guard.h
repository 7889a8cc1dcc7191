// Giving back what a phase holds when an exception leaves it.
//
// The program's fatal errors end the process, which closes every file; nothing unwinds. When runs
// end in the caller's process instead (core/fatal.h), a fatal error unwinds through the phases, and each
// phase that holds files or memory gives them back here, so that the next run finds none of them.
#pragma once

#include <exception>

template <typename Release>
struct ReleaseOnUnwind {
  Release Action;
  int PendingAtStart = std::uncaught_exceptions();
  ~ReleaseOnUnwind() {
    if (std::uncaught_exceptions() > PendingAtStart) Action();
  }
};
template <typename Release>
ReleaseOnUnwind(Release) -> ReleaseOnUnwind<Release>;
