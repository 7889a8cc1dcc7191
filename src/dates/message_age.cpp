// The cut-off of a message age; see message_age.h.
#include "dates/message_age.h"

#include <string>

#include "platform/system/dos_clock.h"
#include "support/text_utils.h"

namespace {

std::string TwoDigits(int value) { return NumberText(value, 2).Str(); }

}  // namespace

PurgeCutOffRecord PurgeCutOffFor(uint16_t days) {
  DosDateTime now = DosNow();
  DayNumber today = DayNumberOf(now.Year, now.Month, now.Day);
  DayNumber cut = static_cast<DayNumber>(today - days + 1);
  uint16_t year = 0;
  uint16_t month = 0;
  uint16_t day = 0;
  DateOfDayNumber(cut, year, month, day);
  std::string mm = TwoDigits(month);
  std::string dd = TwoDigits(day);
  std::string yy = TwoDigits(TwoDigitYear(year));
  // The cut-off in the month-day-year form of a QuickBBS header date.
  std::string headerDate = mm + "-" + dd + "-" + yy;
  PurgeCutOffRecord cutOff;
  // 00:00 of the cut-off day, as MinuteStampOf reads headerDate for the years 1980 to 2079. Taken
  // from the day number itself, so a cut-off before 1980 keeps every message instead of reading
  // as a year after 2000 and dropping them all.
  cutOff.Stamp = static_cast<MinuteStamp>(cut) * 1440;
  const char s = CountrySettings.DateSeparator;
  switch (CountrySettings.DateFormat) {
    case 1: cutOff.DateText = dd + s + mm + s + yy; break;
    case 2: cutOff.DateText = yy + s + mm + s + dd; break;
    default: cutOff.DateText = headerDate; break;
  }
  return cutOff;
}

