// The operator's subject replacements, read once per run from ZELVORA.TXT in the message base
// directory and applied by the header builder to every new subject.
//
// File format: one pair per line, the from-text, then a blank (or, in a line without blanks, a
// tab), then the to-text; "_" stands for a blank inside either text; lines starting with "%" or
// ";" are comments. A line whose from-text is empty (it starts with a tab) is stored like any
// other, but matches nothing: ReplaceAllIn ignores an empty from-text.
#pragma once

#include <cstdint>

#include "support/short_string.h"

constexpr int ReplacementCapacity = 200;

struct ReplacementPair {
  ShortString<40> From;
  ShortString<40> To;
};

// Invariant: only Pairs[0 .. Count - 1] are in use; the list is only read after loading.
struct ReplacementListRecord {
  ReplacementPair Pairs[ReplacementCapacity];
  uint8_t Count = 0;
};
extern ReplacementListRecord ReplacementList;

// Fills ReplacementList from QuickBbsPath + "\ZELVORA.TXT", in the order of the file, up to 200
// pairs; a file that does not open leaves it empty without a message.
void LoadReplacementList();
