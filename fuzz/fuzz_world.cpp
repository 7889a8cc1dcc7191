// The fuzz targets' run world; see fuzz_world.h.
#include "fuzz_world.h"

#include <dirent.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/fatal.h"
#include "core/frontdoor_setup.h"
#include "core/run_state.h"
#include "dates/date_time.h"
#include "dates/date_window.h"
#include "fixtures/fake_terminal.h"
#include "menu/menu_context.h"
#include "msgbase/reader_lock.h"
#include "netmail/warning_netmail.h"
#include "platform/system/dos_clock.h"
#include "platform/files/dos_env.h"
#include "platform/files/dos_fs.h"
#include "faultfs/fault_fs.h"
#include "platform/files/host_open_files_test_hooks.h"
#include "platform/system/dos_memory.h"
#include "run/fatal_test_hooks.h"
#include "textrules/replacement_list.h"

namespace {

namespace fs = std::filesystem;

FakeClock Clock;
DosDateTime Today;  // of every run of this process

// The healthy base of the installation: two boards, a reply, an echomail message.
FixtureBase HealthyBase() {
  FixtureBase base;
  FixtureMessage first;
  first.Text = "Hello all.\r";
  FixtureMessage second;
  second.Board = 2;
  second.Date = "12-31-95";
  second.Subject = "Re: Hello";
  second.Text = "Hi.\r" + OriginLine("Local", "2:280/1");
  FixtureMessage third;
  third.Date = "06-01-96";
  third.To = "Jan Smit";
  base.Messages = {first, second, third};
  return base;
}

// Noon of the day after the fuzz program was built: late enough for the start-up's clock check,
// and the same for every run of one program, so that a finding can be run again.
DosDateTime DayAfterTheBuild() {
  DosDateTime built;
  if (!DosProgramFileDate(built)) built = DosNow();
  uint16_t year = 0, month = 0, day = 0;
  DateOfDayNumber(DayNumberOf(built.Year, built.Month, built.Day) + 1, year, month, day);
  DosDateTime today;
  today.Year = year;
  today.Month = static_cast<uint8_t>(month);
  today.Day = static_cast<uint8_t>(day);
  today.DayOfWeek = static_cast<uint8_t>(WeekdayOf(year, month, day));
  today.Hour = 12;
  return today;
}

// The open descriptors of the process that name a file of the installation (the fuzzer keeps
// descriptors of its own, for its symbolizer for instance).
std::vector<std::string> OpenInstallationFiles() {
  const std::string& root = FuzzInstallation().Sandbox.Root.Path;
  std::vector<std::string> files;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (dirent* entry = readdir(dir)) {
      std::error_code error;
      std::string target = fs::read_symlink(std::string("/proc/self/fd/") + entry->d_name, error).string();
      if (target.compare(0, root.size(), root) == 0) files.push_back(target);
    }
    closedir(dir);
  }
  return files;
}

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "fuzz run: %s\n", what);
  std::fflush(stderr);
  __builtin_trap();
}

// The fuzzer ends the process with exit(): the installation's scratch directory goes with it.
struct FuzzInstallationRecord {
  Installation Made;
  FuzzInstallationRecord() {
    Made.Write(HealthyBase());
    Made.Sandbox.MakeDirectory(Made.Sandbox.DriveC, "FD/NETMAIL");
    // The cron environment of a sysop's run.
    setenv("FD", "C:\\FD", 1);
    unsetenv("TMP");
    unsetenv("TEMP");
    // Ends come back here, after their clean-up; the sandbox's short-cut hook would skip it.
    FatalErrorHook = nullptr;
    EndRunsInProcess(true);
    Today = DayAfterTheBuild();
    UseClock(&Clock);
    // No look through every process of the machine for holders of the base at every input: it
    // reads no input, and would slow each run down many times over.
    SetProcessTableForTest(Made.Sandbox.Root.File("no-proc"));
  }
};

}  // namespace

Installation& FuzzInstallation() {
  static FuzzInstallationRecord installation;
  return installation.Made;
}

