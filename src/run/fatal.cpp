// Fatal errors, the exit handler and the end of a run.
//
// The error box is centred on rows 10 to 12 for messages of up to 70 characters. A longer one
// (messages are cut to 80) would push the box off the left edge, so it is set at column 2: up to
// 72 characters on one line, longer ones on two lines (broken at a blank where the halves fit,
// a file path stays whole) in a box to row 13. The line on standard error has no such limit: it
// carries the whole message, cleaned for a plain line (platform/terminal/clean_lines.h).
#include "core/fatal.h"
#include "msgbase/new_files.h"
#include "msgbase/reader_lock.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/frontdoor_setup.h"
#include "core/run_state.h"
#include "core/sound_window.h"
#include "platform/files/break_check.h"
#include "platform/terminal/clean_lines.h"
#include "platform/files/dos_dry_run.h"
#include "platform/files/dos_fs.h"
#include "platform/system/host_start.h"
#include "platform/terminal/terminal.h"
#include "run/fatal_test_hooks.h"
#include "run/switches.h"
#include "support/file_failure.h"
#include "support/file_utils.h"
#include "support/text_utils.h"
#include "ui/console.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/sound.h"

void (*FatalErrorHook)(const std::string& message) = nullptr;
bool FatalErrorOccurred = false;

namespace {

const char DryRunStopLine[] = "dry run: a run with these switches would stop here; nothing was changed";
const char DryRunNotePrefix[] = "dry run: ";

bool ExitHandlerArmed = false;
bool InFatalError = false;
bool RunsEndInProcess = false;
std::string FatalErrorMessage;  // of the fatal error under way, for a caller in the same process
std::string FatalErrorLine;     // its line for the shell, without "zelvora: "
// A fatal error shown in the box on a terminal, to be written once more as a line when the
// terminal is given back: the box lasts three seconds and shows at most 80 characters.
std::string MessageForTheShell;
// Notes and warnings of a run that goes on, for the shell: kept on a terminal until it is given
// back.
std::vector<std::string> LinesForTheShell;
const char WarningPrefix[] = "warning: ";

const char ErrorTitle[] = "\xB4 error \xC3";
const char ByePrefix[] = "Bye, ";
const char RuntimeErrorPrefix[] = "Kestrel runtime error ";

struct FaultText {
  int Code;
  const char* Message;
};
const FaultText FaultTexts[] = {
    {200, "Division by zero"},
    {201, "Range check error"},
    {202, "Stack overflow"},
    {203, "No more heap memory available"},
    {204, "Invalid pointer operation"},
    {205, "Floating point overflow"},
    {206, "Floating point underflow"},
    {207, "Invalid floating point operation"},
    {208, "Overlay manager not installed"},
    {209, "Overlay file read error"},
    {255, "Ctrl-Break detected"},
};
// A break, and what the shell is told when a signal stood for it.
constexpr int BreakCode = 255;
const char InterruptSuffix[] = " (SIGINT)";
const char TerminatedMessage[] = "Stopped by a termination signal (SIGTERM)";
const char HangUpMessage[] = "Stopped: the terminal has gone (SIGHUP)";
const char QuitMessage[] = "Stopped by a quit signal (SIGQUIT)";
// An uncaught exception of another kind than the two the run time maps itself.
constexpr int UnhandledExceptionCode = 217;

// Lines for EmergencyEnd, which must not allocate.
const char EmergencyHeapLine[] = "zelvora: No more heap memory available";
const char EmergencyFaultLine[] = "zelvora: run-time fault while ending the run";

constexpr int BoxTop = 10;
constexpr int MaxLineLength = 72;  // inside a box from column 2 to 77

struct ErrorBoxLayout {
  int Left = 0;
  int Right = 0;
  int Bottom = BoxTop + 2;
  std::string Lines[2];
  int LineCount = 1;
};

// Two halves of a long message: at the last blank that leaves both halves short enough, else
// after 72 characters.
void SplitLongMessage(std::string_view message, ErrorBoxLayout& layout) {
  size_t cut = MaxLineLength;
  size_t rest = cut;
  for (size_t blank = MaxLineLength; blank > 0; --blank) {
    if (message[blank] == ' ' && message.size() - blank - 1 <= MaxLineLength) {
      cut = blank;
      rest = blank + 1;
      break;
    }
  }
  layout.Lines[0] = std::string(message.substr(0, cut));
  layout.Lines[1] = std::string(message.substr(rest));
  layout.LineCount = 2;
}

ErrorBoxLayout LayOutErrorBox(std::string_view message) {
  ErrorBoxLayout layout;
  int width = static_cast<int>(message.size()) + 4;
  layout.Left = (80 - width) / 2 - 1;
  if (layout.Left >= 2) {
    layout.Right = layout.Left + width - 1;
    layout.Lines[0] = std::string(message);
    return layout;
  }
  layout.Left = 2;
  if (static_cast<int>(message.size()) <= MaxLineLength) {
    layout.Right = layout.Left + width - 1;
    layout.Lines[0] = std::string(message);
    return layout;
  }
  layout.Right = 77;
  layout.Bottom = BoxTop + 3;
  SplitLongMessage(message, layout);
  return layout;
}

void PaintDesktopAndStatusRow() {
  FillArea(1, 2, 80, 24, GlyphDesktop, AttrWindow);
  ClearStatusLine();
}

void ReportOnStandardError(const std::string& message) {
  if (std::fprintf(stderr, "zelvora: %s\n", CleanStderrLine(message).c_str()) < 0) {
    // Standard error is gone; the exit code still tells.
  }
}

// A line of a run that goes on: on standard error without a terminal at once, else once the
// terminal is given back.
void LineForTheShell(const std::string& line) {
  if (Terminal().Interactive) {
    LinesForTheShell.push_back(line);
  } else {
    ReportOnStandardError(line);
  }
}

void OnHeapExhausted() {
  FatalErrorExitHandler(203);
  EmergencyEnd(EmergencyHeapLine);
}

int CodeOfCurrentException() {
  std::exception_ptr current = std::current_exception();
  if (!current) return UnhandledExceptionCode;
  try {
    std::rethrow_exception(current);
  } catch (const std::bad_alloc&) {
    return 203;
  } catch (const std::out_of_range&) {
    return 201;
  } catch (const std::length_error&) {
    return 201;
  } catch (...) {
    return UnhandledExceptionCode;
  }
}

void OnTerminate() {
  FatalErrorExitHandler(CodeOfCurrentException());
  EmergencyEnd(EmergencyFaultLine);
}

// In place of the end of the process: the way out is ready for the next run of the caller.
[[noreturn]] void ReturnToCaller() {
  bool failed = FatalErrorOccurred;
  std::string message = std::move(FatalErrorMessage);
  std::string line = std::move(FatalErrorLine);
  FatalErrorMessage.clear();
  FatalErrorLine.clear();
  MessageForTheShell.clear();
  LinesForTheShell.clear();
  FatalErrorOccurred = false;
  InFatalError = false;
  NewFiles = NewFilesRecord();
  // A run that ended early may still hold the base it took at its start.
  ReleaseMessageBase();
  if (failed) throw FatalErrorRaised{std::move(message), std::move(line)};
  throw RunEnded{};
}

}  // namespace

