// Status line, progress bar, run clock, pass timing, board table rows and folder box.
#include "sortview/progress.h"

#include <cmath>
#include <string>

#include "core/frontdoor_setup.h"
#include "core/run_state.h"
#include "dates/date_time.h"
#include "msgbase/records.h"
#include "platform/system/dos_clock.h"
#include "support/text_utils.h"
#include "ui/console.h"
#include "ui/screen.h"

namespace {

constexpr int StatusRow = 25;
constexpr int BarColumn = 7;
constexpr int PercentColumn = 3;
constexpr int ClockMinutesColumn = 75;
constexpr int ClockSeparatorColumn = 77;
constexpr int ClockSecondsColumn = 78;
constexpr uint8_t GlyphBarToGo = 0xB0;  // ░
constexpr uint8_t GlyphBarDone = 0xB2;  // ▓

constexpr int TableLeft = 14;
constexpr int TableRight = 67;
constexpr int TableFirstRow = 6;

constexpr int FolderBoxTop = 21;
constexpr int FolderBoxBottom = 23;

// Follows the floating-point rounding mode, which by default sends halves to the even neighbour:
// 12.5 becomes 12 and 13.5 becomes 14.
long double RoundHalfEven(long double value) { return std::nearbyint(value); }

// The buffer is static so that the returned view stays valid after the call. It holds no
// terminating zero, so the length is passed along.
std::string_view SeparatorText() {
  static char separator[1];
  separator[0] = CountrySettings.TimeSeparator;
  return std::string_view(separator, 1);
}

}  // namespace

void ClearDesktopCentre() { FillArea(16, 9, 65, 13, GlyphDesktop, AttrWindow); }

void ClearDesktop() { FillArea(1, 2, 80, 24, GlyphDesktop, AttrWindow); }

void ClearSortStatusLine() { ClearStatusLine(); }

void RedrawSortStatusLine(bool brief) {
  ClearStatusLine();
  // The sign lands in column 5 and stays there: UpdateProgressBar writes only the two digits in
  // columns 3 and 4.
  WriteAt(4, StatusRow, "0%", AttrStatus);
  if (brief) {
    WriteAt(76, StatusRow, "100%", AttrStatus);
  } else {
    WriteAt(ClockMinutesColumn, StatusRow, "00 00", AttrStatus);
    WriteAt(ClockSeparatorColumn, StatusRow, SeparatorText(), AttrBlink);
  }
  WriteAt(BarColumn, StatusRow, RepeatChar(GlyphBarToGo, RunCounters.ProgressBarLength).View(), AttrStatus);
}

// Each call in brief display lengthens the bar again, so later redraws go through
// RedrawSortStatusLine.
void DrawSortStatusLine() {
  if (RunOptions.BriefDisplay) ++RunCounters.ProgressBarLength;
  RedrawSortStatusLine(RunOptions.BriefDisplay);
}

// A share that rounds to 100 completes the bar even before the last item: 199 of 200 is 99.5,
// which goes to the even 100. What is left to print therefore fits two digits.
void UpdateProgressBar(uint16_t total, uint16_t current) {
  if (total == 0) {
    CompleteProgressBar();
    return;
  }
  long double percent = RoundHalfEven(static_cast<long double>(current) * 100 / total);
  if (percent >= 100) {
    CompleteProgressBar();
    return;
  }
  WriteAt(PercentColumn, StatusRow, NumberText(static_cast<int32_t>(percent), 2).View(), AttrStatus);
  int length = RunCounters.ProgressBarLength;
  int cells = static_cast<int>(RoundHalfEven(static_cast<long double>(length) * current / total));
  // Done cells are only ever added, and a single cell is not drawn. A pass that counts from the
  // start again needs RedrawSortStatusLine first, as ShowReadingBoxEnd does.
  if (cells >= 2 && cells <= length)
    WriteAt(BarColumn, StatusRow, RepeatChar(GlyphBarDone, cells).View(), PaletteAttribute(AttrKey));
}

