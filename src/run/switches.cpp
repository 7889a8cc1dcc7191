// Command-line switches and the information parameters; see switches.h.
#include "run/switches.h"

#include <iostream>
#include <string>
#include <vector>

#include "platform/dos_env.h"
#include "run/run_state.h"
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
    "    -b   keep the old files as .BAK\n"
    "    -f   brief display (and the paged sort)\n"
    "    -j   leave subjects as they are\n"
    "    -l   leave names as they are\n"
    "    -n   send warning netmails for badly dated echomail\n"
    "  A switch is known by its second character in either case: -b, /b and -B are the same.\n"
    "  zelvora --help (or -h, -?, /?) shows this text, zelvora --version the version.\n"
    "\n"
    "Environment:\n"
    "  FD              directory of FD.SYS, when it is not in the current directory\n"
    "  TMP, TEMP       directory for temporary files (else the current directory)\n"
    "  COMSPEC         command interpreter; removes half-written files after an error\n"
    "  PATH            searched for the reply linker TSUTIL.EXE\n"
    "  ZELVORA_DRIVES  DOS drives as host directories, e.g. C=/srv/fido,D=/mnt/d\n"
    "                  (unset: drive C: is the host root /)\n"
    "  NO_COLOR        set: the screen is drawn without colours\n"
    "\n"
    "Exit codes:\n"
    "  0               the run is done\n"
    "  1               the run ended after a fatal error\n"
    "  253, 254, 255   emergency ends of the reply-linker run\n";

bool IsHelpParameter(const std::string& p) { return p == "--help" || p == "-h" || p == "-?" || p == "/?"; }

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
  if (parameters.empty() || parameters.size() > MostSwitches) return;
  for (const std::string& parameter : parameters) ApplySwitch(parameter);
  // The verbose variant alone holds the messages in memory, and only it tests dates.
  if (!RunState.EnoughMemory) {
    RunOptions.BriefDisplay = true;
    RunOptions.SendWarnings = false;
  }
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
