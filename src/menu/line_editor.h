// The small input routines of the menu and its dialogs: a one-line field editor (dates, times,
// numbers of days), the status-line hints of the keys (every yes/no question has the same one),
// and a notice wait that a key cuts short.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "support/short_string.h"
#include "ui/keys.h"

// How a field opens. Either way the cursor starts after the text.
enum class FieldOpening : uint8_t {
  // A value the program proposes, shown marked (MarkedAttribute): the first typeable character
  // replaces it, a cursor or editing key keeps it for editing, other keys leave it marked.
  Proposal,
  // The operator's own text, back for correcting.
  Typed,
};

// Edits text in the field of width cells from (column, row): insert mode, only characters of
// typeable are typed, a key of ending (letters compared as capitals) ends the editing. The text is
// shown in editAttribute while editing and in doneAttribute afterwards, in a field cleared to its
// full width both times; the block cursor shows only while editing. Returns the ending key, in
// upper case. text never grows beyond width characters.
uint8_t EditLine(std::string& text, int width, int column, int row, const KeySet& typeable, const KeySet& ending,
                 uint8_t editAttribute, uint8_t doneAttribute, FieldOpening opening = FieldOpening::Typed);
// A proposal's look in a field of editAttribute: its colours swapped (reverse on a monochrome
// screen, whose dialogs are drawn in AttrStatus).
uint8_t MarkedAttribute(uint8_t editAttribute);

// A key of a status-line hint: its name and the column it stands at.
struct HintKey {
  int Column;
  std::string_view Name;
};
// Blanks the status line and writes text from column on it, then each key's name over the text
// in keyColour.
void KeysHint(int column, std::string_view text, std::initializer_list<HintKey> keys, uint8_t keyColour);
// The keys of a yes/no question on the status line, the key names in keyColour.
void YesNoHint(uint8_t keyColour);

// A refused value: why, centred on the status line in AttrStatus, with the block cursor where the
// field left it, until a key is typed (it stays typed, for the field) or a few seconds have passed.
// The caller then puts its own status line back.
void ShowRefusalReason(std::string_view reason);

// Returns after seconds (1 to 255) or at once at a key, which is discarded (one typed before the
// wait began too); the keys typed after it stay.
void WaitOrKey(int seconds);
