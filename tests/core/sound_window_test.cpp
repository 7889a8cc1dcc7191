// The sound window, both ends included, against the (fake) clock.
#include "core/sound_window.h"

#include <gtest/gtest.h>

#include "core/frontdoor_setup.h"
#include "platform/system/dos_clock.h"

namespace {

// Bounds are minutes of the day: 450 is 7:30 and 1320 is 22:00. Equal bounds of 0 allow 3:00, so
// they do not mean a window of one minute. A start after the end does not wrap past midnight: 1320
// to 450 refuses both 23:00 and 3:00.
TEST(SoundWindowTest, MinutesWithinTheWindowBothEndsIncluded) {
  struct Case {
    uint16_t Start;
    uint16_t End;
    uint8_t Hour;
    uint8_t Minute;
    bool Allowed;
  };
  FakeClock clock;
  UseClock(&clock);
  for (Case c : {Case{450, 1320, 7, 30, true}, Case{450, 1320, 7, 29, false}, Case{450, 1320, 22, 0, true},
                 Case{450, 1320, 22, 1, false}, Case{0, 0, 3, 0, true}, Case{1320, 450, 23, 0, false},
                 Case{1320, 450, 3, 0, false}, Case{0, 600, 0, 0, true}}) {
    FrontDoorSetup.SoundStart = c.Start;
    FrontDoorSetup.SoundEnd = c.End;
    clock.Current.Hour = c.Hour;
    clock.Current.Minute = c.Minute;
    clock.Current.Second = 59;  // seconds do not count
    EXPECT_EQ(SoundAllowed(), c.Allowed) << c.Start << ".." << c.End << " at " << int(c.Hour) << ":" << int(c.Minute);
  }
  // The clock is a local of this test and must not stay in use after it.
  UseClock(nullptr);
  FrontDoorSetup = FrontDoorSetupRecord();
}

}  // namespace
