// The fake clock's calendar, the BIOS tick count and the host time conversion.
#include "platform/system/dos_clock.h"

#include <stdlib.h>
#include <time.h>

#include <gtest/gtest.h>

namespace {

// DayOfWeek is worked out from the date, not passed in, so an expected value built here also
// demands the right weekday from the clock under test. WeekdayOfKnownDates anchors that function
// to fixed dates.
DosDateTime At(uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute, uint8_t second,
               uint8_t hundredths) {
  DosDateTime d;
  d.Year = year;
  d.Month = month;
  d.Day = day;
  d.DayOfWeek = WeekdayOfDate(year, month, day);
  d.Hour = hour;
  d.Minute = minute;
  d.Second = second;
  d.Hundredths = hundredths;
  return d;
}

// Compares with EXPECT field by field, so a failure names the field that is off and the remaining
// fields are still checked.
void ExpectSame(const DosDateTime& got, const DosDateTime& want) {
  EXPECT_EQ(got.Year, want.Year);
  EXPECT_EQ(got.Month, want.Month);
  EXPECT_EQ(got.Day, want.Day);
  EXPECT_EQ(got.DayOfWeek, want.DayOfWeek);
  EXPECT_EQ(got.Hour, want.Hour);
  EXPECT_EQ(got.Minute, want.Minute);
  EXPECT_EQ(got.Second, want.Second);
  EXPECT_EQ(got.Hundredths, want.Hundredths);
}

// Weekdays count from Sunday as 0, which makes Tuesday 2 and Friday 5. The 2000-02-29 case needs
// the rule that a century divisible by 400 is a leap year.
TEST(DosClock, WeekdayOfKnownDates) {
  EXPECT_EQ(WeekdayOfDate(1980, 1, 1), 2);  // Tuesday
  EXPECT_EQ(WeekdayOfDate(2000, 1, 1), 6);  // Saturday
  EXPECT_EQ(WeekdayOfDate(2000, 2, 29), 2);
  EXPECT_EQ(WeekdayOfDate(2024, 3, 1), 5);
}

// Each step carries into a larger field: 99 hundredths plus 10 ms, which is one hundredth, runs
// through second, minute, hour, day and month into the year 2000.
TEST(DosClock, FakeClockRollsOverMidnightMonthEndAndYearEnd) {
  const struct {
    DosDateTime From;
    int Milliseconds;
    DosDateTime To;
  } cases[] = {
      {At(1995, 6, 14, 23, 59, 59, 50), 1000, At(1995, 6, 15, 0, 0, 0, 50)},
      {At(2024, 2, 28, 23, 0, 0, 0), 3600 * 1000, At(2024, 2, 29, 0, 0, 0, 0)},   // leap year
      {At(2023, 2, 28, 23, 0, 0, 0), 3600 * 1000, At(2023, 3, 1, 0, 0, 0, 0)},
      {At(1900, 2, 28, 12, 0, 0, 0), 86400 * 1000, At(1900, 3, 1, 12, 0, 0, 0)},  // no leap century
      {At(1999, 12, 31, 23, 59, 59, 99), 10, At(2000, 1, 1, 0, 0, 0, 0)},
      {At(1995, 4, 30, 10, 0, 0, 0), 3 * 86400 * 1000, At(1995, 5, 3, 10, 0, 0, 0)},
  };
  for (const auto& c : cases) {
    FakeClock clock;
    clock.Current = c.From;
    clock.Advance(c.Milliseconds);
    ExpectSame(clock.Current, c.To);
  }
}

// The pauses of 30000 and 500 ms add up to 30.5 s, hence second 30 and hundredth 50; the negative
// pause adds nothing to the time or to SleptMilliseconds.
TEST(DosClock, PausesOnTheFakeClockAdvanceItWithoutSleeping) {
  FakeClock clock;
  clock.Current = At(1995, 1, 1, 12, 0, 0, 0);
  UseClock(&clock);
  DosPause(30000);
  DosPause(-5);
  DosPause(500);
  ExpectSame(DosNow(), At(1995, 1, 1, 12, 0, 30, 50));
  EXPECT_EQ(clock.SleptMilliseconds, 30500);
  UseClock(nullptr);
  EXPECT_EQ(&CurrentClock(), &SystemClock());
}

// A tick comes about 18.2 times a second and a begun tick is not counted: one second is 18.2 ticks
// and gives 18, one minute is 1092.4 and gives 1092.
TEST(DosClock, BiosTicksCountFromMidnightAtAboutEighteenPerSecond) {
  FakeClock clock;
  UseClock(&clock);
  const struct {
    uint8_t Hour, Minute, Second, Hundredths;
    uint32_t Ticks;
  } cases[] = {
      {0, 0, 0, 0, 0},         {0, 0, 1, 0, 18},          {0, 0, 10, 0, 182},
      {0, 1, 0, 0, 1092},      {1, 0, 0, 0, 65543},       {23, 59, 59, 99, 1573039},
  };
  for (const auto& c : cases) {
    clock.Current = At(1995, 1, 1, c.Hour, c.Minute, c.Second, c.Hundredths);
    EXPECT_EQ(BiosTicks(), c.Ticks) << int(c.Hour) << ":" << int(c.Minute) << ":" << int(c.Second);
  }
  // The clock is a local of this test, so it must be taken out of use before it goes out of scope.
  UseClock(nullptr);
}

// The zone is pinned to UTC because the conversion gives local time. 951782400 is midnight of
// 2000-02-29, and 3661 seconds more make 01:01:01.
TEST(DosClock, LocalDateTimeOfHostSeconds) {
  setenv("TZ", "UTC", 1);
  tzset();
  ExpectSame(LocalDateTimeOf(0), At(1970, 1, 1, 0, 0, 0, 0));
  ExpectSame(LocalDateTimeOf(951782400 + 3661), At(2000, 2, 29, 1, 1, 1, 0));
}

}  // namespace
