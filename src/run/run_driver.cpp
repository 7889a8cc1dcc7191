// The main sequence of a run: start-up, the checks of the machine and the installation, the choice
// of options, the sort phase and the rotation, the end phase (log report, reply linker, summary),
// the exit. Every failed check ends the run through FatalError with its one message. The run takes
// the message base before it changes anything in it and keeps it until its rotation is over;
// before the sort phase it changes only what the settling of an interrupted rotation finishes and
// the leftovers it reclaims.
#include "run/run_driver.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/board_limits.h"
#include "core/fatal.h"
#include "core/frontdoor_setup.h"
#include "core/run_state.h"
#include "dates/date_time.h"
#include "dates/date_window.h"
#include "frontdoor/frontdoor_files.h"
#include "menu/option_menu.h"
#include "msgbase/base_probe.h"
#include "msgbase/base_spellings.h"
#include "msgbase/export_lists.h"
#include "msgbase/file_set_names.h"
#include "msgbase/new_files.h"
#include "msgbase/reader_lock.h"
#include "msgbase/two_spellings.h"
#include "netmail/warning_netmail.h"
#include "platform/terminal/clean_lines.h"
#include "platform/system/dos_clock.h"
#include "platform/files/dos_drives.h"
#include "platform/files/dos_env.h"
#include "platform/files/dos_fs.h"
#include "platform/system/dos_memory.h"
#include "netmail/msg_file_names.h"
#include "netmail/warning_netmail.h"
#include "platform/terminal/terminal.h"
#include "rotation/interrupted_rotation.h"
#include "rotation/rotation.h"
#include "run/dry_run.h"
#include "run/run_summary.h"
#include "run/startup_screen.h"
#include "run/switches.h"
#include "sort/sort_engine.h"
#include "sortphase/sort_phase.h"
#include "support/file_failure.h"
#include "support/file_utils.h"
#include "support/text_utils.h"
#include "ui/console.h"

