// Command-line switches and the information parameters; see switches.h.
#include "run/switches.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/board_limits.h"
#include "core/fatal.h"
#include "core/run_state.h"
#include "dates/message_age.h"
#include "menu/message_age_editor.h"
#include "platform/files/dos_env.h"
#include "run/run_driver.h"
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
    "    -n   send warning netmails for badly dated echomail (not with -f: warnings need\n"
    "         the verbose display, so -f turns -n off)\n"
    "    --pack          pack the message text file MSGTXT.BBS\n"
    "    --purge-days=N  keep the messages of the last N days (1 to 3650, today included),\n"
    "                    drop the older ones, and pack\n"
    "    --repair        rebuild a damaged base from MSGHDR.BBS: every header is a message,\n"
    "                    listed in MSGIDX.BBS or not; texts past the end of MSGTXT.BBS\n"
    "                    are emptied and named; packs\n"
    "    --dry-run       change nothing; report on standard output what a run with the\n"
    "                    other switches would do (it does not count among the five)\n"
    "  A letter switch is known by its second character in either case: -b, /b, -B and\n"
    "  -Brief are the same; a parameter that is no switch is refused, and so is a long\n"
    "  switch given twice. Packing needs free disk space for a whole copy of the base.\n"
    "  Nightly from cron: zelvora -b --pack --purge-days=365\n"
    "  zelvora --list-offenders prints the offender database ZELVORA.DAT as text.\n"
    "  A long switch takes two dashes: -pack is refused, not read as -p.\n"
    "  zelvora --help (or -h, /h, -?, /?, -help) shows this text, zelvora --version (or\n"
    "  -V, -version) the version; anywhere on the command line, and nothing else is done.\n"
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
const char NotASwitchEnd[] = " is not a switch";
const char EmptyParameter[] = "an empty parameter";
const char GivenTwiceEnd[] = " is given twice";
const char WarningsOffLine[] =
    "zelvora: -n is off in this run: -f turns it off, as warnings need the verbose display\n";
const char NoSwitchesEcho[] = "none (the defaults)";
// The letters that select a letter switch, as the second character of a parameter.
const char SwitchLetters[] = "BFJLN";
const char PackingRoomMessage[] = " kb free disk space required for packing";

const char LongPrefix[] = "--";
const char DryRunSwitch[] = "--dry-run";
const char ListOffendersSwitch[] = "--list-offenders";
const char RepairSwitch[] = "--repair";
const char DryRunMenuError[] =
    "--dry-run shows a run with switches: at most five besides it (more open the option menu)";

bool DryRunTaken = false;
int DryRunCount = 0;

// The forms in which people ask for the help or the version; the word forms in any case.
const char* const HelpLetters[] = {"-h", "-H", "/h", "/H", "-?", "/?"};
const char* const HelpWords[] = {"-help", "--help", "/help"};
const char* const VersionLetters[] = {"-V"};
const char* const VersionWords[] = {"-version", "--version", "/version"};

std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

template <size_t Letters, size_t Words>
bool IsOneOf(const std::string& p, const char* const (&letters)[Letters], const char* const (&words)[Words]) {
  for (const char* letter : letters)
    if (p == letter) return true;
  std::string lower = LowerAscii(p);
  for (const char* word : words)
    if (lower == word) return true;
  return false;
}

bool IsHelpParameter(const std::string& p) { return IsOneOf(p, HelpLetters, HelpWords); }
bool IsVersionParameter(const std::string& p) { return IsOneOf(p, VersionLetters, VersionWords); }

bool IsLongSwitch(const std::string& p) { return p.rfind(LongPrefix, 0) == 0; }

// The choices of the long switches of one command line.
struct LongSwitchChoices {
  bool Pack = false;
  uint16_t PurgeDays = 0;  // 0: no message age given
  bool Repair = false;
};

