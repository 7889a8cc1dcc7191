// Entry point of zelvora: records the command line, answers --help and --version and refuses bad
// switches without touching anything, starts the dry run or the offender listing when asked, and
// hands over to the run driver.
#include "platform/dos_env.h"
#include "platform/dos_fs.h"
#include "platform/host_start.h"
#include "run/dry_run.h"
#include "run/offender_listing.h"
#include "run/run_driver.h"
#include "run/switches.h"

int main(int argc, char** argv) {
  HostPrepareProcess();
  DosSetCommandLine(argc, argv);
  if (HandleInformationParameters()) return 0;
  bool dryRun = TakeDryRunSwitch();
  if (OffenderListingWanted()) {
    DosInitDrives();
    RefuseBadDriveMap();
    ListOffendersAsText();
  }
  if (RefuseBadSwitches()) return 1;
  if (dryRun) BeginDryRun();
  DosInitDrives();
  RunZelvora();
}
