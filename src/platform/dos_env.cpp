// Environment variables, the recorded command line and the program file's date.
#include "platform/dos_env.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

namespace {
// Holds the recorded arguments and the program's own host path for the whole process:
// DosSetCommandLine replaces the first and drops the second, which is looked up again when next
// needed, also for the file date.
std::vector<std::string> Parameters;
std::string ProgramPath;
}  // namespace

std::string DosGetEnv(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable and one set to nothing both come back as an empty string.
  return value ? std::string(value) : std::string();
}

void DosSetCommandLine(int argc, char** argv) {
  Parameters.clear();
  for (int i = 1; i < argc; ++i) Parameters.emplace_back(argv[i]);
  ProgramPath.clear();
}

const std::vector<std::string>& DosCommandLine() { return Parameters; }

std::string DosProgramHostPath() {
  if (ProgramPath.empty()) {
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    // readlink adds no terminating null, so the length comes from n; on failure the path stays
    // empty and the next call tries again.
    if (n > 0) ProgramPath.assign(buffer, static_cast<size_t>(n));
  }
  return ProgramPath;
}

bool DosProgramFileDate(DosDateTime& modified) {
  struct stat st {};
  std::string path = DosProgramHostPath();
  // On failure modified is left untouched.
  if (path.empty() || stat(path.c_str(), &st) != 0) return false;
  tm local{};
  localtime_r(&st.st_mtime, &local);
  // tm_year counts from 1900 and tm_mon from 0, so March 2024 arrives as 124 and 2.
  modified.Year = static_cast<uint16_t>(local.tm_year + 1900);
  modified.Month = static_cast<uint8_t>(local.tm_mon + 1);
  modified.Day = static_cast<uint8_t>(local.tm_mday);
  modified.DayOfWeek = static_cast<uint8_t>(local.tm_wday);
  modified.Hour = static_cast<uint8_t>(local.tm_hour);
  modified.Minute = static_cast<uint8_t>(local.tm_min);
  // A leap second, 60, is stored as 59.
  modified.Second = static_cast<uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
  modified.Hundredths = 0;
  return true;
}
