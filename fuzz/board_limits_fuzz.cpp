// Fuzz target: the per-board limits ZELVORA.CFG.
//
// Input: ZELVORA.CFG. It is read as the start of a run reads it; a file that is taken must give
// limits inside their ranges, and one that is refused must say which line is wrong.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/board_limits.h"
#include "core/frontdoor_setup.h"
#include "dates/message_age.h"
#include "fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BeginFuzzRun();
  WriteInstallationFile("MSGBASE/ZELVORA.CFG", std::string(reinterpret_cast<const char*>(data), size));
  FrontDoorSetup.QuickBbsPath = "C:\\MSGBASE";
  RunCatchingTheEnd([] {
    std::string error;
    if (!ReadBoardLimits("C:\\MSGBASE\\ZELVORA.CFG", error)) {
      if (error.find(" line ") == std::string::npos && error.find("cannot be read") == std::string::npos) std::abort();
      return;
    }
    SetBoardCutOffs();
    for (int board = 0; board < BoardLimitSlots; ++board) {
      const bool table = board >= 1 && board <= BoardLimitBoards;
      if (BoardLimits.Days[board] > MessageAgeMaxDays || BoardLimits.MostMessages[board] > BoardLimitMostMessages) std::abort();
      if (!table && (BoardLimits.Days[board] != 0 || BoardLimits.MostMessages[board] != 0)) std::abort();
    }
  });
  EndFuzzRun();
  return 0;
}