std::string FaultMessage(int code) {
  for (const FaultText& fault : FaultTexts)
    if (fault.Code == code) return fault.Message;
  return RuntimeErrorPrefix + NumberText(code, 0).Str();
}

void ShowGoodbye() {
  const auto& name = FrontDoorSetup.SysopFirstName;
  std::string text = ByePrefix + name.Str() + ".";
  WriteAt((80 - (name.Length() + 6)) / 2 + 1, 25, text, AttrStatus);
}

void CloseScreenEffect() {
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  CurrentAttribute = 0x07;
  MoveCursor(1, 13);
  ClearToLineEnd();
  for (int step = 0; step < 12; ++step) {
    ScrollArea(1, 1, 80, 12, 1, 0x00, false);
    ScrollArea(1, 14, 80, 25, 1, 0x00, true);
    Pause(150);
  }
}

void ShowErrorBox(std::string_view message) {
  std::string text(message.substr(0, 80));
  PaintDesktopAndStatusRow();
  ErrorBoxLayout layout = LayOutErrorBox(text);
  CurrentAttribute = AttrErrorFrame;
  DrawBox(layout.Left, BoxTop, layout.Right, layout.Bottom, true);
  WriteAt(layout.Left + 2, BoxTop, ErrorTitle, AttrErrorFrame);
  for (int i = 0; i < layout.LineCount; ++i)
    WriteAt(layout.Left + 2, BoxTop + 1 + i, layout.Lines[i], PaletteAttribute(AttrAlert));
  if (!FrontDoorSetup.SysopFirstName.Empty()) ShowGoodbye();
  if (SoundAllowed()) Siren();
  NoticePause(3000);
}

