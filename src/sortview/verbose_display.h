// The verbose display: the reading box of pass 1 (the index file's path and the free heap), and
// the board table of pass 2 with one row per board (old count, written count, seconds, status).
#pragma once

#include <cstdint>

void ShowReadingBoxStart();
// Progress of pass 1 (all index records counted) and the refreshed heap figure.
void ShowReadingBoxCount(int32_t counted);
// Removes the box and draws row 25 again with the run clock.
void ShowReadingBoxEnd();

// Draws the empty table; the current row is then BoardTableHeadingRow.
void ShowBoardTable(int& row);
// A board begins: folder box, next row, board number, its count of messages in the old base,
// "wait".
void ShowBoardBegins(int board, int oldCount, int& row);
void ShowBoardWritten(int row, int32_t written);
void ShowBoardEnds(int row, long double seconds);
