// The two variants of the chronological sort: both select the messages of the old base, order them
// by board and time and write the new files with the messages renumbered 1..n.
//
// Order of the new base: by board (unsigned byte), then by minute stamp. Messages of one board and
// minute stand, in the brief variant, in the order of their upper-cased first ten subject
// characters (equal keys in no defined order), in the verbose variant in index-file order.
#pragma once

#include <cstdint>
#include <string_view>

// The brief variant is in brief_sort.h, the verbose one in verbose_sort.h.

// The most messages a new base can number (message numbers are signed 16-bit).
constexpr int32_t MostSortedMessages = 32767;
// The message that ends the run for a result code of the sort engine.
std::string_view SortFailureMessage(int code);
