// zelvora-pack-run [switch ...]: a zelvora run that also packs the text file, for the benchmark.
//
// Packing has no switch (the option menu sets it), so this program runs the run driver's own
// phases and sets PackText between the choice of options and the sort phase. Not built by default;
// bench/run_bench.sh builds it.
#include "platform/dos_env.h"
#include "platform/dos_fs.h"
#include "run/run_driver.h"
#include "run/run_state.h"

int main(int argc, char** argv) {
  DosSetCommandLine(argc, argv);
  DosInitDrives();
  PrepareRun();
  ChooseOptions();
  RunOptions.PackText = true;
  SortAndFinish();
}