// What follows the word of a long switch: nothing, or "=" and a value (which may be empty).
struct SwitchValue {
  bool Given = false;
  std::string Text;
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

bool ReadPack(const SwitchValue& value, LongSwitchChoices& choices, std::string& error) {
  if (value.Given) {
    error = "--pack takes no value";
    return false;
  }
  choices.Pack = true;
  return true;
}

bool ReadPurgeDays(const SwitchValue& value, LongSwitchChoices& choices, std::string& error) {
  if (!value.Given) {
    error = "--purge-days needs the number of days: --purge-days=N, N from 1 to 3650";
    return false;
  }
  if (ReadDays(value.Text, choices.PurgeDays)) return true;
  error = "--purge-days=" + value.Text + ": the number of days must be 1 to 3650";
  return false;
}

bool ReadRepair(const SwitchValue& value, LongSwitchChoices& choices, std::string& error) {
  if (value.Given) {
    error = "--repair takes no value";
    return false;
  }
  choices.Repair = true;
  return true;
}

// --dry-run has been taken out of the command line before the switches are read
// (TakeDryRunSwitch): what is left of it here carries a value.
bool ReadDryRun(const SwitchValue&, LongSwitchChoices&, std::string& error) {
  error = std::string(DryRunSwitch) + " takes no value";
  return false;
}

// Alone on the command line it is answered before the switches are read (OffenderListingWanted).
bool ReadListOffenders(const SwitchValue&, LongSwitchChoices&, std::string& error) {
  error = std::string(ListOffendersSwitch) + " stands alone on the command line";
  return false;
}

// The long switches, by the word after "--"; each reads its own value into the choices or says
// what is wrong with it. A new long switch is one more entry.
struct LongSwitch {
  const char* Word;
  bool (*Read)(const SwitchValue& value, LongSwitchChoices& choices, std::string& error);
};
const LongSwitch LongSwitches[] = {
    {"pack", ReadPack},
    {"purge-days", ReadPurgeDays},
    {"repair", ReadRepair},
    {"dry-run", ReadDryRun},
    {"list-offenders", ReadListOffenders},
};

// The word of a switch without its leading characters, and what follows "=".
void SplitSwitch(const std::string& rest, std::string& word, SwitchValue& value) {
  size_t equals = rest.find('=');
  word = rest.substr(0, equals);
  value.Given = equals != std::string::npos;
  value.Text = value.Given ? rest.substr(equals + 1) : std::string();
}

const LongSwitch* LongSwitchNamed(const std::string& word) {
  for (const LongSwitch& entry : LongSwitches)
    if (word == entry.Word) return &entry;
  return nullptr;
}

// One parameter that starts with "--" into choices; false with a one-line error otherwise.
bool ReadLongSwitch(const std::string& parameter, LongSwitchChoices& choices, std::string& error) {
  std::string word;
  SwitchValue value;
  SplitSwitch(parameter.substr(std::string(LongPrefix).size()), word, value);
  if (const LongSwitch* entry = LongSwitchNamed(word)) return entry->Read(value, choices, error);
  error = "unknown switch " + parameter;
  return false;
}

// A long switch typed with one "-" or "/" (-pack, /PURGE-DAYS=30) would be taken for a letter
// switch by its second character: refused, with the form that was meant.
bool IsOneDashLongSwitch(const std::string& parameter, std::string& error) {
  if (parameter.size() < 2 || (parameter[0] != '-' && parameter[0] != '/') || IsLongSwitch(parameter)) return false;
  std::string word;
  SwitchValue value;
  SplitSwitch(parameter.substr(1), word, value);
  const LongSwitch* entry = LongSwitchNamed(LowerAscii(word));
  if (entry == nullptr) return false;
  error = parameter + " is not a switch; did you mean " + LongPrefix + entry->Word +
          (value.Given ? "=" + value.Text : std::string()) + "?";
  return true;
}

bool AnyOneDashLongSwitch(const std::vector<std::string>& parameters, std::string& error) {
  for (const std::string& parameter : parameters)
    if (IsOneDashLongSwitch(parameter, error)) return true;
  return false;
}

// The first parameter of the command line that is no switch as written; false with its error.
bool ReadLongSwitches(const std::vector<std::string>& parameters, LongSwitchChoices& choices, std::string& error) {
  for (const std::string& parameter : parameters) {
    if (IsOneDashLongSwitch(parameter, error)) return false;
    if (IsLongSwitch(parameter) && !ReadLongSwitch(parameter, choices, error)) return false;
  }
  return true;
}

bool IsSwitchCommandLine(const std::vector<std::string>& parameters) {
  return !parameters.empty() && parameters.size() <= MostSwitches;
}

void ApplyLongSwitches(const LongSwitchChoices& choices) {
  if (choices.Pack) RunOptions.PackText = true;
  if (choices.PurgeDays > 0) ApplyPurgeCutOff(PurgeCutOffFor(choices.PurgeDays));
  // Limits of ZELVORA.CFG drop messages as an age does: their text is left out of a packed file.
  if (BoardLimits.Any) RunOptions.PackText = true;
  // A repair writes every text anew, each cut to what MSGTXT.BBS holds.
  if (choices.Repair) RunOptions.Repair = RunOptions.PackText = true;
}

// Packing writes a whole new text file beside the old one: the disk must hold a copy of the whole
// base (RoomForFullCopy). The figure is rounded up, so that the space it names is enough.
void RefusePackingWithoutRoom() {
  if (!RunOptions.PackText || RunState.RoomForFullCopy) return;
  int32_t neededKb = RunCounters.MessageBaseSize / 1024 + 1;
  FatalError(DiskRoomMessage(neededKb, PackingRoomMessage));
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

// By the two-character rule: the second character, in either case, is one of the switch letters
// (-b, /B, -Brief and xb alike).
bool SelectsLetterSwitch(const std::string& parameter) {
  if (parameter.size() < 2) return false;
  char letter = static_cast<char>(UpperChar(static_cast<uint8_t>(parameter[1])));
  return letter != '\0' && std::string_view(SwitchLetters).find(letter) != std::string_view::npos;
}

// How a refusal names a parameter: as typed, in quotes where it would not show.
std::string ShownParameter(const std::string& parameter) {
  if (parameter.empty()) return EmptyParameter;
  if (parameter.size() < 2 || parameter.find(' ') != std::string::npos) return "\"" + parameter + "\"";
  return parameter;
}

// A parameter that selects nothing: no letter switch by its second character, and no long switch.
bool AnyStrayParameter(const std::vector<std::string>& parameters, std::string& error) {
  for (const std::string& parameter : parameters) {
    if (IsLongSwitch(parameter) || SelectsLetterSwitch(parameter)) continue;
    error = ShownParameter(parameter) + NotASwitchEnd;
    return true;
  }
  return false;
}

// The word of a long switch, without "--" and its value.
std::string LongSwitchWord(const std::string& parameter) {
  std::string word;
  SwitchValue value;
  SplitSwitch(parameter.substr(std::string(LongPrefix).size()), word, value);
  return word;
}

// A long switch given twice would leave the run to whichever came last: refused instead.
bool AnyLongSwitchTwice(const std::vector<std::string>& parameters, std::string& error) {
  if (DryRunCount > 1) {
    error = std::string(DryRunSwitch) + GivenTwiceEnd;
    return true;
  }
  std::vector<std::string> seen;
  for (const std::string& parameter : parameters) {
    if (!IsLongSwitch(parameter)) continue;
    std::string word = LongSwitchWord(parameter);
    for (const std::string& earlier : seen) {
      if (earlier != word) continue;
      error = std::string(LongPrefix) + word + GivenTwiceEnd;
      return true;
    }
    seen.push_back(word);
  }
  return false;
}

// The canonical form of what a parameter selects: "-b" for -Brief, a long switch as written.
std::string SelectedForm(const std::string& parameter) {
  if (IsLongSwitch(parameter)) return parameter;
  return std::string("-") + static_cast<char>(LowerChar(static_cast<uint8_t>(parameter[1])));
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
  if (AnyOneDashLongSwitch(parameters, error)) {
    // Also where the menu would ignore the parameters: a long switch with one dash is a mistake.
  } else if (DryRunTaken && parameters.size() > MostSwitches) {
    error = DryRunMenuError;
  } else if (!IsSwitchCommandLine(parameters) && DryRunCount <= 1) {
    return false;
  } else if (!AnyLongSwitchTwice(parameters, error) && !AnyStrayParameter(parameters, error) &&
             ReadLongSwitches(parameters, choices, error)) {
    return false;
  }
  std::cerr << "zelvora: " << error << "\n" << BadSwitchHint << "\n" << std::flush;
  return true;
}

bool TakeDryRunSwitch() {
  DryRunCount = 0;
  std::vector<std::string> others;
  for (const std::string& parameter : DosCommandLine())
    if (parameter != DryRunSwitch) others.push_back(parameter);
  if (others.size() == DosCommandLine().size()) return false;
  DryRunCount = static_cast<int>(DosCommandLine().size() - others.size());
  DosSetCommandLine(std::move(others));
  DryRunTaken = true;
  return true;
}

bool DryRunAsked() { return DryRunTaken; }

bool RepairAsked() {
  const std::vector<std::string>& parameters = DosCommandLine();
  if (!IsSwitchCommandLine(parameters)) return false;
  for (const std::string& parameter : parameters)
    if (parameter == RepairSwitch) return true;
  return false;
}

std::string SelectedSwitchesText() {
  const std::vector<std::string>& parameters = DosCommandLine();
  std::string text;
  if (!IsSwitchCommandLine(parameters)) return NoSwitchesEcho;
  std::vector<std::string> shown;
  for (const std::string& parameter : parameters) {
    std::string form = SelectedForm(parameter);
    bool again = false;
    for (const std::string& earlier : shown) again = again || earlier == form;
    if (again) continue;
    shown.push_back(form);
    text += (text.empty() ? "" : " ") + form;
  }
  return text;
}

void NameSwitchesTurnedOff() {
  const std::vector<std::string>& parameters = DosCommandLine();
  if (!IsSwitchCommandLine(parameters)) return;
  bool brief = false;
  bool warnings = false;
  for (const std::string& parameter : parameters) {
    if (IsLongSwitch(parameter) || !SelectsLetterSwitch(parameter)) continue;
    char letter = static_cast<char>(UpperChar(static_cast<uint8_t>(parameter[1])));
    brief = brief || letter == 'F';
    warnings = warnings || letter == 'N';
  }
  if (brief && warnings && std::fputs(WarningsOffLine, stderr) < 0) {
    // Standard error is gone; the run goes on as it would.
  }
}

bool OffenderListingWanted() {
  const std::vector<std::string>& parameters = DosCommandLine();
  return parameters.size() == 1 && parameters[0] == ListOffendersSwitch;
}

bool InformationParameterGiven() {
  for (const std::string& parameter : DosCommandLine())
    if (IsHelpParameter(parameter) || IsVersionParameter(parameter)) return true;
  return false;
}

bool HandleInformationParameters() {
  for (const std::string& parameter : DosCommandLine()) {
    if (IsHelpParameter(parameter)) {
      std::cout << UsageText << std::flush;
      return true;
    }
    if (IsVersionParameter(parameter)) {
      std::cout << VersionText << std::flush;
      return true;
    }
  }
  return false;
}
