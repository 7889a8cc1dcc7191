// The run report for FrontDoor's log (see run_report.h). Every text of the log is made here from
// the run's counters and the clock; the lines still go out through the log's one cleaning rule.
#include "run/run_report.h"

#include <string_view>

#include "core/fatal.h"
#include "core/frontdoor_setup.h"
#include "core/run_state.h"
#include "dates/date_time.h"
#include "platform/terminal/clean_lines.h"
#include "platform/files/dos_fs.h"
#include "support/file_failure.h"
#include "support/text_utils.h"

namespace {

const char ProgramName[] = "Zelvora [2.2]";
const char RunTimeLabel[] = "program run time ... ";
const char SortedLabel[] = "messages sorted .... ";
const char DroppedLabel[] = "messages dropped ... ";
const char RateLabel[] = "performance ........ ";
const char RateUnit[] = " messages per second";
const char SpaceLabel[] = "diskspace saved .... ";
const char SpaceUnit[] = " percent";
const char WarningsLabel[] = "warnings sent ...... ";
const char CaseLabel[] = "case changes ....... ";
const char SubjectLabel[] = "subject changes .... ";
const char NameLabel[] = "name changes ....... ";
const char TextsLostLabel[] = "texts lost ......... ";
const char RepliesLabel[] = "replies linked ..... ";
const char NoReportMessage[] = "Unable to write the report to ";
const char FullnessStart[] = "the message base is ";
const char FullnessMiddle[] = " percent full (";
const char FullnessEnd[] = "); limit its busy boards in ZELVORA.CFG (see README)";
// Fullness is judged against each of these limits separately; one of them at the warning
// percentage is enough for the warning.
constexpr int32_t HudsonMostMessages = 32767;
constexpr int32_t HudsonMostTextBlocks = 65535;
constexpr int32_t FullnessWarningPercent = 90;

// Characters from..to (1-based, both included) of text; what lies beyond its end is left out.
std::string_view Characters(std::string_view text, size_t from, size_t to) {
  // A start past the end must return early, because substr throws when its start lies beyond the
  // text; an end past the text is simply clipped by substr.
  if (from > text.size()) return {};
  return text.substr(from - 1, to - from + 1);
}

// "Sat, 21 Dec 1991, 09:05:07" gives "Sat 21 Dec 91, ".
std::string HeadingDate(std::string_view now) {
  // The three cuts drop the comma after the weekday and the century: "Sat", then " 21 Dec ", then
  // "91, ".
  std::string date(Characters(now, 1, 3));
  date += Characters(now, 5, 12);
  date += Characters(now, 15, 18);
  return date;
}

std::string Plain(const Text& text) { return TrimLeading(text.View()).Str(); }

}  // namespace

void ComputeMessagesPerSecond() {
  // Has to run before MakeRunTimeText, which takes the whole minutes out of SortSeconds: 1200
  // messages in 90 seconds are 13.33 a second, but with only the 30 left over they would come out
  // as 40. A phase of zero seconds gives the rate 0 instead of a division by zero.
  long double written = RunCounters.MessagesWritten;
  RunCounters.MessagesPerSecond = RunCounters.SortSeconds > 0 ? written / RunCounters.SortSeconds : 0;
}

// Splits SortSeconds in place, so it is good for one call a run: 125.5 seconds become RunMinutes 2
// with 5.5 left in SortSeconds, and a second call would see only the 5.5. Exactly 60 seconds still
// count as seconds, and RunMinutes is then left as it was.
ShortString<25> MakeRunTimeText() {
  std::string text;
  if (RunCounters.SortSeconds > 60.0L) {
    long double minutes = RunCounters.SortSeconds / 60.0L;
    // The cast drops the fraction; the cap comes first because converting a value that uint16_t
    // cannot hold is undefined.
    RunCounters.RunMinutes = minutes >= 65535.0L ? 65535 : static_cast<uint16_t>(minutes);
    RunCounters.SortSeconds -= static_cast<long double>(RunCounters.RunMinutes) * 60.0L;
    text = AlignedNumber(RunCounters.RunMinutes, 4).Str() + " minute";
    if (RunCounters.RunMinutes > 1) text += "s";
    text += " " + RealText(RunCounters.SortSeconds, 0, 1).Str();
  } else {
    text = RealText(RunCounters.SortSeconds, 5, 1).Str();
  }
  text += " seconds";
  return ShortString<25>(text);
}

// Reads the clock anew on each call, so the lines of one report can carry different seconds. The
// digits are picked by position from the date text and joined with the country's separator: mark
// '#' at 09:05:07 gives "#  9:05:07  " where that is a colon.
ShortString<30> LogLinePrefix(char mark) {
  ShortString<26> now = CurrentDateTimeText();
  std::string_view text = now.View();
  const char separator = CountrySettings.TimeSeparator;
  std::string prefix(1, mark);
  prefix += ' ';
  prefix += Characters(text, 19, 20);
  prefix += separator;
  prefix += Characters(text, 22, 23);
  prefix += separator;
  prefix += Characters(text, 25, 26);
  prefix += "  ";
  // Index 2, after the mark and a blank, is the tens digit of the hour; only that zero is blanked,
  // so midnight still shows one 0.
  if (prefix.size() >= 3 && prefix[2] == '0') prefix[2] = ' ';
  return ShortString<30>(prefix);
}

