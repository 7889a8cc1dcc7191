// The command line: one to five switches that replace the option menu for unattended runs, and
// the information parameters --help and --version, which are answered before anything else.
#pragma once

#include <string>

// Applies the switches to RunOptions: the letter switches -b -f -j -l -n (matched by the second
// character, in either case) and the long switches --pack (PackText on), --purge-days=N (the
// message age of N days: PurgeBefore, MenuContext.PurgeDateText, and PackText on) and --repair
// (Repair and PackText on); limits in ZELVORA.CFG (core/board_limits.h) turn PackText on as well.
// Then it forces the brief display and no warnings when EnoughMemory is false, and ends the run
// with the kilobytes needed when packing was asked for without RoomForFullCopy. A command line of no or more than five
// parameters belongs to the option menu and changes nothing here.
//
// A long switch starts with "--", so its second character selects no letter switch.
void ParseSwitches();

// When the command line holds a parameter that is no switch as written, writes "zelvora: " + the
// error and the hint to see --help on standard error and returns true; the entry point then ends
// with exit code 1 before anything is touched. That is: on any command line, a long switch typed
// with one "-" or "/" ("-pack is not a switch; did you mean --pack?"); on a command line of one
// to five parameters, a long switch given twice ("--pack is given twice"), a parameter that
// selects nothing ("pack is not a switch": its second character is none of b f j l n, in either
// case, and it is no long switch), a long switch that is unknown or has a bad value; --dry-run
// given twice; a dry run with more than five other parameters. Otherwise false. Six or more
// parameters open the option menu, which ignores them.
bool RefuseBadSwitches();
// When -f and -n are both given, says on standard error that -n is off in this run (only the
// verbose display tests dates). The options stay as the switches set them; nothing else changes.
void NameSwitchesTurnedOff();

// Takes every --dry-run out of the command line and returns whether there was one: the other
// parameters then count and act as in the run that the dry run shows (dry_run.h). A dry run with
// no other parameter shows a run with the defaults; one with more than five is refused by
// RefuseBadSwitches, as that run would open the option menu.
bool TakeDryRunSwitch();
// TakeDryRunSwitch found --dry-run.
bool DryRunAsked();
// The command line is one of switches and holds --repair: known before the switches are applied,
// as the probe of the base counts the headers of a repair (RefuseBadSwitches has refused a bad one).
bool RepairAsked();
// What the switches of the command line select, each once in its plain form ("-b --pack" for
// -Brief --pack -b), for the dry run's report; "none (the defaults)" without switches.
std::string SelectedSwitchesText();
// The whole command line is --list-offenders (offender_listing.h); with other parameters it is a
// bad switch.
bool OffenderListingWanted();

// When any parameter asks for the help (-h, -H, /h, /H, -?, /?, and -help, --help, /help in any
// case) or the version (-V, and -version, --version, /version in any case), prints the usage text
// or the banner for the first such parameter on standard output and returns true; the entry
// point then ends with exit code 0 before any file, drive or screen is touched. Otherwise returns
// false and prints nothing.
bool HandleInformationParameters();
// Some parameter asks for the help or the version (HandleInformationParameters would answer it).
bool InformationParameterGiven();
