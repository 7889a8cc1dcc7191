/*
 * Checks the conversions between calendar dates, 16-bit day numbers and minute stamps, and the
 * texts made from them. Expected stamps come from StampOf, which builds on DayNumberOf, so the day
 * number tests with their fixed values carry the stamp tests. The text tests depend on shared
 * state, the clock in use and CountrySettings, and put back what they change there. Two-digit
 * years are read in the window from 1980 to 2079 throughout.
 */
#include "dates/date_time.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/system/dos_clock.h"

namespace {

// 1 January 1985 at 00:00 gives 30681 * 1440 = 44180640. Hour and minute are added without a range
// check, so that tests can also state the stamp of times such as 99:75.
MinuteStamp StampOf(uint16_t year, uint16_t month, uint16_t day, int hour, int minute) {
  return static_cast<MinuteStamp>(DayNumberOf(year, month, day)) * 1440 + hour * 60 + minute;
}

// Restores the defaults when the test's scope ends, so changed settings cannot reach the next test
// even if an assertion leaves the test early.
struct CountryGuard {
  ~CountryGuard() { CountrySettings = CountrySettingsRecord(); }
};

}  // namespace

TEST(DateTimeDayNumber, KnownDaysAndWrapAround) {
  struct Case {
    uint16_t Year, Month, Day;
    DayNumber Expected;
  };
  // Day 0 is 1 January 1901, and the number after 65535 is 0 again. The two values for 1900 are
  // 365 apart, which makes it a year of 366 days.
  const Case cases[] = {
      {1901, 1, 1, 0},      {1985, 1, 1, 30681},  {1990, 1, 1, 32507}, {1970, 1, 1, 25202},
      {1999, 12, 31, 36158}, {2080, 6, 5, 65535}, {2080, 6, 6, 0},
      // Outside the two-digit window the arithmetic itself still wraps as a pure function.
      {1900, 1, 1, 16018},  {1900, 12, 31, 16383},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DayNumberOf(c.Year, c.Month, c.Day), c.Expected) << c.Year << "-" << c.Month << "-" << c.Day;
  }
}

// Month 13 is January of the next year, after a common year (1990) and a leap year (1992) alike.
// Day 0 is the day before the first, and 40 January runs on to 40 - 31 = 9 February.
TEST(DateTimeDayNumber, FieldsAreNotRangeChecked) {
  EXPECT_EQ(DayNumberOf(1990, 13, 1), DayNumberOf(1991, 1, 1));
  EXPECT_EQ(DayNumberOf(1992, 13, 1), DayNumberOf(1993, 1, 1));
  EXPECT_EQ(DayNumberOf(1990, 3, 0), DayNumberOf(1990, 2, 28));
  EXPECT_EQ(DayNumberOf(1990, 1, 40), DayNumberOf(1990, 2, 9));
  // 1900 counts as a leap year: its 29 February exists.
  EXPECT_EQ(DayNumberOf(1900, 3, 1) - DayNumberOf(1900, 2, 28), 2);
}

// Month 0 counts as 1 and anything above 13 counts as 13, so 13 still reaches the next January but
// 14 goes no further.
TEST(DateTimeDayNumber, MonthOutsideTheTableIsTakenAsTheNearestEnd) {
  EXPECT_EQ(DayNumberOf(1990, 0, 1), DayNumberOf(1990, 1, 1));
  EXPECT_EQ(DayNumberOf(1990, 14, 1), DayNumberOf(1990, 13, 1));
  EXPECT_EQ(DayNumberOf(1990, 65535, 1), DayNumberOf(1990, 13, 1));
}

TEST(DateTimeDayNumber, InverseAndWeekdayAgreeWithTheCalendarOnEveryDay) {
  uint16_t year = 0, month = 0, day = 0;
  DateOfDayNumber(30681, year, month, day);
  EXPECT_EQ(year * 10000 + month * 100 + day, 19850101);
  // The years 1901 to 1904 have 3 * 365 + 366 = 1461 days, so number 1460 is the last day of the
  // first leap year.
  DateOfDayNumber(1460, year, month, day);
  EXPECT_EQ(year * 10000 + month * 100 + day, 19041231);
  // Weekdays count from Sunday as 0: this day was a Tuesday.
  EXPECT_EQ(WeekdayOf(1901, 1, 1), 2);
  EXPECT_EQ(WeekdayOf(1990, 1, 1), 1);
  // Between 1901 and 2080 "divisible by 4" is the Gregorian rule, so the platform's Gregorian
  // weekday is an independent check of every day.
  for (uint32_t n = 0; n <= 65534; ++n) {
    DateOfDayNumber(static_cast<DayNumber>(n), year, month, day);
    // ASSERT stops at the first wrong day; EXPECT could report tens of thousands of them.
    ASSERT_EQ(DayNumberOf(year, month, day), n) << year << "-" << month << "-" << day;
    ASSERT_EQ(WeekdayOf(year, month, day),
              WeekdayOfDate(year, static_cast<uint8_t>(month), static_cast<uint8_t>(day)))
        << year << "-" << month << "-" << day;
  }
}