std::string BaseFullnessWarning(int32_t messages, int32_t textBlocks) {
  // Compared as whole numbers: 90 % of 32,767 is 29,490.3, so 29,491 messages are the first to warn.
  const bool messagesFull = int64_t{messages} * 100 >= int64_t{HudsonMostMessages} * FullnessWarningPercent;
  // The same rule for blocks: 90 % of 65,535 is 58,981.5, so 58,982 blocks are the first to warn.
  const bool blocksFull = int64_t{textBlocks} * 100 >= int64_t{HudsonMostTextBlocks} * FullnessWarningPercent;
  if (!messagesFull && !blocksFull) return "";
  // Compares the two shares by cross-multiplying, in 64 bits so that large counts don't overflow;
  // a tie names the messages. With 29,491 messages and 60,000 blocks the blocks are nearer their
  // limit, and the text says 91 percent.
  const bool byMessages = int64_t{messages} * HudsonMostTextBlocks >= int64_t{textBlocks} * HudsonMostMessages;
  const int32_t held = byMessages ? messages : textBlocks;
  const int32_t most = byMessages ? HudsonMostMessages : HudsonMostTextBlocks;
  // Rounded down, so 32,766 messages show as 99 percent; the fuller share has passed the
  // threshold, so the figure is never below 90.
  const int64_t percent = int64_t{held} * 100 / most;
  return FullnessStart + std::to_string(percent) + FullnessMiddle + NumberText(held, 0).Str() + " of " +
         NumberText(most, 0).Str() + (byMessages ? " messages" : " text blocks") + FullnessEnd;
}

// Expects the rate, the run time text and the other counters to be final already. The run time,
// sorted and performance lines always appear; the other counts appear only when above zero.
std::vector<std::string> RunReportLines(const ShortString<25>& runTimeText) {
  const RunCountersRecord& counters = RunCounters;
  std::vector<std::string> lines;
  // An empty line sets this report apart from what the log already holds.
  lines.emplace_back();
  lines.push_back(RepeatChar('-', 10).Str() + "  " + HeadingDate(CurrentDateTimeText().View()) + ProgramName);
  lines.push_back(LogLinePrefix('#').Str() + RunTimeLabel + Plain(runTimeText.View()));
  lines.push_back(LogLinePrefix(' ').Str() + SortedLabel + NumberText(counters.MessagesWritten, 0).Str());
  if (counters.MessagesDropped > 0)
    lines.push_back(LogLinePrefix(' ').Str() + DroppedLabel + NumberText(counters.MessagesDropped, 0).Str());
  lines.push_back(LogLinePrefix(' ').Str() + RateLabel + Plain(RealText(counters.MessagesPerSecond, 0, 2)) + RateUnit);
  if (counters.SpacePercentSaved > 0)
    lines.push_back(LogLinePrefix('#').Str() + SpaceLabel + Plain(RealText(counters.SpacePercentSaved, 0, 2)) + SpaceUnit);
  if (counters.WarningsSent > 0)
    lines.push_back(LogLinePrefix('!').Str() + WarningsLabel + AlignedNumber(counters.WarningsSent, 2).Str());
  if (counters.CaseChanges > 0)
    lines.push_back(LogLinePrefix('!').Str() + CaseLabel + AlignedNumber(counters.CaseChanges, 2).Str());
  if (counters.SubjectChanges > 0)
    lines.push_back(LogLinePrefix('!').Str() + SubjectLabel + AlignedNumber(counters.SubjectChanges, 2).Str());
  if (counters.NameChanges > 0)
    lines.push_back(LogLinePrefix('!').Str() + NameLabel + AlignedNumber(counters.NameChanges, 2).Str());
  if (counters.RepliesLinked > 0)
    lines.push_back(LogLinePrefix(' ').Str() + RepliesLabel + NumberText(counters.RepliesLinked, 0).Str());
  if (counters.TextsLost > 0)
    lines.push_back(LogLinePrefix('!').Str() + TextsLostLabel + AlignedNumber(counters.TextsLost, 2).Str());
  // Both figures describe the base after the run: the messages written and the text blocks
  // measured once the rotation is over.
  const std::string full = BaseFullnessWarning(counters.MessagesWritten, counters.TextBlocksAfter);
  if (!full.empty()) lines.push_back(LogLinePrefix('!').Str() + full);
  return lines;
}

// The report is optional: a log that cannot be written leaves the run successful, with one
// warning for the shell that says which file and why.
void AppendRunReport(const ShortString<25>& runTimeText) {
  // Without a log path there is no report, and no warning either.
  if (FrontDoorSetup.LogFilePath.Empty()) return;
  std::string_view path = FrontDoorSetup.LogFilePath.View();
  TextFile log;
  bool written = TextAppend(log, path);
  if (written) {
    for (const std::string& line : RunReportLines(runTimeText)) {
      written = TextWriteLine(log, CleanLogLine(line));
      if (!written) break;
    }
    // TextClose stands first so that the log is closed even after a failed write; a failing close
    // also counts as a report not written.
    written = TextClose(log) && written;
  }
  if (!written) WarnTheShell(NoReportMessage + DisplayPath(path).Str() + FailureReason(path));
}
