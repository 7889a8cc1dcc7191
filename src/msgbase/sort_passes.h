// The two variants of the chronological sort: both select the messages of the old base, order them
// by board and time and write the new files with the messages renumbered 1..n.
#pragma once

// Brief display; items sorted by the paged sort engine. Ends the run on an engine failure.
void RunBriefSort();
// Verbose display; messages ordered in memory, per-board table, date-window test.
void RunVerboseSort();
