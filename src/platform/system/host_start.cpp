// The process's first steps (see host_start.h).
#include "platform/system/host_start.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

int ReserveDescriptor = -1;

}  // namespace

void HostPrepareProcess() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    // The lowest free descriptor is this one; one that cannot be had (no /dev/null) stays closed.
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) close(opened);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  static_cast<void>(sigaction(SIGXFSZ, &ignore, nullptr));
  ReserveDescriptor = open("/dev/null", O_RDONLY | O_CLOEXEC);
}

void HostFreeReserveDescriptor() {
  if (ReserveDescriptor < 0) return;
  close(ReserveDescriptor);
  ReserveDescriptor = -1;
}
