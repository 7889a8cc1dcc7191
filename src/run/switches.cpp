// Command-line switches and the information parameters; see switches.h.
#include "run/switches.h"

#include <iostream>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/run_state.h"
#include "dates/message_age.h"
#include "menu/message_age_editor.h"
#include "platform/dos_env.h"
#include "support/text_utils.h"

namespace {

constexpr size_t MostSwitches = 5;

const char VersionText[] = "Zelvora [2.2]\n";

const char UsageText[] =
    "Zelvora [2.2]  Chronological message sort\n"
    "\n"
    "Sorts every board of the QuickBBS message base of a FrontDoor installation by date and\n"
    "renumbers its messages 1..n.\n"
    "\n"
    "Usage: zelvora [switch ...]\n"
    "  Without parameters, or with more than five, the option menu opens.\n"
    "  One to five switches run without the menu and without the closing summary:\n"
    "    -b   keep the old files as .BAK (LASTREAD.BAK too)\n"
    "    -f   brief display (and the paged sort)\n"
    "    -j   leave subjects as they are\n"
    "    -l   leave names as they are\n"
    "    -n   send warning netmails for badly dated echomail\n"
    "    --pack          pack the message text file MSGTXT.BBS\n"
    "    --purge-days=N  keep the messages of the last N days (1 to 3650, today included),\n"
    "                    drop the older ones, and pack\n"
    "    --dry-run       change nothing; report on standard output what a run with the\n"
    "                    other switches would do (it does not count among the five)\n"
    "  A letter switch is known by its second character in either case: -b, /b and -B are\n"
    "  the same. Packing needs free disk space for a whole copy of the message base.\n"
    "  Nightly from cron: zelvora -b --pack --purge-days=365\n"
    "  zelvora --list-offenders prints the offender database ZELVORA.DAT as text.\n"
    "  zelvora --help (or -h, -?, /?) shows this text, zelvora --version the version.\n"
    "\n"
    "Environment:\n"
    "  FD              directory of FD.SYS, when it is not in the current directory\n"
    "  TMP, TEMP       directory for temporary files (else the current directory)\n"
    "  PATH            searched for the reply linker TSUTIL.EXE\n"
    "  ZELVORA_DRIVES  DOS drives as host directories, e.g. C=/srv/fido,D=/mnt/d\n"
    "                  (unset: drive C: is the host root /)\n"
    "  NO_COLOR        set: the screen is drawn without colours\n"
    "\n"
    "Exit codes:\n"
    "  0               the run is done\n"
    "  1               the run ended with an error\n"
    "  No other exit code is used.\n";

const char BadSwitchHint[] = "zelvora --help lists the switches.";
const char PackingRoomMessage[] = " kb free disk space required for packing";

const char LongPrefix[] = "--";
const char PackSwitch[] = "--pack";
const char PurgeDaysSwitch[] = "--purge-days";
const char DryRunSwitch[] = "--dry-run";
const char ListOffendersSwitch[] = "--list-offenders";
const char DryRunMenuError[] =
    "--dry-run shows a run with switches: at most five besides it (more open the option menu)";

bool DryRunTaken = false;

bool IsHelpParameter(const std::string& p) { return p == "--help" || p == "-h" || p == "-?" || p == "/?"; }

bool IsLongSwitch(const std::string& p) { return p.rfind(LongPrefix, 0) == 0; }

// The choices of the long switches of one command line.
struct LongSwitchChoices {
  bool Pack = false;
  uint16_t PurgeDays = 0;  // 0: no message age given
};

// Days as written after "--purge-days=": decimal digits only (no blanks or sign, which the
// number rule would let pass), within the editor's limits.
bool ReadDays(const std::string& text, uint16_t& days) {
  int32_t value = 0;
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  if (!TextToInteger(text, value) || value < MessageAgeMinDays || value > MessageAgeMaxDays) return false;
  days = static_cast<uint16_t>(value);
  return true;
}

// One parameter that starts with "--" into choices; false with a one-line error otherwise.
bool ReadLongSwitch(const std::string& parameter, LongSwitchChoices& choices, std::string& error) {
  if (parameter == PackSwitch) {
    choices.Pack = true;
    return true;
  }
  std::string purgeWithValue = std::string(PurgeDaysSwitch) + "=";
  if (parameter.rfind(purgeWithValue, 0) == 0) {
    if (ReadDays(parameter.substr(purgeWithValue.size()), choices.PurgeDays)) return true;
    error = parameter + ": the number of days must be 1 to 3650";
    return false;
  }
  if (parameter == PurgeDaysSwitch) {
    error = std::string(PurgeDaysSwitch) + " needs the number of days: --purge-days=N, N from 1 to 3650";
  } else if (parameter.rfind(std::string(PackSwitch) + "=", 0) == 0) {
    error = std::string(PackSwitch) + " takes no value";
  } else if (parameter == "--help" || parameter == "--version" || parameter == ListOffendersSwitch) {
    error = parameter + " stands alone on the command line";
  } else {
    error = "unknown switch " + parameter;
  }
  return false;
}

// The long switches of a command line of switches; false with the error of the first bad one.
bool ReadLongSwitches(const std::vector<std::string>& parameters, LongSwitchChoices& choices, std::string& error) {
  for (const std::string& parameter : parameters)
    if (IsLongSwitch(parameter) && !ReadLongSwitch(parameter, choices, error)) return false;
  return true;
}

bool IsSwitchCommandLine(const std::vector<std::string>& parameters) {
  return !parameters.empty() && parameters.size() <= MostSwitches;
}

void ApplyLongSwitches(const LongSwitchChoices& choices) {
  if (choices.Pack) RunOptions.PackText = true;
  if (choices.PurgeDays > 0) ApplyPurgeCutOff(PurgeCutOffFor(choices.PurgeDays));
}

// Packing writes a whole new text file beside the old one: the disk must hold a copy of the whole
// base (RoomForFullCopy). The figure is rounded up, so that the space it names is enough.
void RefusePackingWithoutRoom() {
  if (!RunOptions.PackText || RunState.RoomForFullCopy) return;
  int32_t neededKb = RunCounters.MessageBaseSize / 1024 + 1;
  FatalError(NumberText(neededKb, 0).Str() + PackingRoomMessage);
}

void ApplySwitch(const std::string& parameter) {
  if (parameter.size() < 2) return;
  switch (UpperChar(static_cast<uint8_t>(parameter[1]))) {
    case 'B': RunOptions.KeepBackups = true; break;
    case 'F': RunOptions.BriefDisplay = true; break;
    case 'J': RunOptions.CleanSubjects = false; break;
    case 'L': RunOptions.FixNames = false; break;
    case 'N': RunOptions.SendWarnings = true; break;
    default: break;
  }
}

}  // namespace

