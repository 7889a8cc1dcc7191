// The end phase and the summary box (see run_summary.h).
#include "run/run_summary.h"

#include <initializer_list>
#include <string>

#include "core/fatal.h"
#include "core/frontdoor_setup.h"
#include "core/run_state.h"
#include "run/run_report.h"
#include "support/text_utils.h"
#include "toolrun/linker_run.h"
#include "ui/console.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace {

constexpr int BoxLeft = 15;
constexpr int BoxTop = 6;
constexpr int BoxRight = 66;
constexpr int LabelColumn = 17;
constexpr int ValueColumn = 38;
// The values stand between column 38 and the box's right border.
constexpr size_t ValueWidth = BoxRight - ValueColumn;
constexpr int LeaderLength = 20;  // dots from the label's column to column 36
constexpr int RuleLength = 48;
constexpr int CountdownSeconds = 10;
constexpr int CountdownColumn = 54;

const char CountdownText[] = "Hit [space bar] to continue or wait 10 seconds";
const char RateUnit[] = " messages per second";
const char ShortRateUnit[] = " msg/s";

// The label over its leader dots, so that dots remain between the label and column 36.
void LabelRow(int row, const char* label) {
  // The dots go first because the label overwrites them: "messages sorted " covers columns 17 to
  // 32 and leaves dots in 33 to 36.
  WriteAt(LabelColumn, row, RepeatChar('.', LeaderLength).View(), AttrWindow);
  WriteAt(LabelColumn, row, label, AttrValue);
}

// A value never reaches the border: the first of its forms that fits is shown, and the last one
// is cut to the width should even that be too wide.
void ValueRow(int& row, const char* label, std::initializer_list<std::string> forms) {
  LabelRow(row, label);
  std::string shown;
  for (const std::string& form : forms) {
    shown = form;
    if (shown.size() <= ValueWidth) break;
  }
  if (shown.size() > ValueWidth) shown.resize(ValueWidth);
  WriteAt(ValueColumn, row, shown, AttrValue);
  ++row;
}

// "1 netmail message", "2 netmail messages".
void CountRow(int& row, const char* label, int32_t count, const char* unit) {
  ValueRow(row, label, {AlignedNumber(count, 4).Str() + unit + (count > 1 ? "s" : "")});
}

}  // namespace

void DrawSummaryBox(const ShortString<25>& runTimeText) {
  RunCountersRecord& counters = RunCounters;
  if (counters.MessagesDropped > 0) ++counters.SummaryLastRow;
  if (counters.CaseChanges > 0) ++counters.SummaryLastRow;
  if (counters.SubjectChanges > 0) ++counters.SummaryLastRow;
  if (counters.NameChanges > 0) ++counters.SummaryLastRow;
  CurrentAttribute = AttrWindow;
  DrawBox(BoxLeft, BoxTop, BoxRight, counters.SummaryLastRow, false);
  int row = BoxTop + 1;
  ValueRow(row, "program run time ", {runTimeText.Str()});
  ValueRow(row, "messages sorted ", {AlignedNumber(counters.MessagesWritten, 4).Str()});
  if (counters.MessagesDropped > 0) ValueRow(row, "messages dropped ", {AlignedNumber(counters.MessagesDropped, 4).Str()});
  // The rate with its decimals; a rate too wide for them (a fast run on a large base) is rounded
  // to whole messages, and only a rate beyond any real run takes the short unit.
  const long double rate = counters.MessagesPerSecond;
  ValueRow(row, "performance ",
           {RealText(rate, 7, 2).Str() + RateUnit, RealText(rate, 7, 0).Str() + RateUnit,
            RealText(rate, 0, 0).Str() + ShortRateUnit});
  if (counters.SpacePercentSaved > 0)
    ValueRow(row, "diskspace saved ", {RealText(counters.SpacePercentSaved, 7, 2).Str() + " percent"});
  if (counters.WarningsSent > 0) CountRow(row, "warnings sent ", counters.WarningsSent, " netmail message");
  if (counters.CaseChanges > 0) CountRow(row, "case changes ", counters.CaseChanges, " message header");
  if (counters.SubjectChanges > 0) CountRow(row, "subject changes ", counters.SubjectChanges, " message header");
  if (counters.NameChanges > 0) CountRow(row, "name changes ", counters.NameChanges, " name");
  std::string rule(RuleLength, static_cast<char>(GlyphHorizontal));
  WriteAt(LabelColumn, row, rule, AttrWindow);
  CurrentAttribute = AttrWindow;
}

void SummaryCountdown() {
  WriteAt(18, 25, CountdownText, AttrStatus);
  // A key ends the countdown at once; what is typed after it is dropped, as the program ends.
  for (int counter = CountdownSeconds; counter > 0;) {
    // A key leaves before the decrement, so the number shown stays as it was; without one the loop
    // makes ten pauses and writes 9 down to 0.
    if (PauseUntilKey(998)) break;
    --counter;
    WriteAt(CountdownColumn, 25, NumberText(counter, 2).View(), AttrStatus);
  }
  FlushKeyboard();
}

void FinishRun() {
  ComputeMessagesPerSecond();
  CurrentAttribute = AttrWindow;
  ShortString<25> runTimeText = MakeRunTimeText();
  AppendRunReport(runTimeText);
  const std::string full = BaseFullnessWarning(RunCounters.MessagesWritten, RunCounters.TextBlocksAfter);
  if (!full.empty()) WarnTheShell(full);
  RunLinkerStep();
  if (RunState.SwitchCount == 0) {
    DrawSummaryBox(runTimeText);
    SummaryCountdown();
  }
  ClearStatusLine();
  FillArea(1, 2, 80, 24, GlyphDesktop, AttrWindow);
  if (!FrontDoorSetup.SysopFirstName.Empty()) ShowGoodbye();
  NoticePause(1000);
}
