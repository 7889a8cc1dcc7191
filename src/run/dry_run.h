// The dry run (zelvora --dry-run and switches): the whole run as the same switches would make it,
// start-up checks, sort phase, rotation and log report included, with the DOS layer keeping every
// change in memory (platform/files/dos_dry_run.h), so that nothing anywhere is created, written,
// renamed, deleted or locked and the counts are those of the real run that follows. Nothing is
// drawn and nothing waits; the reply linker is not run. At the end a report goes to standard
// output; an error that would stop the real run stops the dry run with the same message (and
// exit code 1).
#pragma once

#include <string>

// From now on nothing reaches the disk or the terminal. Before the drives are read.
void BeginDryRun();
// After the sort phase: the room that the new files take on the disk beside the old ones.
void NoteDryRunSortPhase();
// After the end phase: what the run would have done, on standard output; false when it could not
// be written there (a full device, a closed pipe). Where the dry run went on past a file or
// directory that this user may not write, one line on standard error names the first of them:
// the real run would stop there.
bool PrintDryRunReport();
// The text of the report (UTF-8, LF line ends), from the run records of this run.
std::string DryRunReport();
