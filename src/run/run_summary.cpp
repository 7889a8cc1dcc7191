// The end phase and the summary box (see run_summary.h).
#include "run/run_summary.h"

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

// Ends a run: works out the rate and the run time, logs them, runs the reply linker and, when
// SwitchCount is 0, draws the summary box and counts down before the screen is cleared. FinishRun
// sets the order, and its one run time text serves both log and box. The box is built top down:
// the row helpers draw at a row number passed by reference and advance it, so a counter at 0
// leaves no gap.
constexpr int BoxLeft = 15;
constexpr int BoxTop = 6;
constexpr int BoxRight = 66;
constexpr int LabelColumn = 17;
constexpr int ValueColumn = 38;
constexpr int LeaderLength = 20;  // dots from the label's column to column 36
constexpr int RuleLength = 48;
constexpr int CountdownSeconds = 10;
constexpr int CountdownColumn = 54;

// The 10 stands 36 characters into the text, which starts at column 18, so CountdownColumn is 18 +
// 36 = 54.
const char CountdownText[] = "Hit [space bar] to continue or wait 10 seconds";

// The label over its leader dots, so that dots remain between the label and column 36.
void LabelRow(int row, const char* label) {
  // The dots go first because the label overwrites them: "messages sorted " covers columns 17 to
  // 32 and leaves dots in 33 to 36.
  WriteAt(LabelColumn, row, RepeatChar('.', LeaderLength).View(), AttrWindow);
  WriteAt(LabelColumn, row, label, AttrValue);
}

void StartValue(int row) {
  MoveCursor(ValueColumn, row);
  CurrentAttribute = AttrValue;
}

void RealRow(int& row, const char* label, long double value, const char* unit) {
  LabelRow(row, label);
  StartValue(row);
  WriteReal(value, 7, 2);
  WriteText(unit);
  ++row;
}

// "1 netmail message", "2 netmail messages".
void CountRow(int& row, const char* label, uint16_t count, const char* unit) {
  // Callers skip a count of 0, so the test for more than 1 only has to tell 1 from the plural.
  LabelRow(row, label);
  StartValue(row);
  WriteNumber(count, 4);
  WriteText(unit);
  if (count > 1) WriteText("s");
  ++row;
}

}  // namespace

void DrawSummaryBox(const ShortString<25>& runTimeText) {
  RunCountersRecord& counters = RunCounters;
  // Both rows must be added before DrawBox, which takes SummaryLastRow as the bottom edge.
  if (counters.CaseChanges > 0) ++counters.SummaryLastRow;
  if (counters.SubjectChanges > 0) ++counters.SummaryLastRow;
  CurrentAttribute = AttrWindow;
  DrawBox(BoxLeft, BoxTop, BoxRight, counters.SummaryLastRow, false);
  int row = BoxTop + 1;
  LabelRow(row, "program run time ");
  WriteAt(ValueColumn, row, runTimeText.View(), AttrValue);
  ++row;
  LabelRow(row, "messages sorted ");
  StartValue(row);
  WriteNumber(counters.MessagesWritten, 4);
  ++row;
  RealRow(row, "performance ", counters.MessagesPerSecond, " messages per second");
  if (counters.SpacePercentSaved > 0) RealRow(row, "diskspace saved ", counters.SpacePercentSaved, " percent");
  if (counters.WarningsSent > 0) CountRow(row, "warnings sent ", counters.WarningsSent, " netmail message");
  if (counters.CaseChanges > 0) CountRow(row, "case changes ", counters.CaseChanges, " message header");
  if (counters.SubjectChanges > 0) CountRow(row, "subject changes ", counters.SubjectChanges, " message header");
  std::string rule(RuleLength, static_cast<char>(GlyphHorizontal));
  WriteAt(LabelColumn, row, rule, AttrWindow);
  // StartValue left AttrValue as the current attribute; later output should not inherit it.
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
  // The rate comes before MakeRunTimeText, which moves whole minutes out of SortSeconds, the
  // divisor of the rate.
  ComputeMessagesPerSecond();
  CurrentAttribute = AttrWindow;
  ShortString<25> runTimeText = MakeRunTimeText();
  AppendRunReport(runTimeText);
  RunLinkerStep();
  if (RunState.SwitchCount == 0) {
    DrawSummaryBox(runTimeText);
    SummaryCountdown();
  }
  ClearStatusLine();
  FillArea(1, 2, 80, 24, GlyphDesktop, AttrWindow);
  // StartUpScreen empties this name, so the goodbye is left out unless it has been filled in
  // since.
  if (!FrontDoorSetup.SysopFirstName.Empty()) ShowGoodbye();
  NoticePause(1000);
}
