// The command line: one to five switches that replace the option menu for unattended runs, and
// the information parameters --help and --version, which are answered before anything else.
#pragma once

// Applies the switches to RunOptions: the letter switches -b -f -j -l -n (matched by the second
// character, in either case) and the long switches --pack (PackText on) and --purge-days=N (the
// message age of N days: PurgeBefore, MenuContext.PurgeDateText, and PackText on). Then it forces the brief
// display and no warnings when EnoughMemory is false, and ends the run with the kilobytes needed
// when packing was asked for without RoomForFullCopy. A command line of no or more than five
// parameters belongs to the option menu and changes nothing here.
//
// A long switch starts with "--", so its second character selects no letter switch.
void ParseSwitches();

// When the command line holds a parameter that is no switch as written, writes "zelvora: " + the
// error and the hint to see --help on standard error and returns true; the entry point then ends
// with exit code 1 before anything is touched. That is: on any command line, a long switch typed
// with one "-" or "/" ("-pack is not a switch; did you mean --pack?"); on a command line of one
// to five parameters, a long switch that is unknown or has a bad value; a dry run with more than
// five other parameters. Otherwise false.
bool RefuseBadSwitches();

// Takes every --dry-run out of the command line and returns whether there was one: the other
// parameters then count and act as in the run that the dry run shows (dry_run.h). A dry run with
// no other parameter shows a run with the defaults; one with more than five is refused by
// RefuseBadSwitches, as that run would open the option menu.
bool TakeDryRunSwitch();
// TakeDryRunSwitch found --dry-run.
bool DryRunAsked();
// The whole command line is --list-offenders (offender_listing.h); with other parameters it is a
// bad switch.
bool OffenderListingWanted();

// When any parameter asks for the help (-h, -H, /h, /H, -?, /?, and -help, --help, /help in any
// case) or the version (-V, and -version, --version, /version in any case), prints the usage text
// or the banner for the first such parameter on standard output and returns true; the entry
// point then ends with exit code 0 before any file, drive or screen is touched. Otherwise returns
// false and prints nothing.
bool HandleInformationParameters();
