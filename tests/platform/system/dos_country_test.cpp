/*
 * Checks how a DOS country record is derived from strftime-style date and time formats, and when
 * the environment's locale yields none. DosCountryFromFormats is fed format strings directly,
 * while DosGetCountryInfo is reached through the locale variables.
 */
#include "platform/system/dos_country.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Format 0 is month first, 1 day first and 2 year first. A separator is one character, so "%Y. %m.
// %d." gives '.' without the space, and "%Y%m%d", which has none, gets '-'.
TEST(DosCountry, ReadsOrderAndSeparatorsFromLocaleFormats) {
  struct Case {
    const char* DateFormat;
    const char* TimeFormat;
    uint16_t Format;
    char DateSeparator;
    char TimeSeparator;
  };
  const Case cases[] = {
      {"%m/%d/%y", "%H:%M:%S", 0, '/', ':'},
      {"%D", "%r", 0, '/', ':'},
      {"%d.%m.%Y", "%H.%M.%S", 1, '.', '.'},
      {"%-d.%-m.%Y", "%k:%M", 1, '.', ':'},
      {"%e/%m/%Y", "%T", 1, '/', ':'},
      {"%a %d %b %Y", "%T", 1, ' ', ':'},
      {"%Y-%m-%d", "%H:%M:%S", 2, '-', ':'},
      {"%F", "%R", 2, '-', ':'},
      {"%Y. %m. %d.", "%H:%M:%S", 2, '.', ':'},
      // Separators outside plain ASCII keep the defaults.
      {"%Y\xe5\xb9\xb4%m\xe6\x9c\x88%d\xe6\x97\xa5", "%H\xe6\x99\x82%M", 2, '-', ':'},
      {"%Y%m%d", "%H%M", 2, '-', ':'},
  };
  for (const Case& c : cases) {
    DosCountryInfo info;
    ASSERT_TRUE(DosCountryFromFormats(c.DateFormat, c.TimeFormat, info)) << c.DateFormat;
    EXPECT_EQ(info.DateFormat, c.Format) << c.DateFormat;
    EXPECT_EQ(info.DateSeparator, c.DateSeparator) << c.DateFormat;
    EXPECT_EQ(info.TimeSeparator, c.TimeSeparator) << c.TimeFormat;
  }
}

// The last two formats hold day, month and year, but in none of the three orders. The preset 2 and
// '.' show that a refusal leaves the record as it was.
TEST(DosCountry, RefusesFormatsWithoutADosOrder) {
  for (const char* format : {"", "%x", "%d/%m", "%Y/%d/%m", "%m %Y %d"}) {
    DosCountryInfo info;
    info.DateFormat = 2;
    info.DateSeparator = '.';
    EXPECT_FALSE(DosCountryFromFormats(format, "%H:%M", info)) << format;
    EXPECT_EQ(info.DateFormat, 2) << format;
    EXPECT_EQ(info.DateSeparator, '.') << format;
  }
}

// LC_ALL outranks the other two variables, but an empty LC_ALL counts as unset, so they are
// cleared to keep the host's own locale out of the first case.
TEST(DosCountry, PlainOrMissingLocaleSaysNothing) {
  unsetenv("LC_TIME");
  unsetenv("LANG");
  for (const char* name : {"", "C", "POSIX", "C.UTF-8", "xx_NOWHERE.UTF-8"}) {
    setenv("LC_ALL", name, 1);
    DosCountryInfo info;
    EXPECT_FALSE(DosGetCountryInfo(info)) << name;
  }
}
