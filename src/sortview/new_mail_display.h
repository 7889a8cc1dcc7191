// What the new-mail scan shows: the search line on row 25, the announcement of the first
// unreceived message to the sysop in a board (a box with a tune and a pause that a key ends),
// and the cleared desktop once the scan is over.
#pragma once

#include <string_view>

// "Searching for new mail addressed to " + the sysop's name, centred on row 25.
void ShowNewMailSearch(std::string_view sysopName);
// "New echomail message found in board #" + the board in three digits, in an alert box over
// rows 12 to 14; the tune when sound is allowed; half a second's pause. A key ends the tune and
// the pause at once and is taken; false when it was Esc (no more announcements wanted).
bool AnnounceNewMail(int board);
// Clears rows 10 to 23, where the folder box and the announcements stood.
void EndNewMailSearch();
