// The sound window check against the DOS clock.
#include "core/sound_window.h"

#include <cstdint>

#include "core/frontdoor_setup.h"
#include "platform/system/dos_clock.h"

// Compares the clock's whole minutes with the window, so an end of 1320 still allows sound at
// 22:00:59; 0 and 0 skips the clock.
bool SoundAllowed() {
  uint16_t start = FrontDoorSetup.SoundStart;
  uint16_t end = FrontDoorSetup.SoundEnd;
  if (start == 0 && end == 0) return true;
  DosDateTime now = DosNow();
  uint16_t minutes = static_cast<uint16_t>(now.Hour * 60 + now.Minute);
  return start <= minutes && minutes <= end;
}
