// The run: one straight pass from the start-up checks through the sort phase, the rotation and the
// end phase to the exit. Owns the order of the phases; each phase lives in its own file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The program entry, after the command line has been recorded: RefuseBadDriveMap, RefuseMenuWithoutTerminal,
// PrepareRun, ChooseOptions, SortAndFinish. Does not return.
[[noreturn]] void RunZelvora();

// From the start-up screen to the last check of the machine and the installation; a failed check
// ends the run. Afterwards the message base directory is current and nothing has been changed.
void PrepareRun();
// The start directory and the FrontDoor setup: FD.SYS located (the start directory, else FD),
// refused in two spellings, and read; a failure ends the run.
void ReadInstallation();
// No switches (or more than five parameters) ask for the option menu.
bool MenuWanted();
// When the menu is wanted but no terminal can show it (cron, a pipe), ends the process at once
// with exit code 1 and one line on standard error that names the switches; otherwise returns.
void RefuseMenuWithoutTerminal();
// When ZELVORA_DRIVES holds an entry that is no drive mapping, or maps a drive to no directory,
// ends the process at once with exit code 1 and the entry named on standard error.
void RefuseBadDriveMap();
// The operator's choices: the switches of the command line, or the option menu, which either
// returns to start the run or ends the program itself.
void ChooseOptions();
// The sort phase, the rotation, the end phase (log report, reply linker, summary) and the exit.
[[noreturn]] void SortAndFinish();

// The disk rule's refusal: the kilobytes needed and the words after them (" kb free disk space
// required"), then the drive of the message base, its host directory and its free space from
// RunCounters.DiskFreeBytes: "5743 kb free disk space required; drive C: (/srv/fido) has 120 kb free".
std::string DiskRoomMessage(int32_t neededKb, std::string_view required);

// Today is not earlier than the modification date of the program's own file.
bool ClockIsSane();
