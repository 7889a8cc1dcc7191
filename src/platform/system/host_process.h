// Programs of the host started directly, without a shell: the print spooler takes the offender
// listing this way. Arguments are fixed by the caller; data goes to the program's standard input
// only, never onto its command line.
#pragma once

#include <string>
#include <string_view>

// Host path of an executable regular file of that name in one of the directories of the host's
// PATH (separated by ":"; relative entries are skipped); empty when there is none.
std::string FindHostProgram(std::string_view name);
// Starts the program with no arguments beyond its name, writes input to its standard input,
// closes it and waits for the program to end. Its standard output and error go to /dev/null, so
// that it draws nothing over the screen. True when it ran and ended with exit code 0.
bool RunHostProgramWithInput(const std::string& hostPath, std::string_view input);

// From now on a write to a pipe whose reader has gone fails (EPIPE) instead of ending the process
// through SIGPIPE, so that a program that only prints can end with exit code 1 and say so. For
// the runs that start no child program (the ignored signal would pass to it).
void IgnoreBrokenPipes();
