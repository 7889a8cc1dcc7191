// Ends a dry run (dos_dry_run.h) inside a test process: every file held in memory is forgotten and
// the disk is used again. Product code never includes this header.
#pragma once

void EndDryRunForTest();
