// The verbose display's reading box and board table (see verbose_display.h).
#include "sortview/verbose_display.h"

#include <string>

#include "core/frontdoor_setup.h"
#include "core/run_state.h"
#include "platform/system/dos_memory.h"
#include "sortview/progress.h"
#include "support/text_utils.h"
#include "ui/console.h"
#include "ui/screen.h"

namespace {

constexpr int BoxTop = 21;
constexpr int BoxRow = 22;
constexpr int BoxBottom = 23;
// The box is as wide as the path; a path longer than this would push it off the screen, so only
// its last part is shown.
constexpr int LongestBoxPath = 36;

constexpr uint8_t GlyphTopTee = 0xC2;     // ┬
constexpr uint8_t GlyphBottomTee = 0xC1;  // ┴
constexpr int TableTop = 4;
constexpr int TableBottom = 19;

// Where the heap figure of the reading box goes, set when the box is drawn.
int HeapFigureColumn = 0;

int BoxPathLength() {
  int length = FrontDoorSetup.QuickBbsPath.Length();
  return length < LongestBoxPath ? length : LongestBoxPath;
}

// Directory and name shown apart, so that a long directory cannot cut the name off.
std::string ShownIndexPath(int pathLength) {
  std::string index = DisplayPath(FrontDoorSetup.QuickBbsPath.View()).Str() + DisplayPath("\\MSGIDX.BBS").Str();
  size_t wanted = static_cast<size_t>(pathLength) + 11;
  return index.size() > wanted ? index.substr(index.size() - wanted) : index;
}

void ShowHeapFree() {
  CurrentAttribute = AttrWindow;
  MoveCursor(HeapFigureColumn, BoxRow);
  WriteNumber(HeapLargestFreeBlock() / 1024, 3);
}

void WriteNumberAt(int column, int row, int32_t value, int width) {
  MoveCursor(column, row);
  WriteNumber(value, width);
}

}  // namespace

void ShowReadingBoxStart() {
  int length = BoxPathLength();
  int left = (80 - (length + 42)) / 2 + 1;
  CurrentAttribute = AttrWindow;
  DrawBox(left, BoxTop, left + length + 41, BoxBottom, false);
  WriteAt(left + 2, BoxRow, "reading " + ShownIndexPath(length) + " [    kb heap free]", AttrWindow);
  HeapFigureColumn = left + length + 23;
  ShowHeapFree();
}

void ShowReadingBoxCount(int32_t counted) {
  UpdateProgressBar(RunCounters.OldActiveCount, ProgressCount(counted));
  ShowHeapFree();
}

void ShowReadingBoxEnd() {
  CompleteProgressBar();
  FillArea(1, BoxTop, 80, BoxBottom, GlyphDesktop, AttrWindow);
  RedrawSortStatusLine(false);
  ShowRunTime();
}

void ShowBoardTable(int& row) {
  uint8_t headingColour = PaletteAttribute(AttrKey);
  CurrentAttribute = AttrWindow;
  DrawBox(11, TableTop, 70, TableBottom, false);
  WriteAt(12, BoardTableHeadingRow, RepeatChar(' ', 58).View(), AttrStatus);
  WriteAt(13, BoardTableHeadingRow, "board", AttrStatus);
  WriteAt(24, BoardTableHeadingRow, "checked", AttrStatus);
  WriteAt(53, BoardTableHeadingRow, "seconds", AttrStatus);
  WriteAt(63, BoardTableHeadingRow, "status", AttrStatus);
  WriteAt(40, BoardTableHeadingRow, "writing", headingColour);
  for (int column : BoardTableRuleColumns) {
    WriteAt(column, TableTop, RepeatChar(GlyphTopTee, 1).View(), AttrWindow);
    for (int r = BoardTableHeadingRow; r <= BoardTableLastRow; ++r) WriteAt(column, r, RepeatChar(GlyphVertical, 1).View(), AttrWindow);
    WriteAt(column, TableBottom, RepeatChar(GlyphBottomTee, 1).View(), AttrWindow);
  }
  CurrentAttribute = AttrNotice;
  row = BoardTableHeadingRow;
}

void ShowBoardBegins(int board, int oldCount, int& row) {
  ShowFolderBox(board);
  NextBoardRow(row);
  CurrentAttribute = AttrNotice;
  WriteAt(14, row, NumberText(board, 3).View(), AttrNotice);
  WriteNumberAt(21, row, oldCount, 4);
  WriteAt(26, row, "message", AttrWindow);
  if (oldCount > 1) WriteAt(33, row, "s", AttrWindow);
  WriteAt(64, row, "wait", AttrNotice);
  WriteAt(42, row, "message", AttrWindow);
}

void ShowBoardWritten(int row, int32_t written) {
  WriteNumberAt(37, row, written, 4);
  if (written == 2) WriteAt(49, row, "s", AttrWindow);
}

void ShowBoardEnds(int row, long double seconds) {
  MoveCursor(54, row);
  WriteReal(seconds, 5, 1);
  WriteAt(64, row, "done", AttrWindow);
  SetRowAttribute(14, 67, row, AttrWindow);
  ShowRunTime();
  // Shown at once: the screen is otherwise presented at most every 50 ms, and a fast run would
  // wipe the table before some of its rows were ever seen.
  PresentScreen();
}