void ParseSwitches() {
  const std::vector<std::string>& parameters = DosCommandLine();
  if (!IsSwitchCommandLine(parameters)) return;
  LongSwitchChoices choices;
  std::string error;
  // RefuseBadSwitches has ended a run with a bad long switch before it began.
  if (!ReadLongSwitches(parameters, choices, error)) FatalError(error);
  for (const std::string& parameter : parameters)
    if (!IsLongSwitch(parameter)) ApplySwitch(parameter);
  ApplyLongSwitches(choices);
  // The verbose variant alone holds the messages in memory, and only it tests dates.
  if (!RunState.EnoughMemory) {
    RunOptions.BriefDisplay = true;
    RunOptions.SendWarnings = false;
  }
  RefusePackingWithoutRoom();
}

bool RefuseBadSwitches() {
  const std::vector<std::string>& parameters = DosCommandLine();
  LongSwitchChoices choices;
  std::string error;
  if (DryRunTaken && parameters.size() > MostSwitches) {
    error = DryRunMenuError;
  } else if (!IsSwitchCommandLine(parameters) || ReadLongSwitches(parameters, choices, error)) {
    return false;
  }
  std::cerr << "zelvora: " << error << "\n" << BadSwitchHint << "\n" << std::flush;
  return true;
}

bool TakeDryRunSwitch() {
  std::vector<std::string> others;
  for (const std::string& parameter : DosCommandLine())
    if (parameter != DryRunSwitch) others.push_back(parameter);
  if (others.size() == DosCommandLine().size()) return false;
  DosSetCommandLine(std::move(others));
  DryRunTaken = true;
  return true;
}

bool DryRunAsked() { return DryRunTaken; }

bool OffenderListingWanted() {
  const std::vector<std::string>& parameters = DosCommandLine();
  return parameters.size() == 1 && parameters[0] == ListOffendersSwitch;
}

bool HandleInformationParameters() {
  const std::vector<std::string>& parameters = DosCommandLine();
  if (parameters.size() != 1) return false;
  if (IsHelpParameter(parameters[0])) {
    std::cout << UsageText << std::flush;
    return true;
  }
  if (parameters[0] == "--version") {
    std::cout << VersionText << std::flush;
    return true;
  }
  return false;
}
