// The run: one straight pass from the start-up checks through the sort phase, the rotation and the
// end phase to the exit. Owns the order of the phases; each phase lives in its own file.
#pragma once

// The program entry, after the command line has been recorded: PrepareRun, ChooseOptions,
// SortAndFinish. Does not return.
[[noreturn]] void RunZelvora();

// From the start-up screen to the last check of the machine and the installation; a failed check
// ends the run. Afterwards the message base directory is current and nothing has been changed.
void PrepareRun();
// The operator's choices: the switches of the command line; without switches the run ends.
void ChooseOptions();
// The sort phase, the rotation, the end phase (log report, reply linker, summary) and the exit.
[[noreturn]] void SortAndFinish();

// Today is not earlier than the modification date of the program's own file.
bool ClockIsSane();
