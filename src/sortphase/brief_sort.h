// The brief variant of the chronological sort: the paged sort engine orders one 22-byte item per
// selected message (sort_item.h); the brief display shows the two passes.
#pragma once

#include "sort/sort_engine.h"

// Runs the sort; ends the run on an engine failure.
void RunBriefSort();

// The procedures for the sort engine: pass 1 (input), the order of two items and the key that
// gives the same order (the one the run sorts by), and pass 2 (output).
void SelectMessages();
bool MessageBefore(const void* a, const void* b);
SortKey MessageKey(const void* item);
void WriteSortedMessages();
