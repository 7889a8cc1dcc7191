// Storage of the three run records.
#include "core/run_state.h"

RunStateRecord RunState;
RunOptionsRecord RunOptions;
RunCountersRecord RunCounters;

void ResetRunRecords() {
  RunState = RunStateRecord();
  RunOptions = RunOptionsRecord();
  RunCounters = RunCountersRecord();
}
