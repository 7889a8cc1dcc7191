// Calendar arithmetic, minute stamps and the date texts of the program (see date_time.h).
//
// All DayNumber arithmetic is unsigned 16-bit and wraps, so the calendar covers 1 January 1901
// (day 0) to 5 June 2080 (day 65535). A year is a leap year when it is divisible by 4.
#include "dates/date_time.h"

#include <string>

#include "platform/system/dos_clock.h"
#include "platform/system/dos_country.h"
#include "support/text_utils.h"

CountrySettingsRecord CountrySettings;

const uint16_t CumulativeDays[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};
const char DayNames[22] = "SunMonTueWedThuFriSat";
const char MonthNames[37] = "JanFebMarAprMayJunJulAugSepOctNovDec";

namespace {

// Characters from..from+1 (1-based) of text, or what there is of them.
std::string_view Field(std::string_view text, size_t from) {
  if (text.size() < from) return {};
  return text.substr(from - 1, 2);
}

// A field by the text-to-integer rule; an unreadable one gives 0.
int32_t FieldValueOrZero(std::string_view field) {
  int32_t value = 0;
  TextToInteger(field, value);
  return value;
}

std::string_view DayName(int weekday) { return std::string_view(DayNames + 3 * (weekday % 7), 3); }

// The 11th, 12th and 13th, else by the last digit: 1st, 2nd, 3rd, 21st, 22nd, 31st.
std::string_view OrdinalSuffix(uint16_t day) {
  if (day >= 11 && day <= 13) return "th";
  switch (day % 10) {
    case 1: return "st";
    case 2: return "nd";
    case 3: return "rd";
    default: return "th";
  }
}

// The time of a QuickBBS header as shown: a leading blank dropped, the first ":" in the country's
// time separator.
std::string ShownTime(std::string_view timeText) {
  std::string time(timeText.substr(0, 5));
  if (!time.empty() && time[0] == ' ') time.erase(0, 1);
  size_t colon = time.find(':');
  if (colon != std::string::npos) time[colon] = CountrySettings.TimeSeparator;
  return time;
}

}  // namespace

std::string_view MonthName(int month) {
  if (month < 1 || month > 12) return "???";
  return std::string_view(MonthNames + 3 * (month - 1), 3);
}

void LoadCountrySettings() {
  CountrySettings = CountrySettingsRecord();
  DosCountryInfo info;
  if (!DosGetCountryInfo(info)) return;
  CountrySettings.DateFormat = info.DateFormat;
  CountrySettings.DateSeparator = info.DateSeparator;
  CountrySettings.TimeSeparator = info.TimeSeparator;
}

uint16_t CenturyYear(int32_t twoDigitYear) {
  if (twoDigitYear >= 80 && twoDigitYear <= 99) return static_cast<uint16_t>(1900 + twoDigitYear);
  return static_cast<uint16_t>(2000 + twoDigitYear);
}

int TwoDigitYear(uint16_t year) { return year % 100; }

// A month outside 1..13 is taken as the nearest of them (0 as 1, 14 and above as 13), so the
// table is never read outside its rows.
DayNumber DayNumberOf(uint16_t year, uint16_t month, uint16_t day) {
  int leap = (year % 4 == 0) ? 1 : 0;
  uint16_t y = static_cast<uint16_t>(year - 1901);
  uint16_t n = static_cast<uint16_t>(y * 365u + y / 4u);
  uint16_t index = month < 1 ? 0 : (month > 13 ? 12 : static_cast<uint16_t>(month - 1));
  return static_cast<uint16_t>(n + CumulativeDays[leap][index] + day - 1u);
}

void DateOfDayNumber(DayNumber n, uint16_t& year, uint16_t& month, uint16_t& day) {
  uint16_t d = static_cast<uint16_t>(n + 1u);
  uint32_t y = (static_cast<uint32_t>(d) * 4u) / 1461u;
  uint16_t t = static_cast<uint16_t>(d - (y * 365u + y / 4u));
  if (t == 0) t = 366;
  year = static_cast<uint16_t>(y + 1901u - (t == 366 ? 1u : 0u));
  int leap = (year % 4 == 0) ? 1 : 0;
  // t is 1..366, so the count passes entry 0 and stops at the year length (entry 12) at the latest.
  int m = 0;
  while (m < 12 && CumulativeDays[leap][m] < t) ++m;
  month = static_cast<uint16_t>(m);
  day = static_cast<uint16_t>(t - CumulativeDays[leap][month - 1]);
}

