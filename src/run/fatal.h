// The one way to give up and the one way to end a run.
#pragma once

#include <string>
#include <string_view>

// Shows the message in the error box, removes the half-written MSG*.NEW files and ends the run.
[[noreturn]] void FatalError(std::string_view message);
// Restores the operator's drive, directory and screen and ends the process.
[[noreturn]] void NormalExit();

// Tests install a hook that is called with the message before anything else happens; it must not
// return (it throws FatalErrorRaised), so a test can watch a fatal error without ending the process.
struct FatalErrorRaised {
  std::string Message;
};
extern void (*FatalErrorHook)(const std::string& message);