// The two-digit years 0 to 79 belong to 2000 and 80 to 99 to 1900, so the jump lies between 79 and
// 80.
TEST(DateTimeCentury, TwoDigitYearsReadInAWindowFrom1980To2079) {
  struct Case {
    int32_t TwoDigits;
    uint16_t Year;
  };
  const Case cases[] = {{0, 2000}, {26, 2026}, {79, 2079}, {80, 1980}, {85, 1985}, {99, 1999}};
  for (const Case& c : cases) EXPECT_EQ(CenturyYear(c.TwoDigits), c.Year) << c.TwoDigits;
  EXPECT_EQ(TwoDigitYear(2026), 26);
  EXPECT_EQ(TwoDigitYear(2000), 0);
  EXPECT_EQ(TwoDigitYear(1999), 99);
}

// A blank may stand for a leading zero, the separator may be another character, and what follows
// the two digits of the year or the minute is ignored.
TEST(DateTimeMinuteStamp, ReadsHeaderTexts) {
  EXPECT_EQ(MinuteStampOf("01-01-85", "00:00"), 44180640);
  EXPECT_EQ(MinuteStampOf("01-01-90", "00:00") - MinuteStampOf("12-31-89", "23:59"), 1);
  EXPECT_EQ(MinuteStampOf(" 1-01-90", " 9:05"), StampOf(1990, 1, 1, 9, 5));
  EXPECT_EQ(MinuteStampOf("01/02/90", "12.30"), MinuteStampOf("01-02-90", "12:30"));
  EXPECT_EQ(MinuteStampOf("01-01-90xyz", "12:00:59"), StampOf(1990, 1, 1, 12, 0));
  // Readable but impossible values give an ordinary stamp; a byte-sized "-1" hour is 255.
  EXPECT_EQ(MinuteStampOf("13-01-90", "99:75"), StampOf(1991, 1, 1, 99, 75));
  EXPECT_EQ(MinuteStampOf("01-01-90", "-1:00"), StampOf(1990, 1, 1, 255, 0));
}

// One unreadable field spoils the whole stamp. A blank is accepted before a digit but not after
// it, and a field of blanks alone is not read as 0.
TEST(DateTimeMinuteStamp, UnreadableFieldsGiveMinusOne) {
  const char* cases[][2] = {
      {"1x-01-90", "12:00"}, {"01-01-90", "12:5 "}, {"", ""},          {"01-01-90", ""},
      {"01-01-", "12:00"},   {"01-  -90", "12:00"}, {"01-01-9 ", "12:00"}, {"01-01-90", "  :00"},
  };
  for (const auto& c : cases) EXPECT_EQ(MinuteStampOf(c[0], c[1]), -1) << c[0] << " " << c[1];
}

// Comparing the two digits alone would put 00 before 99; the stamps must follow the full year,
// with 79 as 2079 and 80 as 1980.
TEST(DateTimeMinuteStamp, YearsAfter1999SortAfterTheNineties) {
  EXPECT_EQ(MinuteStampOf("01-01-00", "00:00"), StampOf(2000, 1, 1, 0, 0));
  MinuteStamp lastOf1999 = MinuteStampOf("12-31-99", "23:59");
  MinuteStamp firstOf2000 = MinuteStampOf("01-01-00", "00:00");
  MinuteStamp of2026 = MinuteStampOf("03-15-26", "10:00");
  EXPECT_EQ(firstOf2000 - lastOf1999, 1);
  EXPECT_LT(firstOf2000, of2026);
  EXPECT_EQ(MinuteStampOf("12-31-79", "23:59"), StampOf(2079, 12, 31, 23, 59));
  EXPECT_LT(MinuteStampOf("01-01-80", "00:00"), lastOf1999);
}

