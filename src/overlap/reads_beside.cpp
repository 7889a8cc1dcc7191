// The reads beside a pass, on a serial worker (see reads_beside.h).
#include "overlap/reads_beside.h"

#include <utility>

#include "platform/system/serial_worker.h"

namespace {

// Never destroyed, so that a run that ends while the thread still reads leaves it alone.
SerialWorker* Worker = new SerialWorker;
bool Running = false;

}  // namespace

bool StartReadsBeside() {
  if (Running) CancelReadsBeside();
  Running = StartSerialWorker(*Worker);
  return Running;
}

void PostReadBeside(ReadBeside job) {
  if (!Running) {
    job();
    return;
  }
  PostSerialJob(*Worker, [job = std::move(job)] {
    job();
    return true;
  });
}

void FinishReadsBeside() {
  if (!Running) return;
  static_cast<void>(StopSerialWorker(*Worker));
  Running = false;
}

void CancelReadsBeside() {
  if (!Running) return;
  CancelSerialWorker(*Worker);
  Running = false;
}
