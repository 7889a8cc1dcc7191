// The command line: one to five switches that replace the option menu for unattended runs, and
// the information parameters --help and --version, which are answered before anything else.
#pragma once

// Applies the switches -b -f -j -l -n (matched by the second character, in either case) to
// RunOptions, then forces the brief display and no warnings when EnoughMemory is false. A command
// line of no or more than five parameters belongs to the option menu and changes nothing here.
void ParseSwitches();

// When the whole command line is one of --help, -h, -?, /? (usage text) or --version (the
// banner), prints it on standard output and returns true; the entry point then ends with exit
// code 0 before any file, drive or screen is touched. Otherwise returns false and prints nothing.
bool HandleInformationParameters();