TEST(DateTimeTexts, CurrentDateTimeHasItsFixedLayout) {
  FakeClock clock;
  // The fourth value is the weekday, the last the hundredths, which the text leaves out. One-digit
  // values show the padding with zeros.
  clock.Current = DosDateTime{1990, 1, 1, 1, 9, 5, 7, 0};
  UseClock(&clock);
  EXPECT_EQ(CurrentDateTimeText().Str(), "Mon, 01 Jan 1990, 09:05:07");
  clock.Current = DosDateTime{2026, 12, 24, 4, 23, 59, 58, 99};
  EXPECT_EQ(CurrentDateTimeText().Str(), "Thu, 24 Dec 2026, 23:59:58");
  UseClock(nullptr);
}

// The time is given with a colon and comes out with the country's separator. Format 7, which is
// none of 0, 1 and 2, gives the same text as format 0.
TEST(DateTimeTexts, MessageDateInEachCountryFormat) {
  CountryGuard guard;
  CountrySettings.TimeSeparator = '.';
  struct Case {
    uint16_t Format;
    const char* Expected;
  };
  const Case cases[] = {
      {0, "Thu, Jan 11th 1990, 09.30"},
      {1, "Thu, 11 Jan 1990; 09.30"},
      {2, "Thu, 1990 Jan 11, 09.30"},
      {7, "Thu, Jan 11th 1990, 09.30"},
  };
  for (const Case& c : cases) {
    CountrySettings.DateFormat = c.Format;
    EXPECT_EQ(MessageDateText("01-11-90", "09:30").Str(), c.Expected) << c.Format;
  }
}

TEST(DateTimeTexts, MessageDateDetails) {
  CountryGuard guard;
  struct Case {
    const char* Date;
    const char* Time;
    const char* Expected;
  };
  // The days 11 to 13 take "th" although they end in 1, 2 and 3. A leading blank of the time is
  // dropped, and a time without a colon passes unchanged. For the unreadable fields the weekday
  // still comes from the day number: day 0 of January 2026 is Wednesday 31 December 2025, and
  // month 0 counts as January, whose 15th is a Thursday.
  const Case cases[] = {
      {"01-01-90", "12:00", "Mon, Jan 1st 1990, 12:00"},
      {"01-02-90", " 9:05", "Tue, Jan 2nd 1990, 9:05"},
      {"01-03-90", "12:00", "Wed, Jan 3rd 1990, 12:00"},
      {"01-04-90", "12:00", "Thu, Jan 4th 1990, 12:00"},
      {"01-11-90", "12:00", "Thu, Jan 11th 1990, 12:00"},
      {"01-12-90", "12:00", "Fri, Jan 12th 1990, 12:00"},
      {"01-13-90", "12:00", "Sat, Jan 13th 1990, 12:00"},
      {"01-21-90", "12:00", "Sun, Jan 21st 1990, 12:00"},
      {"01-22-90", "12:00", "Mon, Jan 22nd 1990, 12:00"},
      {"01-23-90", "12:00", "Tue, Jan 23rd 1990, 12:00"},
      {"01-31-90", "1200", "Wed, Jan 31st 1990, 1200"},
      {"01-01-00", "00:00", "Sat, Jan 1st 2000, 00:00"},
      {"03-15-26", "10:00", "Sun, Mar 15th 2026, 10:00"},
      // Unreadable fields count as 0; month 0 has no name.
      {"01-xx-26", "10:00", "Wed, Jan 0th 2026, 10:00"},
      {"xx-15-26", "10:00", "Thu, ??? 15th 2026, 10:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(MessageDateText(c.Date, c.Time).Str(), c.Expected) << c.Date;
}

TEST(DateTimeCountry, PlainLocaleGivesTheDefaults) {
  CountryGuard guard;
  // Values other than the defaults go in first, so the checks below show that LoadCountrySettings
  // wrote them.
  CountrySettings.DateFormat = 2;
  CountrySettings.DateSeparator = '.';
  // LC_ALL outranks the other locale variables, so the result does not depend on the machine's own
  // locale.
  setenv("LC_ALL", "C", 1);
  LoadCountrySettings();
  EXPECT_EQ(CountrySettings.DateFormat, 0);
  EXPECT_EQ(CountrySettings.DateSeparator, '-');
  EXPECT_EQ(CountrySettings.TimeSeparator, ':');
}
