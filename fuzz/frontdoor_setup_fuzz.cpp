// Fuzz target: the FrontDoor set-up readers and the start-up checks that use what they read.
//
// Input: FD.SYS, then FOLDER.SYS after FuzzFileSeparator (without one, the installation's healthy
// FOLDER.SYS stays). The start-up of a cron run reads them (paths, address, sysop, sound window,
// then the message base they point to, beside a healthy base in C:\MSGBASE) and the sort phase's
// board map reads FOLDER.SYS. A run may end with a fatal message, never with a crash.
#include <cstddef>
#include <cstdint>

#include "core/frontdoor_setup.h"
#include "frontdoor/frontdoor_files.h"
#include "fuzz_world.h"
#include "run/run_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> pieces = SplitFuzzInput(data, size, 2);
  BeginFuzzRun();
  WriteInstallationFile("FD/FD.SYS", pieces[0]);
  if (pieces.size() > 1) WriteInstallationFile("FD/FOLDER.SYS", pieces[1]);
  RunCatchingTheEnd([] {
    PrepareRun();
    LoadBoardFolderMap();
  });
  EndFuzzRun(StartUpHeapBytes);
  return 0;
}
