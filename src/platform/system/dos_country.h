// The country information that DOS hands a program: the order of the date fields and the date and
// time separators. On the host it comes from the LC_TIME formats of the locale in the environment
// (LC_ALL, else LC_TIME, else LANG), read without changing the process's own locale.
#pragma once

#include <cstdint>
#include <string_view>

struct DosCountryInfo {
  uint16_t DateFormat = 0;  // 0 month-day-year, 1 day-month-year, 2 year-month-day
  char DateSeparator = '-';
  char TimeSeparator = ':';
};

// False, with info untouched, when the environment names no locale, the C/POSIX locale, or one
// that is not installed or whose date format has no day, month and year in a DOS order.
bool DosGetCountryInfo(DosCountryInfo& info);

// The reading of a locale's date and time formats (nl_langinfo D_FMT and T_FMT, as "%d.%m.%Y"
// and "%H:%M:%S"). A separator that is missing or not plain ASCII keeps the value info holds.
bool DosCountryFromFormats(std::string_view dateFormat, std::string_view timeFormat, DosCountryInfo& info);