int WeekdayOf(uint16_t year, uint16_t month, uint16_t day) {
  int r = DayNumberOf(year, month, day) % 7;
  return r < 5 ? r + 2 : r - 5;
}

namespace {

// The minutes of hour and minute as the stamp adds them: byte fields, so that "-1" is 255.
MinuteStamp StampOf(DayNumber dayNumber, int32_t hour, int32_t minute) {
  // The largest result, 65535 * 1440 + 255 * 60 + 255, still fits a signed 32-bit stamp.
  uint32_t stamp = static_cast<uint32_t>(dayNumber) * 1440u + static_cast<uint8_t>(hour) * 60u +
                   static_cast<uint8_t>(minute);
  return static_cast<MinuteStamp>(stamp);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
int TwoDigits(const char* at) { return (at[0] - '0') * 10 + (at[1] - '0'); }

}  // namespace

MinuteStamp MinuteStampOf(std::string_view dateText, std::string_view timeText) {
  // "mm-dd-yy" and "hh:mm" in digits, as nearly every header has them: read at once, with the
  // values the general reading below would give.
  if (dateText.size() >= 8 && timeText.size() >= 5) {
    const char* d = dateText.data();
    const char* t = timeText.data();
    if (IsDigit(d[0]) && IsDigit(d[1]) && IsDigit(d[3]) && IsDigit(d[4]) && IsDigit(d[6]) && IsDigit(d[7]) &&
        IsDigit(t[0]) && IsDigit(t[1]) && IsDigit(t[3]) && IsDigit(t[4])) {
      DayNumber dayNumber = DayNumberOf(CenturyYear(TwoDigits(d + 6)), static_cast<uint16_t>(TwoDigits(d)),
                                        static_cast<uint16_t>(TwoDigits(d + 3)));
      return StampOf(dayNumber, TwoDigits(t), TwoDigits(t + 3));
    }
  }
  dateText = dateText.substr(0, 8);
  timeText = timeText.substr(0, 5);
  int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
  if (!TextToInteger(Field(dateText, 7), year)) return -1;
  if (!TextToInteger(Field(dateText, 1), month)) return -1;
  if (!TextToInteger(Field(dateText, 4), day)) return -1;
  DayNumber dayNumber =
      DayNumberOf(CenturyYear(year), static_cast<uint16_t>(month), static_cast<uint16_t>(day));
  std::string_view hourField = Field(timeText, 1);
  if (!hourField.empty() && hourField[0] == ' ') hourField.remove_prefix(1);
  if (!TextToInteger(hourField, hour)) return -1;
  if (!TextToInteger(Field(timeText, 4), minute)) return -1;
  return StampOf(dayNumber, hour, minute);
}

ShortString<26> CurrentDateTimeText() {
  DosDateTime now = DosNow();
  std::string text(DayName(now.DayOfWeek));
  text += ", ";
  text += NumberText(now.Day, 2).View();
  text += ' ';
  text += MonthName(now.Month);
  text += ' ';
  text += NumberText(now.Year, 4).View();
  text += ", ";
  text += NumberText(now.Hour, 2).View();
  text += ':';
  text += NumberText(now.Minute, 2).View();
  text += ':';
  text += NumberText(now.Second, 2).View();
  return ShortString<26>(text);
}

// A DateFormat other than 0, 1 or 2 is shown in the month-day-year form of format 0.
ShortString<30> MessageDateText(std::string_view dateText, std::string_view timeText) {
  dateText = dateText.substr(0, 8);
  uint16_t day = static_cast<uint16_t>(FieldValueOrZero(Field(dateText, 4)));
  uint16_t month = static_cast<uint16_t>(FieldValueOrZero(Field(dateText, 1)));
  uint16_t year = CenturyYear(FieldValueOrZero(Field(dateText, 7)));
  std::string dayDigits(NumberText(day, 0).View());
  std::string yearDigits(NumberText(year, 0).View());
  std::string time = ShownTime(timeText);
  std::string text(DayName(WeekdayOf(year, month, day)));
  text += ", ";
  switch (CountrySettings.DateFormat) {
    case 1:
      text += dayDigits + " " + std::string(MonthName(month)) + " " + yearDigits + "; " + time;
      break;
    case 2:
      text += yearDigits + " " + std::string(MonthName(month)) + " " + dayDigits + ", " + time;
      break;
    default:
      text += std::string(MonthName(month)) + " " + dayDigits + std::string(OrdinalSuffix(day)) + " " +
              yearDigits + ", " + time;
      break;
  }
  return ShortString<30>(text);
}
