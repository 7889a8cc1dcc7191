// The record that carries one selected message from the reading pass to the writing pass in the
// brief variant: the 22-byte SortItem that it hands to the paged sort engine.
//
// This file and sort_item.cpp are the one place that knows the SortItem byte layout.
#pragma once

#include <cstdint>
#include <string_view>

#include "dates/date_time.h"
#include "sort/sort_engine.h"
#include "support/short_string.h"

constexpr int SortItemSize = 22;
// Heap bytes the verbose variant takes from the arena (platform/system/dos_memory.h) per listed message:
// a fixed charge that sizes the arena's budget, not the size of its list entries, which are
// ordinary allocations (a header index and number, and a 64-bit order key).
constexpr int MessageNodeBytes = 15;

struct SortItem {
  MinuteStamp Stamp = 0;       // 0: MinuteStampOf the old header's date and time
  int32_t HeaderIndex = 0;     // 4: record number of the index entry, also of the header
  uint8_t BoardNumber = 0;     // 8: board of the old header
  int16_t OldNumber = 0;       // 9: Number of the old header
  ShortString<10> SubjectKey;  // 11: first 10 subject characters upper-cased, padding zero
};

void EncodeSortItem(const SortItem& item, uint8_t* bytes);
// The same bytes as EncodeSortItem of the item with these fields and SubjectKeyOf of a subject
// whose text (ShortString::View) is subject, built in place: the reading pass makes one for every
// message.
void EncodeSortItemOf(MinuteStamp stamp, int32_t headerIndex, uint8_t board, int16_t oldNumber,
                      std::string_view subject, uint8_t* bytes);
void DecodeSortItem(const uint8_t* bytes, SortItem& item);

// The tie-breaking key of the brief variant: UpperText of the first 10 subject characters, with
// every padding byte zero so that equal keys are equal items.
ShortString<10> SubjectKeyOf(const ShortString<72>& subject);

// The order of the brief variant packed into a key of an encoded item: board (unsigned), then
// stamp (signed), then subject key (bytes unsigned, a proper prefix lower). Equal keys are exactly
// the items that order as equal.
SortKey SortItemKey(const uint8_t* bytes);
