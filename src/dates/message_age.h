// The message age: keep the messages of the last n days (today included) and drop the older ones.
//
// One rule for every way the age is chosen, so that the cut-off is the same whether the operator
// types the days into the message age editor or gives them on the command line: the cut-off day is
// today - n + 1 on the DOS clock, PurgeBefore is the first minute of that day, and the cut-off is
// shown as its date in the country's order. n = 1 keeps only today's messages.
#pragma once

#include <cstdint>

#include "dates/date_time.h"
#include "support/short_string.h"

constexpr uint16_t MessageAgeMinDays = 1;
constexpr uint16_t MessageAgeMaxDays = 3650;

struct PurgeCutOffRecord {
  MinuteStamp Stamp = 0;     // for PurgeBefore: 00:00 of the cut-off day
  ShortString<8> DateText;   // the cut-off day as shown: "mm-dd-yy", or dd/mm/yy, yy/mm/dd with
                             // the country's separator for date formats 1 and 2
};

// The cut-off for keeping days days (MessageAgeMinDays..MessageAgeMaxDays) on today's clock.
PurgeCutOffRecord PurgeCutOffFor(uint16_t days);

