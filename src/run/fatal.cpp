// Fatal errors and the end of a run. (Interim: reports on standard error; the error box, the
// clean-up of MSG*.NEW files and the screen restore come with the screen toolkit.)
#include "run/fatal.h"

#include <cstdio>
#include <cstdlib>

void (*FatalErrorHook)(const std::string& message) = nullptr;

void FatalError(std::string_view message) {
  std::string text(message.substr(0, 80));
  if (FatalErrorHook) FatalErrorHook(text);
  std::fprintf(stderr, "zelvora: %s\n", text.c_str());
  std::exit(1);
}

void NormalExit() { std::exit(0); }
