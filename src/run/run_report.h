// The report of a finished run: the run time as shown, the rate, and the lines appended to
// FrontDoor's log in the log's own format (a mark, the time of day, the text; CR LF line ends).
//
// A log line starts with LogLinePrefix: the mark ("#" run time and space saved, " " counts and
// rate, the replies linked, "!" warnings, the subject, case and name changes and the texts a
// repair lost), a blank, the time hh:mm:ss with the country's time separator
// (the first hour digit blanked when it is 0), two blanks.
#pragma once

#include <string>
#include <vector>

#include "support/short_string.h"

// MessagesPerSecond := MessagesWritten / SortSeconds; 0 when no time at all was measured (only a
// clock that stands still, as in tests, measures none).
void ComputeMessagesPerSecond();
// The run time as shown. Above 60 seconds the whole minutes go from SortSeconds into RunMinutes
// ("   2 minutes 5.3 seconds"), else the seconds alone (" 45.2 seconds"). Call once.
ShortString<25> MakeRunTimeText();

ShortString<30> LogLinePrefix(char mark);
// The report's lines, without line ends: an empty line, the heading with the date, the run time,
// the count, the dropped messages when there were any, the rate, then the optional lines of the
// counters that are above 0, and last the fullness warning of MessagesWritten and TextBlocksAfter.
std::vector<std::string> RunReportLines(const ShortString<25>& runTimeText);
// A Hudson base holds at most 32,767 messages and 65,535 text blocks. When the new base holds 90 %
// or more of either, the warning that says how full it is (the fuller of the two) and points at
// ZELVORA.CFG; otherwise "". Never a failure: the run goes on and ends as it would.
std::string BaseFullnessWarning(int32_t messages, int32_t textBlocks);
// Appends the lines to LogFilePath (in the spelling the file has on the disk). An empty path is
// no log; a log that cannot be opened or written is left as it is, the run goes on and one
// warning on standard error names the file and why. A write that fails ends the report there.
void AppendRunReport(const ShortString<25>& runTimeText);
