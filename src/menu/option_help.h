// The help boxes of the option menu: one text per menu row, with the live values it quotes (the
// message limit of the verbose display, the message base path, the sysop's first name, the date
// window of the bad-date test), and the countdown after which a box goes by itself.
#pragma once

#include <string>
#include <vector>

// How a help line is written: in the colour of the line before it, or after a change to the
// dialog or the note colour of the menu.
enum class HelpColour { Same, Dialog, Note };

struct HelpLine {
  HelpColour Colour = HelpColour::Same;
  std::string Text;
};

struct HelpBox {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  std::vector<HelpLine> Lines;  // each ended by a line end but the last
};

// The box and text of the help of a menu row (7 to 17), from the current options and findings.
HelpBox OptionHelpBox(int row);

// Draws the help of the row and waits 30 seconds or for a key (which is discarded); the box stays
// on the screen for the menu's next redraw to remove.
void ShowOptionHelp(int row);
