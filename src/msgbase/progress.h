// The progress displays of the sort phase: status line with percentage bar and run clock, the
// brief pass window, the verbose reading box and board table, the folder box.
#pragma once

#include <cstdint>

// Row 25 before the passes, for the display mode in RunOptions.BriefDisplay.
void DrawSortStatusLine();
void UpdateProgressBar(uint16_t total, uint16_t current);
void CompleteProgressBar();
void ShowRunTime();
// True when BoardFolderMap names the board; in verbose display also draws the processing box.
bool ShowFolderBox(int board);
