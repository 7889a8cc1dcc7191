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

// Edits text in the field of width cells from (column, row): insert mode, only characters of
// typeable are typed, a key of ending (letters compared as capitals) ends the editing. The text is
// shown in editAttribute while editing and in doneAttribute afterwards, in a field cleared to its
// full width both times; the block cursor shows only while editing. Returns the ending key, in
// upper case. text never grows beyond width characters.
uint8_t EditLine(std::string& text, int width, int column, int row, const KeySet& typeable, const KeySet& ending,
                 uint8_t editAttribute, uint8_t doneAttribute);

template <int N>
uint8_t EditLine(ShortString<N>& text, int width, int column, int row, const KeySet& typeable,
                 const KeySet& ending, uint8_t editAttribute, uint8_t doneAttribute) {
  std::string edited = text.Str();
  if (static_cast<int>(edited.size()) > width) edited.resize(width);
  uint8_t key = EditLine(edited, width < N ? width : N, column, row, typeable, ending, editAttribute, doneAttribute);
  text = edited;
  return key;
}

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

// Returns after seconds (1 to 255) or at the first key, which is discarded.
void WaitOrKey(int seconds);
