// The additions of the line for the shell about a failed file operation (see file_failure.h).
#include "support/file_failure.h"

#include <cerrno>

#include "platform/files/dos_drives.h"
#include "platform/files/dos_env.h"
#include "platform/files/dos_failure.h"
#include "support/text_utils.h"

namespace {

const char DrivesVariable[] = "ZELVORA_DRIVES";
const char MustBeWritable[] = "; it must be writable for this user";
const char MustBeReadable[] = "; it must be readable for this user";

bool SameDosPath(std::string_view a, std::string_view b) {
  return UpperText(a).View() == UpperText(b).View();
}

// Starts with a space and no colon, so that it can follow a message or a path directly.
std::string LookedFor(const std::string& hostPath, std::string_view dosPath) {
  return " (looked for " + hostPath + "; " + DriveMappingText(dosPath) + ")";
}

// The drive case is tested first and uses neither the host path nor the system's error text. The
// result carries its own leading punctuation, so callers append it as it is.
std::string ReasonOf(const DosFailureRecord& failure) {
  if (failure.Error == DosErrorDriveNotMapped) {
    std::string map = DosGetEnv(DrivesVariable);
    std::string drive = failure.DosPath.substr(0, 2);
    // An unset and an empty variable read the same here; otherwise its whole value is quoted, to
    // show which drives it does name.
    return ": drive " + drive + " is not mapped (" +
           (map.empty() ? std::string(DrivesVariable) + " is not set, so only C: is, as /"
                        : std::string(DrivesVariable) + "=" + map) +
           ")";
  }
  if (failure.Error == ENOENT) return LookedFor(failure.HostPath, failure.DosPath);
  // A refusal says what the file needs: the run writes what it did not open for reading only.
  bool refused = failure.Error == EACCES || failure.Error == EPERM || failure.Error == EROFS;
  std::string need = !refused ? "" : failure.Reading ? MustBeReadable : MustBeWritable;
  return ": " + DosErrorText(failure.Error) + need;
}

}  // namespace

// The path is completed first, so that one given without a drive still has a letter to look up.
std::string DriveMappingText(std::string_view dosPath) {
  std::string full = DosFullPath(dosPath);
  std::string drive = full.substr(0, 2);
  if (DosGetEnv(DrivesVariable).empty()) return std::string(DrivesVariable) + " is not set, so " + drive + " is /";
  return std::string(DrivesVariable) + " maps " + drive + " to " + DosDriveRoot(full[0]);
}

// The recorded failure may concern another file. Unless its path matches, compared in full form
// and without regard to case, the result is empty, so that a message never gets a wrong cause.
std::string FailureReason(std::string_view dosPath) {
  const DosFailureRecord& failure = DosLastFailure();
  if (failure.Error == 0 || !SameDosPath(failure.DosPath, DosFullPath(dosPath))) return std::string();
  return ReasonOf(failure);
}

// With no path to compare against, the recorded file is named in the text itself.
std::string LastFailureReason() {
  const DosFailureRecord& failure = DosLastFailure();
  if (failure.Error == 0) return std::string();
  return ": " + DisplayPath(failure.DosPath).Str() + ReasonOf(failure);
}

// Works from the path alone and does not consult the recorded failure.
std::string NotFoundReason(std::string_view dosPath) {
  std::string host;
  if (!DosHostPath(dosPath, host)) {
    // The host path can stay empty: ReasonOf returns from its drive case before reading it.
    DosFailureRecord unmapped{DosErrorDriveNotMapped, DosFullPath(dosPath), ""};
    return ReasonOf(unmapped);
  }
  return LookedFor(host, dosPath);
}