namespace {

const char ClockMessage[] = "Please set your computer's clock to the proper date";
const char MemorySizeMessage[] = "This program requires a computer with at least 512 kb RAM";
const char MissingFdStart[] = "No FD.SYS in ";
const char MissingFdEnd[] = ": cd to the FrontDoor directory or set FD";
const char FakenetMessage[] = "Sorry, this program doesn't support fakenet addresses";
const char LocateMessage[] = "Unable to locate ";
const char OpenBaseMessage[] = "Unable to open the QuickBBS files in ";
const char EmptyBaseMessage[] = "The QuickBBS message files seem to be empty";
const char DamagedBaseMessage[] = "The message base is damaged: zelvora --repair rebuilds it from its headers";
const char DamagedBaseStart[] = "The message base is damaged: ";
const char UnlistedHeadersEnd[] = " that MSGIDX.BBS does not list";
const char TextsPastEndEnd[] = " past the end of MSGTXT.BBS";
const char DamagedBaseEnd[] = "; zelvora --repair rebuilds the base from its headers";
const char DiskSpaceMessage[] = " kb free disk space required";
const char DiskFreeOnDrive[] = "; drive ";
const char DiskFreeEnd[] = " kb free";
const char ReclaimedNote[] = "Deleted what an earlier run left behind: ";
const char WouldReclaimNote[] = "would delete what an earlier run left behind: ";
const char NoTerminalLine[] = "no terminal for the option menu; give switches such as -b (see zelvora --help)";
const char TooManyParametersLine[] =
    " parameters open the option menu, but there is no terminal; give at most five switches (see zelvora --help)";
const char HostFdMessage[] = "FD names the host directory ";
const char HostFdMessageEnd[] = ", which is on no drive; FD takes a DOS path such as C:\\FD";

const char LinkerName[] = "TSUTIL.EXE";
const char BoardLimitsFileName[] = "ZELVORA.CFG";
const char BoardLimitsRoomMessage[] = " kb free disk space required for the limits of ZELVORA.CFG";

// Ends the process before anything is read or changed, with one line on standard error.
[[noreturn]] void RefuseBeforeTheRun(const std::string& line) {
  if (std::fprintf(stderr, "zelvora: %s\n", CleanStderrLine(line).c_str()) < 0) {
    // Standard error is gone; the exit code still tells.
  }
  std::exit(1);
}

void SetRunDefaults() {
  RunOptions = RunOptionsRecord();
  RunState.TempDirectory = "";
  RunState.StartDrive = CurrentDrive();
  RunCounters.CaseChanges = 0;
  RunCounters.SubjectChanges = 0;
  RunCounters.MessagesWritten = 0;
  RunCounters.RunMinutes = 0;
  RunCounters.WarningsSent = 0;
  RunCounters.NameChanges = 0;
  RunCounters.TextsLost = 0;
  SentWarnings.clear();
  // Known before the probe, which counts the headers of a repair instead of the index.
  RunOptions.Repair = RepairAsked();
}

// Where FD.SYS is: the start directory when it holds one, else the FD variable.
void LocateFrontDoorSystem() {
  if (FileExists("FD.SYS")) {
    FrontDoorSetup.SystemPath = StripTrailingBackslash(RunState.StartDirectory.View());
    return;
  }
  std::string fdValue = DosGetEnv("FD");
  // A host directory is taken where a drive holds it, as the sysop who typed it meant.
  if (!fdValue.empty() && fdValue[0] == '/') {
    std::string onDrive;
    if (!DosPathOfHost(fdValue, onDrive)) FatalError(HostFdMessage + fdValue + HostFdMessageEnd);
    fdValue = onDrive;
  }
  ShortString<67> fd(fdValue);
  if (fd.Empty()) {
    // Neither here nor named: say where it was looked for and the two ways to point at it.
    std::string here = StripTrailingBackslash(RunState.StartDirectory.View()).Str();
    std::string message = MissingFdStart + DisplayPath(RunState.StartDirectory.View()).Str() + MissingFdEnd;
    FatalErrorWithLine(message, message + NotFoundReason(here + "\\FD.SYS"));
  }
  FrontDoorSetup.SystemPath = AddCurrentDrive(StripTrailingBackslash(fd.View()).View());
}

void CheckOwnAddress() {
  if (FrontDoorSetup.OwnAddress.Zone == 2 && FrontDoorSetup.OwnAddress.Net >= 700) FatalError(FakenetMessage);
}

void CheckFolderSys() {
  RefuseTwoSpellings(FrontDoorSetup.SystemPath.View(), {"FOLDER.SYS"});
  std::string_view path = FrontDoorSetup.FolderSysPath.View();
  if (FileExists(path)) return;
  std::string message = LocateMessage + DisplayPath(path).Str();
  FatalErrorWithLine(message, message + NotFoundReason(path));
}

void ChooseTempDirectory() {
  std::string temp = DosGetEnv("TMP");
  if (temp.empty()) temp = DosGetEnv("TEMP");
  if (temp.empty()) temp = RunState.StartDirectory.Str();
  RunState.TempDirectory = StripTrailingBackslash(temp);
}

// A sort reads the messages through the index and copies texts as they stand: headers the index
// does not list would be lost, and texts past the end would become empty blocks that look sound.
// Before anything is written the run stops and names the damage; a repair reads the headers.
void RefuseDamagedBase() {
  const int32_t unlisted = RunCounters.HeadersUnlisted;
  const int32_t past = RunCounters.TextsPastEnd;
  if (RunOptions.Repair || (unlisted == 0 && past == 0)) return;
  std::string damage;
  if (unlisted > 0)
    damage = "MSGHDR.BBS holds " + std::to_string(unlisted) + (unlisted == 1 ? " header" : " headers") +
             UnlistedHeadersEnd;
  if (past > 0)
    damage += (damage.empty() ? "" : ", and ") + std::string("the texts of ") + std::to_string(past) +
              (past == 1 ? " message lie" : " messages lie") + TextsPastEndEnd;
  FatalErrorWithLine(DamagedBaseMessage, DamagedBaseStart + damage + DamagedBaseEnd);
}

void ProbeAndMeasureBase() {
  const ShortString<67>& base = FrontDoorSetup.QuickBbsPath;
  if (!ProbeMessageBase(base.View())) {
    std::string message = OpenBaseMessage + DisplayPath(base.View()).Str();
    // A directory that is not there says so; otherwise the file that did not open is named.
    if (!DosDirectoryExists(base.View())) FatalErrorWithLine(message, message + NotFoundReason(base.View()));
    FatalLastFileError(message);
  }
  RunCounters.MessageBaseSize = MessageBaseTotal(base.View());
  if (RunCounters.MessageBaseSize == 0) FatalError(EmptyBaseMessage);
  RefuseDamagedBase();
}

// 15 bytes per message is what the verbose sort keeps in memory; 4096 bytes are held back, and
// what the sort phase takes for the export lists of the base.
void ApplyMemoryRule() {
  int32_t exportMaps = ExportMapBytes(FrontDoorSetup.QuickBbsPath.View(), RunCounters.MessageCount);
  RunCounters.MemoryCapacity = (HeapFreeBytes() - 4096 - exportMaps) / 15;
  RunState.EnoughMemory = RunCounters.MemoryCapacity > RunCounters.MessageCount;
  if (!RunState.EnoughMemory) RunOptions.BriefDisplay = true;
}

void EnterMessageBaseDirectory() {
  SelectDrive(FrontDoorSetup.QuickBbsDrive);
  DosChangeDirectory(FrontDoorSetup.QuickBbsPath.View());
}

// What a run that was killed before its rotation left: the .NEW files, the sort's work file and a
// netmail draft. The run holds the base, the probe found the old base whole and the settling no
// rotation begun, so none of them is needed; they go before the disk rule counts the free space.
void ReclaimEarlierLeftovers() {
  LearnFileSetNames(FrontDoorSetup.QuickBbsPath.View());
  const std::vector<LeftoverFile> scratch = {{FrontDoorSetup.QuickBbsPath.Str(), SortWorkFileName},
                                             {NetmailFolderOf(FrontDoorSetup.NetmailPath.View()), NetmailDraftName}};
  if (!AnyLeftovers(scratch)) return;
  std::vector<std::string> deleted = ReclaimLeftovers(scratch);
  if (deleted.empty()) return;
  std::string names;
  for (const std::string& name : deleted) names += (names.empty() ? "" : ", ") + name;
  NoteOnStandardError(ReclaimedNote + names, WouldReclaimNote + names);
}

// One run at a time, decided before anything is touched: the base is taken before an interrupted
// rotation is settled (another run's rotation under way looks the same) and kept until this run's
// own rotation is over. A rotation the settling finished has changed the files: their identity is
// what the rotation compares with, and MSGINFO.BBS, which the reader lock stands on, is a new file.
void TakeBaseAndSettle() {
  LearnFileSetNames(FrontDoorSetup.QuickBbsPath.View());
  LockMessageBase();
  if (!SettleInterruptedRotation(FrontDoorSetup.QuickBbsPath.View())) return;
  LearnFileSetNames(FrontDoorSetup.QuickBbsPath.View());
  LockMessageBase();
  KeepBaseIdentity();
}

// The index, header and info files are always written anew; the text file only when packing.
void ApplyDiskRule() {
  RunCounters.DiskFreeBytes = DosDiskFree(CurrentDrive());
  RunCounters.TextFileSize = TotalFileSize(InBase("MSGTXT.BBS"));
  int32_t needed = RunCounters.MessageBaseSize - RunCounters.TextFileSize;
  // Rounded up, so that the figure never looks covered by the free space it is set against.
  if (needed > RunCounters.DiskFreeBytes) FatalError(DiskRoomMessage((needed + 1023) / 1024, DiskSpaceMessage));
  RunState.RoomForFullCopy = RunCounters.DiskFreeBytes > RunCounters.MessageBaseSize;
}

// PATH holds host directories separated by ":" on this system, or DOS directories separated by ";"
// when it was written for a DOS emulator.
std::vector<std::string> SearchPathDirectories() {
  std::string path = DosGetEnv("PATH");
  char separator = path.find(';') != std::string::npos ? ';' : ':';
  std::vector<std::string> dirs;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(separator, start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    if (!dir.empty() && dir[0] == '/') {
      std::string dosDir;
      dir = DosPathOfHost(dir, dosDir) ? dosDir : std::string();
    }
    if (!dir.empty()) dirs.push_back(StripTrailingBackslash(dir).Str());
    start = end + 1;
  }
  return dirs;
}

void FindLinker() {
  RunState.LinkerPath = "";
  if (FileExists(LinkerName)) {
    RunState.LinkerPath = DosFullPath(LinkerName);
  } else {
    for (const std::string& dir : SearchPathDirectories()) {
      std::string candidate = dir + "\\" + LinkerName;
      if (FileExists(candidate)) {
        RunState.LinkerPath = DosFullPath(candidate);
        break;
      }
    }
  }
  RunOptions.RunLinker = !RunState.LinkerPath.Empty();
}

}  // namespace

