// What tests reach inside the fatal error's way out (core/fatal.h, run/fatal.cpp). Product code
// never includes this header.
#pragma once

#include <string>
#include <string_view>

// A shorter way for tests that only ask which fatal error a step raises: a hook called with the
// message before anything else happens. It must not return (it throws FatalErrorRaised), and it
// skips the way out: nothing is removed or restored.
extern void (*FatalErrorHook)(const std::string& message);
// The line for the shell of the fatal error under way (without "zelvora: "), for a hook that
// throws FatalErrorRaised.
const std::string& FatalErrorLineUnderWay();

// The pieces of FatalError: the error box with its pause, and the deletion of the run's .NEW files
// while they are disposable and of the scratch files (msgbase/new_files.h).
void ShowErrorBox(std::string_view message);
void DeleteHalfWrittenFiles();
