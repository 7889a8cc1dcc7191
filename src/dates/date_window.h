// The window of plausible posting times: a message stamped at or before EarliestStamp, or after
// LatestStamp, carries a date that its system's clock cannot have given honestly.
//
// One global record. The sort phase sets the default window once per run, just before pass 1; the
// date-window editor may have set it from the operator's dates instead (WindowSetByOperator), and
// then it is left alone. The window does not change while the passes run.
#pragma once

#include <cstdint>

#include "dates/date_time.h"
#include "support/short_string.h"

struct DateWindowRecord {
  MinuteStamp EarliestStamp = 0;
  MinuteStamp LatestStamp = 0;
  bool WindowSetByOperator = false;
  ShortString<16> FirstDateText;  // "01 Jan 85, 00:00" as the operator set it; empty when not set
  ShortString<16> LastDateText;   // "31 Dec 90, 23:59" as the operator set it; empty when not set
};
extern DateWindowRecord DateWindow;

// Unless the operator set the window: after 1 January 1985, 00:00, up to two hours after now
// (eight hours when the own address, given by its zone, is in zone 1).
void SetDefaultDateWindow(uint16_t ownZone);
bool OutsideDateWindow(MinuteStamp stamp);

// The shown form of a window bound: day, month name, two-digit year and "00:00" (first date) or
// "23:59" (last date), the ":" in the country's time separator: "01 Jan 85, 00:00".
ShortString<16> WindowDateText(uint8_t day, uint8_t month, uint8_t twoDigitYear, bool lastDate);
