// The date window: its default, the test and the shown form of its bounds (see date_window.h).
#include "dates/date_window.h"

#include <string>

#include "platform/system/dos_clock.h"
#include "support/text_utils.h"

DateWindowRecord DateWindow;

namespace {

constexpr MinuteStamp AllowanceAhead = 120;        // minutes a message may be ahead of the clock
constexpr MinuteStamp ZoneOneExtraAllowance = 360;  // on top of that in zone 1

}  // namespace

void SetDefaultDateWindow(uint16_t ownZone) {
  if (DateWindow.WindowSetByOperator) return;
  // Today as a header would date it, so that the bound is read by the same rule as the messages.
  DosDateTime now = DosNow();
  std::string today = NumberText(now.Month, 2).Str() + "-" + NumberText(now.Day, 2).View() + "-" +
                      NumberText(TwoDigitYear(now.Year), 2).View();
  std::string time = NumberText(now.Hour, 2).Str() + ":" + NumberText(now.Minute, 2).View();
  DateWindow.LatestStamp = MinuteStampOf(today, time) + AllowanceAhead;
  DateWindow.EarliestStamp = MinuteStampOf("01-01-85", "00:00");
  if (ownZone == 1) DateWindow.LatestStamp += ZoneOneExtraAllowance;
}

bool OutsideDateWindow(MinuteStamp stamp) {
  return stamp <= DateWindow.EarliestStamp || stamp > DateWindow.LatestStamp;
}

ShortString<16> WindowDateText(uint8_t day, uint8_t month, uint8_t twoDigitYear, bool lastDate) {
  std::string text = NumberText(day, 2).Str() + " " + std::string(MonthName(month)) + " " +
                     NumberText(twoDigitYear, 2).View() + (lastDate ? ", 23:59" : ", 00:00");
  ShortString<16> shown(text);
  shown.SetAt(14, static_cast<uint8_t>(CountrySettings.TimeSeparator));
  return shown;
}
