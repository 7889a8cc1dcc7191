// The first steps of the main sequence.
#include "run/startup_screen.h"

#include "core/fatal.h"
#include "core/frontdoor_setup.h"
#include "core/run_state.h"
#include "dates/date_time.h"
#include "platform/files/break_check.h"
#include "platform/system/dos_memory.h"
#include "ui/console.h"
#include "ui/screen.h"

namespace {
const char BannerName[] = "Zelvora [2.2]";
const char BannerTitle[] = "Chronological message sort";
const char CheckingNotice[] = "checking the environment; wait a few seconds";
}  // namespace

void ShowBanner() {
  FillArea(1, 1, 80, 25, GlyphDesktop, AttrWindow);
  FillArea(1, 1, 80, 1, ' ', AttrWindow);
  WriteAt(2, 1, BannerName, AttrNotice);
  WriteAt(54, 1, BannerTitle, AttrWindow);
  // Comes after both texts, since it recolours the whole of row 1, columns 1 to 80, over the
  // attributes they were written with.
  if (IsMonochrome()) SetRowAttribute(1, 80, 1, AttrStatus);
  ClearStatusLine();
  CurrentAttribute = AttrWindow;
  // The only inner row is 11. The 44-character notice fills columns 19 to 62, one blank inside
  // each border; a longer text needs a wider box.
  DrawBox(17, 10, 64, 12, false);
  WriteAt(19, 11, CheckingNotice, AttrWindow);
}

void StartUpScreen() {
  DetectScreen();
  LoadCountrySettings();
  InstallExitHandler();
  // Cursor and attribute are noted before ShowBanner sets CurrentAttribute to AttrWindow.
  RunState.SavedCursorColumn = static_cast<uint8_t>(CursorColumn());
  RunState.SavedCursorRow = static_cast<uint8_t>(CursorRow());
  RunState.SavedTextAttribute = CurrentAttribute;
  // While this stays empty, FinishRun skips ShowGoodbye.
  FrontDoorSetup.SysopFirstName = "";
  FrontDoorSetup.SysopName = "";
  FrontDoorSetup.SoundStart = 450;
  FrontDoorSetup.SoundEnd = 1320;
  TakeOverScreen();
  // SavedScreen and WorkScreen are heap blocks of the run, as the memory rule counts them.
  if (!HeapTake(2 * ScreenImageSize)) FatalErrorExitHandler(203);
  // Must precede ShowBanner, which paints over all 80 by 25 cells.
  SaveScreen(RunState.SavedScreen);
  ShowBanner();
  PresentScreen();
  SetBreakCheck(true);
}
