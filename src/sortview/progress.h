// The progress displays of the sort phase: status line with percentage bar and run clock, the
// timing of the passes, the verbose board table's rows, the folder box.
//
// Row 25 during the passes: the percentage at columns 3-5 ("0%" at first, then 00% to 99%, "done"
// from column 2 when complete), the bar of ProgressBarLength cells from column 7 ("░" to go, "▓"
// done), and at its right end either "100%" (brief display) or the run clock mm:ss at columns
// 75-79 whose separator blinks while the passes run (verbose display).
#pragma once

#include <cstdint>

// The desktop around the passes: its centre cleared before them (where the start-up messages
// stood), all of it after them, and row 25 once the sort phase is over.
void ClearDesktopCentre();
void ClearDesktop();
void ClearSortStatusLine();

// Row 25 before the passes, for the display mode in RunOptions.BriefDisplay. In brief display the
// bar grows by one cell (ProgressBarLength + 1), once per run.
void DrawSortStatusLine();
// Row 25 drawn again by a pass, for the given mode, without changing the bar length.
void RedrawSortStatusLine(bool brief);
// Percentage and filled part of the bar, both rounded to nearest with halves to even. When current
// reaches total, and when total is 0 (nothing to do is all done), the bar is complete.
void UpdateProgressBar(uint16_t total, uint16_t current);
// A count of the passes as the bar takes it: 0..65535.
inline uint16_t ProgressCount(int32_t count) {
  return static_cast<uint16_t>(count < 0 ? 0 : count > 65535 ? 65535 : count);
}
// Items between two updates of a pass over total items: a hundredth of them, at least 1.
inline uint16_t ProgressStepOf(int32_t total) {
  return static_cast<uint16_t>(total / 100 < 1 ? 1 : total / 100 > 65535 ? 65535 : total / 100);
}
// "done" and a full bar.
void CompleteProgressBar();
// SortSeconds as minutes and seconds on the run clock.
void ShowRunTime();
// The run clock's separator, no longer blinking: the passes are over.
void StopRunClock();

// Advances the verbose board table by one row (rows 6 to 18); from the fourteenth board on the
// table scrolls up so that the last 13 boards stay in view.
void NextBoardRow(int& row);
// The table's column rules, kept in view when it scrolls.
constexpr int BoardTableRuleColumns[4] = {19, 35, 51, 61};
constexpr int BoardTableHeadingRow = 5;  // the current row before the first board
constexpr int BoardTableLastRow = 18;

// True when BoardFolderMap names the board; in verbose display also draws the processing box
// with the folder's title over rows 21 to 23.
bool ShowFolderBox(int board);

// Pass timing on the BIOS tick count, which restarts at 0 at midnight: a reading below the start
// means one midnight has passed.
constexpr uint32_t TicksPerDay = 1573040;
constexpr long double TicksPerSecond = 18.23L;
uint32_t PassStartTicks();
long double SecondsSince(uint32_t startTicks);
