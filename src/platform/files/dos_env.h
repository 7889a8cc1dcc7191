// Environment, command line and the program's own file: what DOS hands a program at start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/system/dos_clock.h"

// Value of an environment variable, empty when unset.
std::string DosGetEnv(const char* name);

// The command-line parameters (without the program name), recorded once by the entry point.
void DosSetCommandLine(int argc, char** argv);
const std::vector<std::string>& DosCommandLine();
// Replaces the parameters (not the program's path), for a switch that the entry point takes out.
void DosSetCommandLine(std::vector<std::string> parameters);

// Host path of the running program's file, and its modification date in local time.
std::string DosProgramHostPath();
bool DosProgramFileDate(DosDateTime& modified);
