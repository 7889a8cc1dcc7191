// What both sort variants share: the most messages a new base can number, and the message that
// ends the run for each result code of the sort engine. The variants are in brief_sort.h and
// verbose_sort.h.
#pragma once

#include <cstdint>
#include <string_view>

// The most messages a new base can number (message numbers are signed 16-bit).
constexpr int32_t MostSortedMessages = 32767;
// The message that ends the run for a result code of the sort engine.
std::string_view SortFailureMessage(int code);
