// What the process makes sure of before anything else, whoever started it and however.
#pragma once

// Opens each of the standard descriptors 0, 1 and 2 that is closed on /dev/null, so that no file
// of the run can become standard error and take its lines (a shell's "2>&-", a daemon that closed
// them); and ignores SIGXFSZ, so that a file size limit ("ulimit -f") is a write that fails with
// "file too large", told and cleaned up like a full disk, not a death without a word. Keeps one
// descriptor in reserve for the clean-up of a failed run.
void HostPrepareProcess();
// Gives the reserved descriptor back, for the way out of a failed run: a run that failed because
// it had no descriptor left still needs one to read its directory and delete its files.
void HostFreeReserveDescriptor();
