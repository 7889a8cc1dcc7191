// The brief variant of the chronological sort: the paged sort engine orders one 22-byte item per
// selected message (sort_item.h); the brief display shows the two passes.
#pragma once

#include "sort/sort_engine.h"

// Runs the sort; ends the run on an engine failure.
void RunBriefSort();

// The procedures for the sort engine: pass 1 (input), the key of an item that orders the run
// (SortItemKey), and pass 2 (output).
void SelectMessages();
SortKey MessageKey(const void* item);
void WriteSortedMessages();
