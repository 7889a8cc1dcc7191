// The end phase of a successful run: the report appended to FrontDoor's log, the reply linker,
// and (for a run started without parameters) the summary box with its ten-second countdown.
//
// The box spans columns 15 to 66 from row 6 to SummaryLastRow: three lines always (run time,
// messages sorted, performance), one more for each counter above 0 (messages dropped, space
// saved, warnings, case, subject and name changes), a rule, two blank rows. The rotation has
// already counted the space saved and the warnings into SummaryLastRow; the others are counted
// here. Every value fits between column 38 and the border: a figure too wide for its usual form
// is shortened, never drawn over the border.
#pragma once

#include "support/short_string.h"

// The whole end phase; the run driver ends the program afterwards.
void FinishRun();

// The pieces, for the tests: the box with its lines (it adds the rows it counts to
// SummaryLastRow, so it is drawn once), and the countdown on the status line that a key
// cuts short.
void DrawSummaryBox(const ShortString<25>& runTimeText);
void SummaryCountdown();