std::string DiskRoomMessage(int32_t neededKb, std::string_view required) {
  char drive = CurrentDrive();
  std::string host = DosDriveRoot(drive);
  return NumberText(neededKb, 0).Str() + std::string(required) + DiskFreeOnDrive + std::string(1, drive) + ":" +
         (host.empty() ? std::string() : " (" + host + ")") + " has " +
         NumberText(RunCounters.DiskFreeBytes / 1024, 0).Str() + DiskFreeEnd;
}

bool MenuWanted() {
  size_t count = DosCommandLine().size();
  // A dry run shows a run with switches; with none besides it, one with the defaults.
  return (count == 0 && !DryRunAsked()) || count > 5;
}

void RefuseMenuWithoutTerminal() {
  if (!MenuWanted()) return;
  OpenTerminal();
  if (Terminal().Interactive) return;
  // Nobody can answer the menu: say what to give instead, before anything is read or changed.
  size_t count = DosCommandLine().size();
  std::string line = count == 0 ? std::string(NoTerminalLine) : std::to_string(count) + TooManyParametersLine;
  RefuseBeforeTheRun(line);
}

void RefuseBadDriveMap() {
  // Every path of the run depends on the map: nothing is read or changed on a wrong one.
  if (!DosDriveMapProblem().empty()) RefuseBeforeTheRun(DosDriveMapProblem());
}

