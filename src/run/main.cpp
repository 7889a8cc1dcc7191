// Entry point of zelvora: records the command line, answers --help and --version and refuses bad
// switches without touching anything, starts the dry run or the offender listing when asked, and
// hands over to the run driver.
#include <iostream>

#include "platform/files/dos_env.h"
#include "platform/files/dos_fs.h"
#include "platform/system/host_start.h"
#include "platform/system/host_process.h"
#include "run/dry_run.h"
#include "run/offender_listing.h"
#include "run/run_driver.h"
#include "run/switches.h"

int main(int argc, char** argv) {
  HostPrepareProcess();
  DosSetCommandLine(argc, argv);
  // What only prints tells a failed write by its exit code; no child program is started then.
  if (InformationParameterGiven()) {
    IgnoreBrokenPipes();
    HandleInformationParameters();
    return std::cout.good() ? 0 : 1;
  }
  bool dryRun = TakeDryRunSwitch();
  if (dryRun || OffenderListingWanted()) IgnoreBrokenPipes();
  if (OffenderListingWanted()) {
    DosInitDrives();
    RefuseBadDriveMap();
    ListOffendersAsText();
  }
  if (RefuseBadSwitches()) return 1;
  NameSwitchesTurnedOff();
  if (dryRun) BeginDryRun();
  DosInitDrives();
  RunZelvora();
}
