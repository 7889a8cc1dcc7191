// The reply linker's run (see linker_run.h): the start of the child through the platform layer,
// the screens around it, and the messages for its start result.
#include "toolrun/linker_run.h"

#include <cstdio>
#include <vector>

#include "core/fatal.h"
#include "core/run_state.h"
#include "core/sound_window.h"
#include "menu/line_editor.h"
#include "platform/files/child_program.h"
#include "platform/files/dos_fs.h"
#include "platform/terminal/terminal.h"
#include "support/file_utils.h"
#include "support/text_utils.h"
#include "ui/console.h"
#include "ui/screen.h"
#include "ui/sound.h"

namespace {

const char LinkerTail[] = " link -t -a";
const char AttemptText[] = " attempt to execute ";
constexpr size_t TailCapacity = 126;  // what a DOS command tail holds

struct CodeMessage {
  uint16_t Code;
  const char* Message;
};
const CodeMessage ExecMessages[] = {
    {1, "Swap error (no swap storage, EMS error)"},
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Invalid file handle"},
    {8, "Insufficient memory"},
    {12, "Invalid file access mode"},
    {15, "Invalid drive number"},
    {17, "Cannot rename across drives"},
};
const char OtherErrorPrefix[] = "DOS error #";
const char LinkerFailedStart[] = "the message base is sorted; the reply linker ";
const char LinkerFailedEnd[] = " could not be run: ";
const char OtherErrorSuffix[] = " encountered";

struct BoxLine {
  int Column;
  int Row;
  const char* Text;
};
const BoxLine RefusalLines[] = {
    {18, 9, "\xFE Unfortunately the program's attempt to swap"},
    {20, 10, "to EMS memory or harddisk has failed."},
    {18, 12, "Probably there's not enough EMS memory or"},
    {18, 13, "swap disk space available."},
    {18, 15, "Please start \"tsutil link -t -a\" or any other"},
    {18, 16, "message maintenance program of your choice"},
    {18, 17, "manually after the program has terminated."},
};
// Why the last ExecSwapped could not start its program, in the host's words; empty when the DOS
// code says all there is.
std::string LastStartFailureWhy;

const char RefusalKeyHint[] = "Hit [space bar] to continue...";
// Without a terminal nobody sees the box; cron passes this line on to the sysop instead.
const char RefusalLogLine[] =
    "zelvora: the reply linker was not run: no process could be created for it; "
    "please start \"tsutil link -t -a\" manually\n";

std::vector<std::string> TailWords(std::string_view tail) {
  tail = tail.substr(0, TailCapacity);
  std::vector<std::string> words;
  size_t start = 0;
  while (start < tail.size()) {
    size_t blank = tail.find(' ', start);
    if (blank == std::string_view::npos) blank = tail.size();
    if (blank > start) words.emplace_back(tail.substr(start, blank - start));
    start = blank + 1;
  }
  return words;
}

// The screen found at start, the cursor where it was, and the highlighted line below it.
void ShowStartScreenWithNotice(const std::string& notice) {
  CloseScreenEffect();
  RestoreScreen(RunState.SavedScreen);
  CurrentAttribute = RunState.SavedTextAttribute;
  RestoreCursor();
  MoveCursor(RunState.SavedCursorColumn, RunState.SavedCursorRow);
  WriteLineEnd();
  CurrentAttribute = AttrStatus;
  WriteText(notice);
  CurrentAttribute = RunState.SavedTextAttribute;
  WriteLineEnd();
}

void ShowRefusal() {
  DrawRefusalBox();
  if (SoundAllowed()) Siren();
  ClearStatusLine();
  WriteAt(26, 25, RefusalKeyHint, AttrStatus);
  if (!Terminal().Interactive && std::fputs(RefusalLogLine, stderr) < 0) {
    // Standard error is gone; the run ends normally all the same.
  }
  WaitOrKey(20);
  FillArea(15, 7, 67, 21, GlyphDesktop, AttrWindow);
}

}  // namespace

uint16_t ExecSwapped(std::string_view path, std::string_view tail) {
  ChildRunResult result = RunChildProgram(path, TailWords(tail), DosCurrentDirectory(CurrentDrive()));
  LastStartFailureWhy = result.Why;
  switch (result.Start) {
    case ChildStart::Ran: return 0;
    case ChildStart::NoResources: return ExecRefused;
    case ChildStart::Failed: break;
  }
  return result.DosError;
}

std::string ExecResultMessage(uint16_t code) {
  for (const CodeMessage& entry : ExecMessages)
    if (entry.Code == code) return entry.Message;
  return OtherErrorPrefix + NumberText(code, 0).Str() + OtherErrorSuffix;
}

void DrawRefusalBox() {
  CurrentAttribute = PaletteAttribute(AttrDialog);
  DrawBox(16, 8, 64, 18, true);
  for (const BoxLine& line : RefusalLines) WriteAt(line.Column, line.Row, line.Text, CurrentAttribute);
}

void RunLinkerStep() {
  if (!RunOptions.RunLinker || RunState.LinkerPath.Empty()) return;
  SaveScreen(RunState.WorkScreen);
  std::string notice = AttemptText + DisplayPath(RunState.LinkerPath.View()).Str() + " ";
  ShowStartScreenWithNotice(notice);
  LendTerminal(notice);
  uint16_t code = ExecSwapped(RunState.LinkerPath.View(), LinkerTail);
  ReclaimTerminal();
  HideCursor();
  RestoreScreen(RunState.WorkScreen);
  PresentScreen();
  if (code == ExecRefused) {
    ShowRefusal();
  } else if (code != 0) {
    // The base is complete and in place: the line for the shell says so, and whose failure it is.
    std::string host;
    if (!DosHostPath(RunState.LinkerPath.View(), host)) host = DisplayPath(RunState.LinkerPath.View()).Str();
    std::string why = LastStartFailureWhy.empty() ? ExecResultMessage(code) : LastStartFailureWhy;
    FatalErrorWithLine(ExecResultMessage(code), LinkerFailedStart + host + LinkerFailedEnd + why);
  }
}
