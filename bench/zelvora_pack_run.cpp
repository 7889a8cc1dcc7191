// zelvora-pack-run [switch ...]: a zelvora run that also packs the text file, for the benchmark.
//
// Packing has no switch (the option menu sets it), so this program does the start-up of a
// switch-driven run itself, with the program's own operations and in the run driver's order, as
// far as the sort phase and the rotation need it: FD.SYS from the current directory, the probe of
// the base, the memory rule, the base directory made current, the switches. Then it sets PackText
// and runs the sort phase and the rotation. Run by bench/run_bench.sh.
#include "msgbase/file_set.h"
#include "platform/dos_env.h"
#include "platform/dos_fs.h"
#include "platform/dos_memory.h"
#include "run/fatal.h"
#include "run/frontdoor.h"
#include "run/run_state.h"
#include "run/startup_screen.h"
#include "run/switches.h"
#include "support/file_utils.h"

namespace {

void StartLikeASwitchRun() {
  RunState.StartDrive = CurrentDrive();
  RunState.StartDirectory = DosCurrentDirectory(CurrentDrive());
  if (!FileExists("FD.SYS")) FatalError("zelvora-pack-run: start it in the directory that holds FD.SYS");
  FrontDoorSetup.SystemPath = StripTrailingBackslash(RunState.StartDirectory.View());
  ReadFrontDoorSetup();
  const ShortString<67>& base = FrontDoorSetup.QuickBbsPath;
  if (!ProbeMessageBase(base.View())) FatalError("Unable to open the QuickBBS files in " + base.Str());
  RunCounters.MessageBaseSize = MessageBaseTotal(base.View());
  RunCounters.MemoryCapacity = (HeapFreeBytes() - 4096) / 15;
  RunState.EnoughMemory = RunCounters.MemoryCapacity > RunCounters.MessageCount;
  if (!RunState.EnoughMemory) RunOptions.BriefDisplay = true;
  SelectDrive(FrontDoorSetup.QuickBbsDrive);
  DosChangeDirectory(base.View());
  RunState.HasLastRead = FileExists(base.Str() + "\\" + "LASTREAD.BBS");
  RunState.SwitchCount = static_cast<uint8_t>(DosCommandLine().size());
  ParseSwitches();
}

}  // namespace

int main(int argc, char** argv) {
  DosSetCommandLine(argc, argv);
  DosInitDrives();
  StartUpScreen();
  StartLikeASwitchRun();
  RunOptions.PackText = true;
  SortMessageBase();
  RotateFileSet();
  NormalExit();
}
