// The small record the option menu shares with the dialogs it opens (date window and message age
// editors, offender list, option help): the row of the highlight bar that the dialogs anchor their
// boxes to, the four colours of the menu and its dialogs, and the purge cut-off as the menu shows it.
#pragma once

#include <cstdint>

#include "support/short_string.h"

struct MenuContextRecord {
  // The screen row of the highlight bar: 7..14 the option rows, 16 start, 17 exit; never 15.
  // A dialog opened from the menu draws its box from MenuRow + 2.
  uint8_t MenuRow = 7;
  uint8_t DialogColour = 0;
  uint8_t NoteColour = 0;
  uint8_t KeyColour = 0;
  uint8_t HiddenColour = 0;
  // Written by the message age editor, shown on the menu's purge line; empty at start.
  ShortString<8> PurgeDateText;
};

extern MenuContextRecord MenuContext;

// The colours from the palette: on a monochrome screen dialog, note and key colour are all
// AttrStatus and the hidden colour is 00h (invisible until the bar covers it).
void SetMenuColours();