void BeginFuzzRun() {
  Installation& installation = FuzzInstallation();
  InstallFakeTerminal(false);
  ResetRunRecords();
  SentWarnings.clear();
  FrontDoorSetup = FrontDoorSetupRecord();
  for (BoardFolderEntry& entry : BoardFolderMap) entry = BoardFolderEntry();
  ReplacementList = ReplacementListRecord();
  DateWindow = DateWindowRecord();
  MenuContext = MenuContextRecord();
  SetWriteFaultAfterBytes(-1);
  Clock.Current = Today;
  SetHeapArenaForTest(0);
  if (!DosChangeDirectory("C:\\")) Finding("the root of C: cannot be entered");
  std::error_code ignored;
  fs::remove_all(installation.BaseDir, ignored);
  fs::remove_all(installation.FdDir, ignored);
  fs::create_directories(installation.BaseDir);
  fs::create_directories(installation.FdDir + "/NETMAIL");
  installation.Write(HealthyBase());
}

std::string RunCatchingTheEnd(const std::function<void()>& run) {
  try {
    run();
  } catch (const FatalErrorRaised& raised) {
    return raised.Message;
  } catch (const RunEnded&) {
  }
  return "";
}

void EndFuzzRun(int32_t heapKeptForTheRun) {
  // A run that went through holds the base until its process ends; the next input is a new run.
  ReleaseMessageBase();
  std::vector<std::string> open = OpenInstallationFiles();
  if (!open.empty()) {
    for (const std::string& file : open) std::fprintf(stderr, "open: %s\n", file.c_str());
    Finding("a file of the run was left open");
  }
  if (HeapFreeBytes() != HeapArenaBytes - heapKeptForTheRun) Finding("heap arena bytes were not given back");
}

std::vector<std::string> SplitFuzzInput(const uint8_t* data, size_t size, size_t parts) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> pieces;
  while (pieces.size() + 1 < parts) {
    size_t at = input.find(FuzzFileSeparator);
    if (at == std::string_view::npos) break;
    pieces.emplace_back(input.substr(0, at));
    input.remove_prefix(at + FuzzFileSeparator.size());
  }
  pieces.emplace_back(input);
  return pieces;
}

void WriteInstallationFile(const std::string& relative, const std::string& bytes) {
  std::string path = FuzzInstallation().Sandbox.DriveC + "/" + relative;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) Finding("an input file cannot be written");
}

void EmptyMessageBaseDirectory() {
  const std::string& dir = FuzzInstallation().BaseDir;
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  fs::create_directories(dir);
}

namespace {

constexpr uint8_t KeepBackupsBit = 0x01;
constexpr uint8_t SubjectsAsTheyAreBit = 0x02;
constexpr uint8_t NamesAsTheyAreBit = 0x04;
constexpr uint8_t PurgeBit = 0x08;
constexpr uint8_t NoPackingBit = 0x10;
constexpr uint8_t NoWarningsBit = 0x20;
constexpr uint8_t LowerCaseNamesBit = 0x40;  // msgidx.bbs ..., as a base written on Linux

}  // namespace

RunOptionsRecord FuzzedSortOptions(uint8_t flags, bool brief) {
  RunOptionsRecord options;
  options.BriefDisplay = brief;
  options.KeepBackups = (flags & KeepBackupsBit) != 0;
  options.CleanSubjects = (flags & SubjectsAsTheyAreBit) == 0;
  options.FixNames = (flags & NamesAsTheyAreBit) == 0;
  options.PackText = (flags & NoPackingBit) == 0;
  options.SendWarnings = (flags & NoWarningsBit) == 0;
  if ((flags & PurgeBit) != 0) options.PurgeBefore = MinuteStampOf("01-01-91", "00:00");
  return options;
}

void WriteFuzzedBase(const std::vector<std::string>& pieces, uint8_t flags) {
  EmptyMessageBaseDirectory();
  FixtureNameCase spelling = (flags & LowerCaseNamesBit) != 0 ? FixtureNameCase::Lower : FixtureNameCase::Upper;
  const char* names[] = {"MSGIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS", "MSGINFO.BBS", "LASTREAD.BBS"};
  for (size_t i = 0; i < 5; ++i) {
    std::string path = "MSGBASE/" + FixtureFileName(names[i], spelling);
    if (i < pieces.size()) {
      WriteInstallationFile(path, pieces[i]);
    } else if (i < 4) {
      WriteInstallationFile(path, "");
    }
  }
  WriteInstallationFile("MSGBASE/" + FixtureFileName("MSGTOIDX.BBS", spelling), "");
  if (pieces.size() > 5) WriteInstallationFile("MSGBASE/ZELVORA.MSG", pieces[5]);
  RunState.HasWarningTemplate = pieces.size() > 5;
}
