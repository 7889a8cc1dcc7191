// The run: one straight pass from the start-up checks through the sort phase and the rotation to
// the exit. Owns the order of the phases; each phase lives in its own file.
#pragma once

// The program entry, after the command line has been recorded. Does not return.
[[noreturn]] void RunZelvora();

// Today is not earlier than the modification date of the program's own file.
bool ClockIsSane();
