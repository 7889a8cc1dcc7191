// The text writer's thread on a serial worker (see window_writer.h).
#include "overlap/window_writer.h"

#include <utility>

#include "platform/system/serial_worker.h"

namespace {

// Never destroyed, so that a run that ends while the thread still writes leaves it alone.
SerialWorker* Worker = new SerialWorker;
bool Running = false;

}  // namespace

bool StartWindowWriter() {
  Running = StartSerialWorker(*Worker);
  return Running;
}

bool WindowWriterRunning() { return Running; }

bool WriteWindowBehind(WindowWrite write) {
  if (!Running) return write();
  PostSerialJob(*Worker, std::move(write));
  return true;
}

bool WindowWritesFailed() { return SerialWorkFailed(*Worker); }

bool WaitForWindowWrites() {
  if (Running) static_cast<void>(StopSerialWorker(*Worker));
  Running = false;
  return !SerialWorkFailed(*Worker);
}

void DropWindowWrites() {
  if (Running) CancelSerialWorker(*Worker);
  Running = false;
}