void DeleteHalfWrittenFiles() {
  HostFreeReserveDescriptor();  // a run out of descriptors needs one to find its files
  DiscardNewFiles();
}

const std::string& FatalErrorLineUnderWay() { return FatalErrorLine; }

void FatalError(std::string_view message) { FatalErrorWithLine(message, message); }

void FatalFileError(std::string_view message, std::string_view dosPath) {
  FatalErrorWithLine(message, std::string(message) + FailureReason(dosPath));
}

void FatalLastFileError(std::string_view message) {
  FatalErrorWithLine(message, std::string(message) + LastFailureReason());
}

void FatalErrorWithLine(std::string_view message, std::string_view line) {
  std::string whole(message);
  std::string text(message.substr(0, 80));
  std::string shellLine(line);
  FatalErrorLine = shellLine;
  if (FatalErrorHook) FatalErrorHook(whole);
  if (InFatalError) {
    std::string emergency = "zelvora: " + CleanStderrLine(shellLine);
    EmergencyEnd(emergency.c_str());
  }
  InFatalError = true;
  FatalErrorOccurred = true;
  FatalErrorMessage = whole;
  FatalErrorLine = shellLine;
  // The clean-up below must not be cut short by another Ctrl-Break.
  SetBreakCheck(false);
  ShowErrorBox(text);
  if (Terminal().Interactive) {
    MessageForTheShell = shellLine;
  } else {
    ReportOnStandardError(shellLine);
    // The message is the one the real run would stop with; say that this one changed nothing. The
    // offender listing only reads: it is no run of any switches.
    if (DosDryRunActive() && DryRunAsked()) ReportOnStandardError(DryRunStopLine);
  }
  // The error box waited: what the clean-up deletes is looked for anew.
  DosForgetListings();
  DeleteHalfWrittenFiles();
  FillArea(1, 2, 80, 24, GlyphDesktop, AttrWindow);
  NormalExit();
}

void NormalExit() {
  SetBreakCheck(false);
  SelectDrive(RunState.StartDrive);
  if (!RunState.StartDirectory.Empty() && !DosChangeDirectory(RunState.StartDirectory.View())) {
    // Passed over: the process ends in the directory it has.
  }
  if (!RunOptions.RunLinker) CloseScreenEffect();
  RestoreScreen(RunState.SavedScreen);
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  CurrentAttribute = RunState.SavedTextAttribute;
  MoveCursor(RunState.SavedCursorColumn, RunState.SavedCursorRow);
  RestoreCursor();
  PresentScreen();
  CloseTerminal();
  for (const std::string& line : LinesForTheShell) ReportOnStandardError(line);
  LinesForTheShell.clear();
  if (!MessageForTheShell.empty()) ReportOnStandardError(MessageForTheShell);
  if (RunsEndInProcess) ReturnToCaller();
  std::exit(FatalErrorOccurred ? 1 : 0);
}

void EndRunsInProcess(bool inProcess) { RunsEndInProcess = inProcess; }

void WarnTheShell(std::string_view warning) { LineForTheShell(WarningPrefix + std::string(warning)); }

void NoteOnStandardError(std::string_view note, std::string_view dryRunNote) {
  // A dry run changed nothing: its note tells what the run would do.
  LineForTheShell(DosDryRunActive() ? DryRunNotePrefix + std::string(dryRunNote) : std::string(note));
}

void InstallExitHandler() {
  ExitHandlerArmed = true;
  std::set_new_handler(OnHeapExhausted);
  std::set_terminate(OnTerminate);
  InstallFaultTraps(FatalErrorExitHandler);
}

void FatalErrorExitHandler(int code) {
  if (code == 0 || !ExitHandlerArmed) return;
  ExitHandlerArmed = false;
  if (code != BreakCode) FatalError(FaultMessage(code));
  switch (LastBreakCause()) {
    case BreakCause::CtrlBreak:
      FatalError(FaultMessage(code));
    case BreakCause::Interrupt:
      FatalErrorWithLine(FaultMessage(code), FaultMessage(code) + InterruptSuffix);
    case BreakCause::Terminate:
      FatalError(TerminatedMessage);
    case BreakCause::Quit:
      FatalError(QuitMessage);
    case BreakCause::HangUp:
      // Nobody sees the box or hears the siren: the run ends at once, and its lock goes with it.
      CloseTerminal();
      FatalError(HangUpMessage);
  }
  FatalError(FaultMessage(code));
}
