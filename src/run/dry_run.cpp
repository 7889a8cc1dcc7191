// The dry run's start and its report; see dry_run.h.
#include "run/dry_run.h"

#include <cstdio>
#include <string>

#include "core/board_limits.h"
#include "core/frontdoor_setup.h"
#include "core/run_state.h"
#include "msgbase/export_lists.h"
#include "msgbase/file_set_names.h"
#include "msgbase/records.h"
#include "netmail/warning_netmail.h"
#include "platform/terminal/clean_lines.h"
#include "platform/files/dos_dry_run.h"
#include "platform/files/dos_drives.h"
#include "platform/files/dos_env.h"
#include "platform/files/dos_failure.h"
#include "platform/files/dos_file_io.h"
#include "platform/terminal/terminal.h"
#include "run/switches.h"
#include "support/text_utils.h"

namespace {

// A longer label is not cut: it gets no dots and pushes its value to the right.
constexpr size_t LabelWidth = 30;  // label and its dots

const char RealRunWouldStop[] = "zelvora: dry run: a real run as this user would stop: ";
const char MustBeWritable[] = " must be writable for this user (";

// Set by NoteDryRunSortPhase and read when the report is built; it stays 0 if that call is left
// out, and the report would then ask for 0 kb.
int64_t NewFileBytes = 0;

// The blank after the label counts towards the width: "warnings" gives 9 characters, so 21 dots
// follow, then a blank and the value.
std::string Line(const std::string& label, const std::string& value) {
  std::string line = label + " ";
  if (line.size() < LabelWidth) line.append(LabelWidth - line.size(), '.');
  return line + " " + value + "\n";
}

std::string Count(int64_t value) { return std::to_string(value); }

// The board counts of the MSGINFO.BBS that the run leaves behind (the dry run's, in memory).
bool NewBoardCounts(MsgInfoRecord& info) {
  RecordFile file;
  if (!RecordOpenForReading(file, BaseFilePath(MsgInfoFile, "BBS"), MsgInfoRecordSize)) return false;
  uint8_t bytes[MsgInfoRecordSize];
  // A file too short for one whole record counts as unread: info stays undecoded, and BoardLines
  // reports the boards as unknown.
  bool read = RecordRead(file, bytes, 1) == 1;
  RecordClose(file);
  if (read) DecodeMsgInfo(bytes, info);
  return read;
}

// The board lines are gathered first because the heading that goes in front of them needs the
// number of boards that hold messages.
std::string BoardLines() {
  MsgInfoRecord info;
  if (!NewBoardCounts(info)) return Line("boards", "unknown (MSGINFO.BBS not read)");
  std::string lines;
  int boards = 0;
  for (int board = 1; board <= BoardCount; ++board) {
    // Boards are numbered from 1 but this array starts at 0: board 1 is at index 0.
    int count = info.BoardCounts[board - 1];
    if (count == 0) continue;
    ++boards;
    std::string title = BoardTitle(static_cast<uint8_t>(board));
    lines += "  board " + AlignedNumber(board, 3).Str() + " " + AlignedNumber(count, 6).Str() + " messages" +
             (title.empty() ? "" : "  " + CleanUtf8Line(title)) + "\n";
  }
  return Line("boards with messages", Count(boards)) + lines;
}

std::string WarningLines() {
  // The heading takes its number from the run counter, the lines below it come from the
  // SentWarnings list; the two agree only as long as each warning is entered in both.
  std::string lines = Line("warnings", Count(RunCounters.WarningsSent));
  for (const SentWarning& w : SentWarnings) {
    std::string subject = w.Subject.empty() ? "" : ", \"" + w.Subject + "\"";
    lines += "  to " + CleanUtf8Line(w.Name + ", " + w.Address) + " for message " + Count(w.MessageNumber) +
             " of board " + Count(w.Board) + " (" + CleanUtf8Line(w.DateText + subject) + ") as " +
             CleanUtf8Line(w.NetmailFile) + "\n";
  }
  return lines;
}

// A limit of 0 means that the board has none, so it shows as a dash and not as a number.
std::string Limit(uint16_t value) { return value == 0 ? std::string("-") : Count(value); }

// Only with a ZELVORA.CFG: each board with a limit that held messages, its limits and what they
// dropped. Boards with limits but no messages have nothing to show.
std::string BoardLimitLines() {
  if (!BoardLimits.Present) return "";
  const RunCountersRecord& c = RunCounters;
  std::string lines = Line("dropped by count", Count(c.DroppedByCount));
  std::string boards;
  int shown = 0;
  for (int board = 1; board <= BoardCount; ++board) {
    // The limit and drop tables are indexed by the board number itself, unlike BoardCounts in
    // BoardLines, which needs board - 1.
    const uint16_t days = BoardLimits.Days[board];
    const uint16_t most = BoardLimits.MostMessages[board];
    if (days == 0 && most == 0) continue;
    const int32_t byAge = BoardDrops.ByAge[board];
    // Either number is enough to list the board: one with nothing selected still appears when
    // messages were dropped from it by age.
    if (BoardDrops.Selected[board] == 0 && byAge == 0) continue;
    ++shown;
    boards += "  board " + AlignedNumber(board, 3).Str() + " days " + Limit(days) + ", messages " +
              Limit(most) + ": dropped " + Count(byAge) + " by age, " + Count(BoardDrops.ByCount[board]) +
              " by count\n";
  }
  return lines + Line("boards limited", Count(shown)) + boards;
}

std::string Yes(bool on) { return on ? "yes" : "no"; }

}  // namespace

