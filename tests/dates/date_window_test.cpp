/*
 * Checks which minute stamps fall outside the date window and how its bounds are set and shown.
 * Each test starts from default records and a clock at 10:00 on 15 March 2026.
 * SetDefaultDateWindow then derives the latest stamp from that clock and the zone, unless the
 * operator has set the window, and OutsideDateWindow judges stamps against the bounds.
 */
#include "dates/date_window.h"

#include <gtest/gtest.h>

#include "core/frontdoor_setup.h"
#include "platform/system/dos_clock.h"

namespace {

struct DateWindowTest : ::testing::Test {
  FakeClock Clock;
  MinuteStamp Now = 0;

  void SetUp() override {
    DateWindow = DateWindowRecord();
    FrontDoorSetup = FrontDoorSetupRecord();
    CountrySettings = CountrySettingsRecord();
    // Seconds and hundredths are not 0 here, yet the tests expect bounds counted from the whole
    // minute in Now.
    Clock.Current = DosDateTime{2026, 3, 15, 0, 10, 0, 42, 50};
    UseClock(&Clock);
    Now = MinuteStampOf("03-15-26", "10:00");
  }
  void TearDown() override {
    // Clock is a member of the fixture, so it must be out of use before the fixture is destroyed.
    UseClock(nullptr);
    DateWindow = DateWindowRecord();
    FrontDoorSetup = FrontDoorSetupRecord();
    CountrySettings = CountrySettingsRecord();
  }
};

}  // namespace

// The earliest stamp itself is outside and the latest is still inside: 44180640, 1 January 1985 at
// 00:00, is refused, the next minute accepted.
TEST_F(DateWindowTest, DefaultAllowsTwoHoursAheadOfTodaysClock) {
  FrontDoorSetup.OwnAddress.Zone = 2;
  SetDefaultDateWindow(FrontDoorSetup.OwnAddress.Zone);
  EXPECT_EQ(DateWindow.LatestStamp, Now + 120);
  EXPECT_FALSE(OutsideDateWindow(Now));
  EXPECT_FALSE(OutsideDateWindow(Now + 119));
  EXPECT_FALSE(OutsideDateWindow(Now + 120));
  EXPECT_TRUE(OutsideDateWindow(Now + 121));
  // The earliest bound belongs to the dubious side.
  EXPECT_EQ(DateWindow.EarliestStamp, 44180640);
  EXPECT_TRUE(OutsideDateWindow(44180640));
  EXPECT_FALSE(OutsideDateWindow(44180641));
  EXPECT_FALSE(OutsideDateWindow(MinuteStampOf("12-31-99", "23:59")));
  EXPECT_TRUE(OutsideDateWindow(MinuteStampOf("12-31-84", "23:59")));
}

// Eight hours are 480 minutes, against the 120 for zone 2.
TEST_F(DateWindowTest, ZoneOneAllowsEightHours) {
  FrontDoorSetup.OwnAddress.Zone = 1;
  SetDefaultDateWindow(FrontDoorSetup.OwnAddress.Zone);
  EXPECT_FALSE(OutsideDateWindow(Now + 480));
  EXPECT_TRUE(OutsideDateWindow(Now + 481));
}

// From 23:59 on 31 December 1999, 120 minutes more reach 01:59 on 1 January 2000.
TEST_F(DateWindowTest, DefaultFollowsTheClockAcrossMidnightAndCenturies) {
  struct Case {
    DosDateTime Clock;
    const char* Date;
    const char* Time;
  };
  const Case cases[] = {
      {DosDateTime{1999, 12, 31, 5, 23, 59, 0, 0}, "12-31-99", "23:59"},
      {DosDateTime{2000, 1, 1, 6, 0, 5, 0, 0}, "01-01-00", "00:05"},
      {DosDateTime{2079, 12, 31, 0, 1, 2, 0, 0}, "12-31-79", "01:02"},
  };
  for (const Case& c : cases) {
    Clock.Current = c.Clock;
    SetDefaultDateWindow(FrontDoorSetup.OwnAddress.Zone);
    EXPECT_EQ(DateWindow.LatestStamp, MinuteStampOf(c.Date, c.Time) + 120) << c.Date;
  }
}

// Zone 1 would move the latest stamp to Now + 480 if the default were applied; with the flag set
// both bounds stay in 1990 and even Now is outside.
TEST_F(DateWindowTest, OperatorWindowIsLeftAsSet) {
  DateWindow.WindowSetByOperator = true;
  DateWindow.EarliestStamp = MinuteStampOf("01-01-90", "00:00");
  DateWindow.LatestStamp = MinuteStampOf("12-31-90", "23:59");
  FrontDoorSetup.OwnAddress.Zone = 1;
  SetDefaultDateWindow(FrontDoorSetup.OwnAddress.Zone);
  EXPECT_EQ(DateWindow.EarliestStamp, MinuteStampOf("01-01-90", "00:00"));
  EXPECT_EQ(DateWindow.LatestStamp, MinuteStampOf("12-31-90", "23:59"));
  EXPECT_TRUE(OutsideDateWindow(MinuteStampOf("01-01-90", "00:00")));
  EXPECT_FALSE(OutsideDateWindow(MinuteStampOf("01-01-90", "00:01")));
  EXPECT_FALSE(OutsideDateWindow(MinuteStampOf("12-31-90", "23:59")));
  EXPECT_TRUE(OutsideDateWindow(MinuteStampOf("01-01-91", "00:00")));
  EXPECT_TRUE(OutsideDateWindow(Now));
}

// The arguments are day, month and two-digit year; the flag picks the last minute of the day
// instead of the first.
TEST_F(DateWindowTest, BoundTextsUseTheCountryTimeSeparator) {
  EXPECT_EQ(WindowDateText(1, 1, 85, false).Str(), "01 Jan 85, 00:00");
  CountrySettings.TimeSeparator = '.';
  EXPECT_EQ(WindowDateText(31, 12, 90, true).Str(), "31 Dec 90, 23.59");
  EXPECT_EQ(WindowDateText(5, 3, 0, true).Str(), "05 Mar 00, 23.59");
}
