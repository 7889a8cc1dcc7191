// Entry point of zelvora: records the command line, answers --help and --version and refuses bad
// switches without touching anything, and hands over to the run driver.
#include "platform/dos_env.h"
#include "platform/dos_fs.h"
#include "run/run_driver.h"
#include "run/switches.h"

int main(int argc, char** argv) {
  DosSetCommandLine(argc, argv);
  if (HandleInformationParameters()) return 0;
  if (RefuseBadSwitches()) return 1;
  DosInitDrives();
  RunZelvora();
}
