// Environment variables, the recorded command line and the program file's date.
#include "platform/files/dos_env.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/files/dos_file_system.h"

namespace {
std::vector<std::string> Parameters;
// Empty until DosProgramHostPath first reads the link, which then serves later calls from here.
std::string ProgramPath;
}  // namespace

// A variable set to nothing reads the same as an unset one, as a null from getenv also becomes an
// empty string.
std::string DosGetEnv(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

void DosSetCommandLine(int argc, char** argv) {
  Parameters.clear();
  for (int i = 1; i < argc; ++i) Parameters.emplace_back(argv[i]);
  ProgramPath.clear();
}

const std::vector<std::string>& DosCommandLine() { return Parameters; }

void DosSetCommandLine(std::vector<std::string> parameters) { Parameters = std::move(parameters); }

std::string DosProgramHostPath() {
  if (ProgramPath.empty()) {
    char buffer[4096];
    // readlink writes no terminating zero, so the length it returns bounds the copy. When it
    // fails, the path stays empty and the next call tries again.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n > 0) ProgramPath.assign(buffer, static_cast<size_t>(n));
  }
  return ProgramPath;
}

bool DosProgramFileDate(DosDateTime& modified) {
  struct stat st {};
  std::string path = DosProgramHostPath();
  if (path.empty() || Fs().StatusAt(path.c_str(), &st, true) != 0) return false;
  modified = LocalDateTimeOf(st.st_mtime);
  return true;
}
