// The two-line pass window of the brief display (rows 16 to 22): pass 1 counts the index entries
// read, pass 2 the messages written, each with the accumulated run seconds at its end.
#pragma once

#include <cstdint>

void ShowBriefReadingStart();
void ShowBriefReadingCount(int32_t counted);
// The final count, the seconds so far, the selected total and the "sorting..." line.
void ShowBriefReadingEnd(int32_t counted);

void ShowBriefWritingStart();
void ShowBriefWritingCount(int32_t written);
void ShowBriefWritingEnd(int32_t written);
