// The option menu of a run started without switches: eight option lines with their marks, a
// highlight bar, the toggle rules that keep the options within what the machine allows, the
// warning questions, and the two ways out (start the run, or end the program untouched).
#pragma once

#include <string>

// Returns when the operator starts the run, with RunOptions as chosen; ends the program through
// NormalExit when the operator leaves.
void OptionMenu();

// The text of an option line (rows 7 to 14) for the current options, cut to 60 characters.
std::string OptionLineText(int row);
// Whether the mark of an option row shows: the option is selected in the sense of its help.
bool OptionMarked(int row);
// Redraws the line of the row and all marks into the menu's background picture.
void DrawOptionLine(int row);
// The disk-space refusal of packing and purging; switches both off.
void NoRoomNotice();
