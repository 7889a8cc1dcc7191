// The two variants of the chronological sort: both select the messages of the old base, order them
// by board and time and write the new files with the messages renumbered 1..n.
//
// Order of the new base: by board (unsigned byte), then by minute stamp. Messages of one board and
// minute stand, in the brief variant, in the order of their upper-cased first ten subject
// characters (equal keys in no defined order), in the verbose variant in index-file order.
#pragma once

#include <cstdint>
#include <string_view>

#include "dates/date_time.h"

// Brief display; items sorted by the paged sort engine. Ends the run on an engine failure.
void RunBriefSort();
// Verbose display; messages ordered in memory, per-board table, date-window test.
void RunVerboseSort();

// The brief variant's procedures for the sort engine: pass 1 (input), the order of two 22-byte
// items, and pass 2 (output).
void SelectMessages();
bool MessageBefore(const void* a, const void* b);
void WriteSortedMessages();

// Adds one selected message to the verbose variant's list (15 heap bytes accounted per message).
// The list is put into its final order once, after the last insertion.
void InsertInOrder(MinuteStamp stamp, int32_t headerIndex, uint8_t board, int16_t oldNumber);

// The most messages a new base can number (message numbers are signed 16-bit).
constexpr int32_t MostSortedMessages = 32767;
// The message that ends the run for a result code of the sort engine.
std::string_view SortFailureMessage(int code);