void CompleteProgressBar() {
  // Columns 2 to 5, so the word covers both the digits and the percent sign.
  WriteAt(2, StatusRow, "done", AttrStatus);
  WriteAt(BarColumn, StatusRow, RepeatChar(GlyphBarDone, RunCounters.ProgressBarLength).View(),
          PaletteAttribute(AttrKey));
}

void ShowRunTime() {
  int32_t total = static_cast<int32_t>(RoundHalfEven(RunCounters.SortSeconds));
  // Minutes come from the rounded total so that the seconds never show 60: 59.7 gives total 60,
  // one minute, and a remainder of -0.3 that rounds to 0.
  int32_t minutes = total / 60;
  int32_t seconds = static_cast<int32_t>(RoundHalfEven(RunCounters.SortSeconds - minutes * 60.0L));
  WriteAt(ClockMinutesColumn, StatusRow, NumberText(minutes, 2).View(), AttrStatus);
  WriteAt(ClockSecondsColumn, StatusRow, NumberText(seconds, 2).View(), AttrStatus);
}

void StopRunClock() { WriteAt(ClockSeparatorColumn, StatusRow, SeparatorText(), AttrStatus); }

// From heading row 5 the first board gets row 6 and the thirteenth row 18. After that the row
// stays 18 and the table moves instead.
void NextBoardRow(int& row) {
  ++row;
  if (row <= BoardTableLastRow) return;
  ScrollArea(TableLeft, TableFirstRow, TableRight, BoardTableLastRow, 1, AttrWindow, false);
  // The line that scrolls in is blank, so its column rules are drawn anew.
  for (int column : BoardTableRuleColumns) WriteAt(column, BoardTableLastRow, RepeatChar(GlyphVertical, 1).View(), AttrWindow);
  row = BoardTableLastRow;
}

// The answer does not depend on the display mode. The range check must come first, because board -
// 1 is the index into the map.
bool ShowFolderBox(int board) {
  if (board < 1 || board > BoardCount) return false;
  const BoardFolderEntry& entry = BoardFolderMap[board - 1];
  if (entry.BoardNumber == 0) return false;
  if (RunOptions.BriefDisplay) return true;
  // Cleared over the full width, since the box of the board before may have been wider.
  FillArea(1, FolderBoxTop, 80, FolderBoxBottom, GlyphDesktop, AttrWindow);
  // The 17 are 14 cells before the title (border and opening text) and 3 after it. A title of 20
  // gives width 37 and left 22, the title at 36 to 55 and the closing quote at 56.
  int width = entry.Title.Length() + 17;
  int left = (80 - width) / 2 + 1;
  std::string rule = RepeatChar(GlyphHorizontal, width - 2).Str();
  WriteAt(left, FolderBoxTop, RepeatChar(GlyphTopLeft, 1).Str() + rule + RepeatChar(GlyphTopRight, 1).Str(), AttrWindow);
  WriteAt(left, FolderBoxTop + 1, RepeatChar(GlyphVertical, 1).Str() + " processing \"", AttrWindow);
  WriteAt(left + 14, FolderBoxTop + 1, entry.Title.View(), AttrNotice);
  WriteAt(left + width - 3, FolderBoxTop + 1, "\" " + RepeatChar(GlyphVertical, 1).Str(), AttrWindow);
  WriteAt(left, FolderBoxBottom, RepeatChar(GlyphBottomLeft, 1).Str() + rule + RepeatChar(GlyphBottomRight, 1).Str(), AttrWindow);
  return true;
}

uint32_t PassStartTicks() { return BiosTicks(); }

long double SecondsSince(uint32_t startTicks) {
  // Subtracted as signed 64-bit, so a count that restarted shows as negative: start 1573000 and
  // now 100 give -1572900, corrected to 140 ticks, about 7.7 seconds.
  int64_t ticks = static_cast<int64_t>(BiosTicks()) - static_cast<int64_t>(startTicks);
  if (ticks < 0) ticks += TicksPerDay;
  return static_cast<long double>(ticks) / TicksPerSecond;
}
