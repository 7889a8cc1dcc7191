// The verbose variant of the chronological sort: messages ordered in memory, the per-board table,
// and the date-window test that sends warnings.
#pragma once

#include <cstdint>

#include "dates/date_time.h"

void RunVerboseSort();

// Adds one selected message to the list (15 heap bytes accounted per message). The list is put
// into its final order once, after the last insertion.
void InsertInOrder(MinuteStamp stamp, int32_t headerIndex, uint8_t board, int16_t oldNumber);