void BeginDryRun() {
  DosBeginDryRun();
  StayHeadless();
}

// The figure is kept here because the report is built only after the rotation, when the new files
// have taken the old names.
void NoteDryRunSortPhase() { NewFileBytes = DosDryRunNewBytes(); }

// The text is built from the counters and from MSGINFO.BBS as it stands at the call. Called before
// the rotation, it would show the board counts of the old base beside the counters of the new one.
std::string DryRunReport() {
  const RunCountersRecord& c = RunCounters;
  std::string base = CleanUtf8Line(DisplayPath(FrontDoorSetup.QuickBbsPath.View()).Str());
  std::string report = "Dry run of zelvora on " + base + ": nothing was changed. The run would do this.\n";
  report += Line("switches", SelectedSwitchesText());
  // A repair reads the headers instead of the index.
  report += Line(RunOptions.Repair ? "messages in the headers" : "messages in the index", Count(c.MessageCount));
  if (RunOptions.Repair) {
    report += Line("headers not in the index", Count(c.HeadersUnlisted));
    report += Line("texts lost", Count(c.TextsLost));
  }
  report += Line("messages written", Count(c.MessagesWritten));
  // Two counters share this line: messages dropped as unnumbered are counted in with the deleted
  // ones.
  report += Line("dropped as deleted", Count(c.DroppedDeleted + c.DroppedUnnumbered));
  report += Line("dropped by age", Count(c.DroppedByAge));
  report += BoardLimitLines();
  report += Line("dropped, date unreadable", Count(c.DroppedUndated));
  report += Line("dropped, header unreadable", Count(c.DroppedUnreadable));
  report += BoardLines();
  report += Line("subject changes", Count(c.SubjectChanges));
  report += Line("case changes", Count(c.CaseChanges));
  report += Line("name changes", Count(c.NameChanges));
  report += Line("replies linked", Count(c.RepliesLinked));
  report += WarningLines();
  report += Line("export list entries dropped", Count(ExportEntriesDropped()));
  report += Line("text file packed", Yes(RunOptions.PackText));
  report += Line("old files kept as .BAK", Yes(RunOptions.KeepBackups));
  // The need is rounded up and the free space down, so that neither looks better than it is: 2049
  // bytes needed show as 3 kb, 2047 bytes free as 1 kb.
  report += Line("disk space needed", Count((NewFileBytes + 1023) / 1024) + " kb for the new files (" +
                                           Count(c.DiskFreeBytes / 1024) + " kb free)");
  return report;
}

bool PrintDryRunReport() {
  std::string report = DryRunReport();
  // The flush is part of the test because fputs may only fill the buffer; a full device can show
  // up as late as here.
  bool printed = std::fputs(report.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
  std::string host;
  int error = 0;
  if (DosDryRunWriteRefusal(host, error)) {
    // The dry run went on where the real run may not write: the first such file or directory.
    std::string dosPath;
    // A host path that has no DOS form is shown as it is.
    std::string shown = DosPathOfHost(host, dosPath) ? DisplayPath(dosPath).Str() : host;
    std::string line = RealRunWouldStop + CleanStderrLine(shown) + MustBeWritable + DosErrorText(error) + ")\n";
    // A failure here does not change the result, which speaks for standard output alone.
    if (std::fputs(line.c_str(), stderr) < 0) {
      // Standard error is gone; the report said the rest.
    }
  }
  return printed;
}