void ChooseOptions() {
  size_t count = DosCommandLine().size();
  RunState.SwitchCount = static_cast<uint8_t>(count > 255 ? 255 : count);
  if (MenuWanted()) {
    OptionMenu();
  } else {
    ParseSwitches();
  }
  // The menu without room for a copy could not pack: limits that drop messages would leave holes.
  if (BoardLimits.Any && !RunOptions.PackText)
    FatalError(DiskRoomMessage(RunCounters.MessageBaseSize / 1024 + 1, BoardLimitsRoomMessage));
}


bool ClockIsSane() {
  DosDateTime today = DosNow();
  DosDateTime built;
  if (!DosProgramFileDate(built)) return true;
  return DayNumberOf(today.Year, today.Month, today.Day) >= DayNumberOf(built.Year, built.Month, built.Day);
}

// ZELVORA.CFG, read once before the base is touched: a wrong line ends the run with nothing changed.
void ReadBoardLimitsFile() {
  std::string error;
  if (!ReadBoardLimits(InBase(BoardLimitsFileName), error)) FatalError(error);
}

void ReadInstallation() {
  RunState.StartDirectory = DosCurrentDirectory(CurrentDrive());
  LocateFrontDoorSystem();
  RefuseTwoSpellings(FrontDoorSetup.SystemPath.View(), {"FD.SYS"});
  ReadFrontDoorSetup();
}

void PrepareRun() {
  // Start-up asks many questions of a few directories and waits for nobody: each is read once
  // (until the settling or the clean-up changes a name).
  DosKeptListings kept;
  StartUpScreen();
  SetRunDefaults();
  if (!ClockIsSane()) FatalError(ClockMessage);
  if (BiosMemoryKb() < 512) FatalError(MemorySizeMessage);
  ReadInstallation();
  CheckOwnAddress();
  CheckFolderSys();
  ChooseTempDirectory();
  // Before the settling, which may rename files: with two spellings it cannot tell which base it
  // would finish.
  RefuseTwoSpellingsOfTheBase(FrontDoorSetup.QuickBbsPath.View());
  ReadBoardLimitsFile();
  TakeBaseAndSettle();
  ProbeAndMeasureBase();
  ApplyMemoryRule();
  EnterMessageBaseDirectory();
  ReclaimEarlierLeftovers();
  ApplyDiskRule();
  FindLinker();
  RunState.HasLastRead = FileExists(InBase("LASTREAD.BBS"));
  RunState.HasWarningTemplate = FileExists(FrontDoorSetup.QuickBbsPath.Str() + "\\" + "ZELVORA.MSG");
  DateWindow.FirstDateText = "";
  DateWindow.LastDateText = "";
}

// The sort phase is timed around the whole phase by the program's own work: the time its screen
// waits for a person (the new-mail announcements, the warnings' alert boxes) does not count.
void SortAndFinish() {
  // A dry run shows what the sort and the rotation do; the reply linker is not the program's own.
  if (DryRunAsked()) RunOptions.RunLinker = false;
  WorkClock phase = StartWorkClock();
  SortMessageBase();
  RunCounters.SortSeconds = WorkSeconds(phase);
  int32_t dropped = RunCounters.MessageCount - RunCounters.MessagesWritten;
  RunCounters.MessagesDropped = dropped > 0 ? dropped : 0;
  if (DryRunAsked()) NoteDryRunSortPhase();
  RotateFileSet();
  RunCounters.TextBlocksAfter = static_cast<int32_t>(TotalFileSize(InBase("MSGTXT.BBS")) / MsgTxtBlockSize);
  FinishRun();
  // A report that did not reach its reader is a dry run that failed.
  if (DryRunAsked() && !PrintDryRunReport()) FatalErrorOccurred = true;
  NormalExit();
}

void RunZelvora() {
  RefuseBadDriveMap();
  RefuseMenuWithoutTerminal();
  PrepareRun();
  ChooseOptions();
  SortAndFinish();
}
