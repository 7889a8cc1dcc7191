// The process table that FindOtherHolder (host_open_files.h) reads, for tests and fuzz targets: a
// directory laid out like /proc, or one that does not exist for a system without /proc. Product
// code never includes this header.
#pragma once

#include <string>

// An empty path returns to /proc.
void SetProcessTableForTest(const std::string& hostDirectory);
// How many times FindOtherHolder has looked through a process table (the leases did not answer).
int ProcessTableLooksForTest();
