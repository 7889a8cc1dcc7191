// The brief display's pass window (see brief_display.h). Numbers go through the console in
// CurrentAttribute, AttrNotice from the first count on.
#include "sortview/brief_display.h"

#include <string>

#include "core/frontdoor_setup.h"
#include "core/run_state.h"
#include "sortview/progress.h"
#include "support/text_utils.h"
#include "ui/console.h"
#include "ui/screen.h"

namespace {

// Paints one row per pass inside a fixed box and keeps the status line's bar in step. The figures
// come from RunCounters, and each pass runs through a start, count and end call. The calls build
// on each other: the reading start draws the box, and the reading end already puts the selected
// total on the writing row.
constexpr int ReadingRow = 19;
constexpr int WritingRow = 21;
constexpr int CountColumn = 56;
constexpr int SecondsColumn = 63;

void WriteNumberAt(int column, int row, int32_t value, int width) {
  MoveCursor(column, row);
  WriteNumber(value, width);
}

void WriteSecondsAt(int row) {
  MoveCursor(SecondsColumn, row);
  WriteReal(RunCounters.SortSeconds, 5, 1);
  WriteText(" seconds");
}

}  // namespace

void ShowBriefReadingStart() {
  CurrentAttribute = AttrWindow;
  DrawBox(4, 16, 77, 22, false);
  WriteAt(47, 17, "total  checked   time", AttrWindow);
  WriteAt(6, 18, "pass 1:", AttrWindow);
  std::string index = FrontDoorSetup.QuickBbsPath.Str() + "\\" + "MSGIDX.BBS";
  WriteAt(6, ReadingRow, "reading " + DisplayPath(index).Str(), AttrNotice);
  CurrentAttribute = AttrNotice;
  WriteNumberAt(47, ReadingRow, RunCounters.OldActiveCount, 5);
}

void ShowBriefReadingCount(int32_t counted) {
  WriteNumberAt(CountColumn, ReadingRow, counted, 5);
  UpdateProgressBar(RunCounters.OldActiveCount, ProgressCount(counted));
}

void ShowBriefReadingEnd(int32_t counted) {
  WriteNumberAt(CountColumn, ReadingRow, counted, 5);
  WriteSecondsAt(ReadingRow);
  WriteNumberAt(47, WritingRow, RunCounters.SelectedCount, 5);
  // Recolours the finished row, so it has to follow the writes to that row.
  SetRowAttribute(1, 80, ReadingRow, AttrWindow);
  WriteAt(6, 20, "pass 2:", AttrWindow);
  WriteAt(6, WritingRow, "sorting...", AttrNotice);
  CompleteProgressBar();
}

void ShowBriefWritingStart() {
  // The reading end left the bar full. This draws it empty again without growing it, which
  // DrawSortStatusLine would do.
  RedrawSortStatusLine(true);
  CurrentAttribute = AttrNotice;
  WriteAt(6, WritingRow, "writing", AttrNotice);
  // Seven characters from column 54, leading space included, cover "checked" in the heading drawn
  // at column 47.
  WriteAt(54, 17, " adding", AttrNotice);
}

void ShowBriefWritingCount(int32_t written) {
  UpdateProgressBar(RunCounters.SelectedCount, ProgressCount(written));
  WriteNumberAt(CountColumn, WritingRow, written, 5);
}

void ShowBriefWritingEnd(int32_t written) {
  WriteNumberAt(CountColumn, WritingRow, written, 5);
  WriteSecondsAt(WritingRow);
  SetRowAttribute(1, 80, WritingRow, AttrWindow);
  CompleteProgressBar();
}
