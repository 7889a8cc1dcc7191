// Entry point of zelvora: records the command line and hands over to the run driver.
#include "platform/dos_env.h"
#include "run/run_driver.h"

int main(int argc, char** argv) {
  DosSetCommandLine(argc, argv);
  RunZelvora();
}
