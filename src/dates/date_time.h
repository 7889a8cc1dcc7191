// Day numbers, minute stamps and the date texts of the message base and the country settings.
//
// A QuickBBS header dates a message with "mm-dd-yy" and "hh:mm". The two-digit year is read with a
// century window: 80-99 are 1980-1999 and 00-79 are 2000-2079, as the readers that share the base
// read it; DayNumber (days since 1 January 1901, unsigned 16-bit) covers all of those years.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/short_string.h"

using DayNumber = uint16_t;
using MinuteStamp = int32_t;  // DayNumber * 1440 + hour * 60 + minute; -1 when unreadable

struct CountrySettingsRecord {
  uint16_t DateFormat = 0;  // 0 month-day-year, 1 day-month-year, 2 year-month-day
  char DateSeparator = '-';
  char TimeSeparator = ':';
};
extern CountrySettingsRecord CountrySettings;

// Fills CountrySettings from the host locale (LC_TIME order; "-" and ":" when it says nothing).
void LoadCountrySettings();

extern const uint16_t CumulativeDays[2][13];
extern const char DayNames[22];    // "SunMonTueWedThuFriSat"
extern const char MonthNames[37];  // "JanFebMarAprMayJunJulAugSepOctNovDec"
// Three-letter name of month 1..12; "???" for any other month.
std::string_view MonthName(int month);

// Full year of a two-digit year field: 80..99 -> 1980..1999, everything else -> 2000 + yy.
uint16_t CenturyYear(int32_t twoDigitYear);
// Last two digits of a four-digit year, as the clock's year is written in a QuickBBS date text.
int TwoDigitYear(uint16_t year);

DayNumber DayNumberOf(uint16_t year, uint16_t month, uint16_t day);
void DateOfDayNumber(DayNumber n, uint16_t& year, uint16_t& month, uint16_t& day);
int WeekdayOf(uint16_t year, uint16_t month, uint16_t day);  // 0 = Sunday
MinuteStamp MinuteStampOf(std::string_view dateText, std::string_view timeText);
ShortString<26> CurrentDateTimeText();  // "Mon, 01 Jan 1990, 09:05:07"
ShortString<30> MessageDateText(std::string_view dateText, std::string_view timeText);
