// Fuzz target: the dry run against the real run, on a hostile message base.
//
// Input: the same as fuzz-sort-phase (sort_phase_fuzz.cpp). For each sort variant, the sort phase
// and rotation run first inside a dry run and then for real on the same files. The dry run must
// leave every file of the installation as it was, and end as the real run ends: with the same
// fatal message, or with the same counts (messages selected, written and dropped by reason,
// warnings, subject, case and name changes, export list entries dropped). A difference, a crash, a
// hang, or a file or heap byte kept is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/run_state.h"
#include "fixtures/dir_snapshot.h"
#include "fuzz_world.h"
#include "msgbase/export_lists.h"
#include "platform/files/dos_dry_run.h"
#include "platform/files/dos_dry_run_test_hooks.h"

namespace {

// How a run ended, in the figures that a dry run reports.
std::vector<int64_t> CountsOf(const std::string& fatalMessage) {
  if (!fatalMessage.empty()) return {};
  const RunCountersRecord& c = RunCounters;
  return {c.SelectedCount,  c.MessagesWritten, c.DroppedUnnumbered, c.DroppedUnreadable, c.DroppedDeleted,
          c.DroppedUndated, c.DroppedByAge,    c.WarningsSent,      c.SubjectChanges,    c.CaseChanges,
          c.NameChanges,    ExportEntriesDropped()};
}

[[noreturn]] void Differs(const char* what, const std::string& dryEnd, const std::string& realEnd) {
  std::fprintf(stderr, "dry run: %s\n  dry run ended with \"%s\"\n  real run ended with \"%s\"\n", what, dryEnd.c_str(),
               realEnd.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::vector<std::string> pieces = SplitFuzzInput(data + 1, size - 1, 6);
  const std::string root = FuzzInstallation().Sandbox.Root.Path;
  for (bool brief : {true, false}) {
    BeginFuzzRun();
    WriteFuzzedBase(pieces, data[0]);
    DirSnapshot before = TakeTreeSnapshot(root);
    DosBeginDryRun();
    std::string dryEnd = RunCatchingTheEnd([&] { SortAndRotate(FuzzedSortOptions(data[0], brief)); });
    std::vector<int64_t> dryCounts = CountsOf(dryEnd);
    EndDryRunForTest();
    EndFuzzRun();
    if (TakeTreeSnapshot(root) != before) Differs("a file of the installation changed", dryEnd, "");

    BeginFuzzRun();
    WriteFuzzedBase(pieces, data[0]);
    std::string realEnd = RunCatchingTheEnd([&] { SortAndRotate(FuzzedSortOptions(data[0], brief)); });
    if (realEnd != dryEnd) Differs("the runs ended differently", dryEnd, realEnd);
    if (CountsOf(realEnd) != dryCounts) Differs("the counts differ", dryEnd, realEnd);
    EndFuzzRun();
  }
  return 0;
}
