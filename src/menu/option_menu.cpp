// The option menu (see option_menu.h).
//
// The menu keeps two screen images: MenuSaved, the screen as the menu found it, and
// MenuBackground, the menu as drawn without the bar, the row hints and any question box. Every
// change of an option line goes into MenuBackground, and every pass of the loop starts from it, so
// nothing has to be erased by hand.
#include "menu/option_menu.h"

#include <memory>

#include "core/board_limits.h"
#include "core/fatal.h"
#include "core/frontdoor_setup.h"
#include "core/run_state.h"
#include "core/sound_window.h"
#include "dates/date_window.h"
#include "menu/date_window_editor.h"
#include "menu/line_editor.h"
#include "menu/menu_context.h"
#include "menu/message_age_editor.h"
#include "menu/offender_list.h"
#include "menu/option_help.h"
#include "msgbase/file_set_names.h"
#include "netmail/offender_db.h"
#include "platform/system/dos_memory.h"
#include "support/file_utils.h"
#include "support/text_utils.h"
#include "ui/console.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/sound.h"

namespace {

// The option rows are also the case labels of Toggle, OptionLineText, OptionMarked and
// OptionHelpBox, which use plain numbers. Moving a row means changing them all.
constexpr int FirstOptionRow = 7;
constexpr int LastOptionRow = 14;
constexpr int StartRow = 16;
constexpr int ExitRow = 17;
constexpr int MarkColumn = 64;
constexpr int LineLength = 60;

// The two images live only while the menu is open.
std::unique_ptr<ScreenImage> MenuSaved;
// Set by OpenMenu and released by CloseMenu. DrawOptionLine and Ask use it without a test, so they
// may run only between the two.
std::unique_ptr<ScreenImage> MenuBackground;

const std::string Mark(1, static_cast<char>(GlyphMark));

// Recolours the inside of the frame, columns 16 to 65, and leaves the characters alone. That is
// what makes text in the hidden colour readable, so the bar has to be painted after ShowRowHints
// has written it.
void PaintBar() { SetRowAttribute(16, 65, MenuContext.MenuRow, AttrStatus); }

void Sound() {
  if (SoundAllowed()) Siren();
}

void DrawMenuFrame() {
  uint8_t keys = MenuContext.KeyColour;
  CurrentAttribute = AttrWindow;
  DrawBox(15, 6, 66, 18, false);
  WriteAt(17, StartRow, "The G-point", AttrWindow);
  WriteAt(17, ExitRow, "Exit program", AttrWindow);
  // The gaps in this text are filled by the key names written next in their own colour: the text
  // starts at column 13, so the up arrow at column 23 lands in the gap after "with". Changing the
  // wording shifts these columns.
  WriteAt(13, 25, "Move with   and  ; [     ] toggle [   ] abort or   =help", AttrStatus);
  WriteAt(23, 25, std::string(1, static_cast<char>(GlyphArrowUp)), keys);
  WriteAt(29, 25, std::string(1, static_cast<char>(GlyphArrowDown)), keys);
  WriteAt(33, 25, "space", keys);
  WriteAt(48, 25, "esc", keys);
  WriteAt(62, 25, "F1", keys);
}

// The hints of the start and the exit row, and their texts that only the bar makes readable.
void ShowRowHints() {
  // What is written here goes to the screen but not into MenuBackground, so the next pass of the
  // loop removes it when the bar moves on.
  uint8_t keys = MenuContext.KeyColour;
  uint8_t hidden = MenuContext.HiddenColour;
  if (MenuContext.MenuRow == StartRow) {
    WriteAt(30, StartRow, "(press here to start the action)", hidden);
    ClearStatusLine();
    WriteAt(11, 25, "[enter] to use the currently selected options, [esc] to exit", AttrStatus);
    WriteAt(12, 25, "enter", keys);
    WriteAt(59, 25, "esc", keys);
  } else if (MenuContext.MenuRow == ExitRow) {
    ClearStatusLine();
    WriteAt(16, 25, "Hit F1 for general program info or [enter] to exit", AttrStatus);
    WriteAt(20, 25, "F1", keys);
    WriteAt(52, 25, "enter", keys);
    if (!FrontDoorSetup.SysopFirstName.Empty())
      WriteAt(30, ExitRow, "(you don't like it, " + FrontDoorSetup.SysopFirstName.Str() + "?)", hidden);
  }
}

// Row 15 is an empty line between the options and the start row, so the step from 16 goes to 14.
// The top row wraps round to the exit row, and RowBelow mirrors both jumps.
int RowAbove(int row) {
  if (row == FirstOptionRow) return ExitRow;
  if (row == StartRow) return LastOptionRow;
  return row - 1;
}

int RowBelow(int row) {
  if (row == ExitRow) return FirstOptionRow;
  if (row == LastOptionRow) return StartRow;
  return row + 1;
}

// ---- Warning questions ----

struct Question {
  const char* Text;
  const char* Note;  // a second line, or nullptr
  // Left and Right are screen columns, while BottomOffset counts from the bar's row. The box
  // starts at offset 2 and the text stands at 3, so one line needs 4 and a question with a note 5.
  int Left, Right, BottomOffset;
  // The cursor stands on the capital letter, the answer that Enter gives: for the first question
  // 62 - 15 = 47, the place of the "Y" in its text. Rewording a question means counting this
  // again.
  int TextColumn, CursorColumn;
  bool WithF1;
};

const Question KillSentQuestion = {"Use the \"Kill/Sent\" message flag for warnings [Y,n]?", nullptr, 13, 68, 4, 15, 62,
                                   false};
const Question DirectQuestion = {"Send the warning message directly (include \"^aFLAGS DIR\") [Y,n]?", nullptr, 7, 74, 4,
                                 9, 68, false};
const Question SysopNameQuestion = {"Use your name as sender in the message header [y,N]?", nullptr, 13, 68, 4, 15, 64,
                                    false};
const Question CynicalQuestion = {"Use a cynical message style [y,N]?", nullptr, 22, 59, 4, 24, 55, false};
const Question DatesQuestion = {"Change the default \"start\" and \"stop\" dates [y,N]?",
                                "[Use the F1 key to review the defaults.]", 14, 67, 5, 16, 63, true};
const Question NerdsQuestion = {"List the currently known nerds [y,N]?", nullptr, 21, 61, 4, 23, 57, true};

// Asks one question in a box below the bar; the answer is Enter, Esc, N, Y (or F1).
uint8_t Ask(const Question& q) {
  int r = MenuContext.MenuRow;
  uint8_t dialog = MenuContext.DialogColour;
  // Starting from the stored menu removes the box of the question before and the row hints. The
  // image has no bar, so it is painted again.
  RestoreScreen(*MenuBackground);
  PaintBar();
  CurrentAttribute = dialog;
  DrawBox(q.Left, r + 2, q.Right, r + q.BottomOffset, true);
  WriteAt(q.TextColumn, r + 3, q.Text, dialog);
  if (q.Note) WriteAt(q.TextColumn, r + 4, q.Note, dialog);
  BlockCursor();
  MoveCursor(q.CursorColumn, r + 3);
  YesNoHint(MenuContext.KeyColour);
  KeySet keys = MakeKeySet({KeyEnter, KeyEsc, 'N', 'Y'});
  if (q.WithF1) AddKey(keys, KeyF1);
  bool extended = false;
  uint8_t key = ReadChoice(keys, extended);
  HideCursor();
  // The box is gone before the answer is returned, so a dialog opened next draws over a clean menu
  // with its bar.
  RestoreScreen(*MenuBackground);
  PaintBar();
  return key;
}

// The details of the warnings; false when the operator left with Esc (warnings off).
bool AskWarningDetails() {
  uint8_t key = Ask(KillSentQuestion);
  if (key == KeyEsc) return false;
  // Enter is returned as itself, not as a letter. A question with [Y,n] therefore tests for
  // anything but N, and one with [y,N] tests for Y, which makes Enter pick the capital letter.
  RunOptions.WarnKillSent = key != 'N';
  key = Ask(DirectQuestion);
  if (key == KeyEsc) return false;
  RunOptions.WarnDirect = key != 'N';
  key = Ask(SysopNameQuestion);
  if (key == KeyEsc) return false;
  RunOptions.WarnFromSysop = key == 'Y';
  // With a warning template the style is not asked for, and WarnCynical keeps its value.
  if (!RunState.HasWarningTemplate) {
    key = Ask(CynicalQuestion);
    if (key == KeyEsc) return false;
    RunOptions.WarnCynical = key == 'Y';
  }
  // The help of the date question shows the defaults until the operator enters a window.
  DateWindow.FirstDateText = "";
  DateWindow.LastDateText = "";
  DateWindow.WindowSetByOperator = false;
  while ((key = Ask(DatesQuestion)) == KeyF1) ShowOptionHelp(LastOptionRow);
  // F1 was used up by the loop, which shows the help and asks again; the next Ask wipes the help
  // box. Enter and N go on with the default dates.
  if (key == KeyEsc) return false;
  // Without an accepted window the editor leaves the warnings off, and nothing more is asked.
  if (key == 'Y') DateWindowEditor();
  // True means only that Esc was not the answer to a question here. The date editor may still have
  // switched the warnings off, so the caller checks SendWarnings itself.
  return true;
}

void WarningQuestions() {
  // Toggle redraws the line only after the questions, so it is drawn here to show the new state
  // behind them. Drawing restores the image without the bar, hence PaintBar.
  DrawOptionLine(MenuContext.MenuRow);
  PaintBar();
  CurrentAttribute = MenuContext.DialogColour;
  if (!AskWarningDetails()) {
    // Answers given before Esc stay in RunOptions; only the warnings as a whole are switched off.
    RunOptions.SendWarnings = false;
    return;
  }
  if (!RunOptions.SendWarnings || !FileExists(InBase("ZELVORA.DAT"))) return;
  if (Ask(NerdsQuestion) == 'Y') ShowOffenderList();
}

// ---- Toggles ----

void TogglePacking() {
  // With an age limit and enough room, switching packing off is undone by the next test, so the
  // row stays as it was. Switching it on without room ends in NoRoomNotice, which clears it again.
  RunOptions.PackText = !RunOptions.PackText;
  // Purging rebuilds the text file, so packing stays on with an age limit or ZELVORA.CFG's limits.
  if ((RunOptions.PurgeBefore > 0 || BoardLimits.Any) && RunState.RoomForFullCopy) RunOptions.PackText = true;
  if (RunOptions.PackText && !RunState.RoomForFullCopy) NoRoomNotice();
}

void ToggleDisplay() {
  RunOptions.BriefDisplay = !RunOptions.BriefDisplay;
  if (!RunState.EnoughMemory && !RunOptions.BriefDisplay) {
    // Set back before the help opens, because DisplayHelp chooses its text by this flag.
    RunOptions.BriefDisplay = true;
    Sound();
    ShowOptionHelp(8);
  }
  // Only the verbose display tests message dates.
  if (RunOptions.BriefDisplay && RunOptions.SendWarnings) {
    RunOptions.SendWarnings = false;
    // Toggle redraws just the row it was called for, so a change to another row's option has to be
    // drawn here.
    DrawOptionLine(LastOptionRow);
  }
}

void ToggleLinker() {
  if (RunState.LinkerPath.Empty()) {
    Sound();
    // LinkerHelp tests the same empty path and adds the lines saying that the program was not
    // found, so this box gives the reason for the refusal.
    ShowOptionHelp(11);
    RunOptions.RunLinker = false;
    return;
  }
  RunOptions.RunLinker = !RunOptions.RunLinker;
}

// Three cases: an active limit is removed together with packing, a missing limit without room for
// the copy gives the notice, and otherwise the editor asks. If the operator gives up there,
// PurgeBefore stays 0.
void ToggleAgeLimit() {
  if (RunOptions.PurgeBefore > 0) {
    RunOptions.PurgeBefore = 0;
    RunOptions.PackText = false;
  } else if (!RunState.RoomForFullCopy) {
    NoRoomNotice();
  } else {
    MessageAgeEditor();
  }
  // Each branch can change PackText, which is shown on row 7.
  DrawOptionLine(7);
}

void ToggleWarnings() {
  RunOptions.SendWarnings = !RunOptions.SendWarnings;
  // The warnings need the verbose display. With enough memory, switching them on turns the brief
  // display off; without it they are switched straight off again and the display stays brief, so
  // no questions follow.
  if (RunState.EnoughMemory && RunOptions.BriefDisplay && RunOptions.SendWarnings) {
    RunOptions.BriefDisplay = false;
    DrawOptionLine(8);
  } else if (!RunState.EnoughMemory) {
    RunOptions.BriefDisplay = true;
    RunOptions.SendWarnings = false;
    DrawOptionLine(8);
  }
  if (RunOptions.SendWarnings) WarningQuestions();
}

void Toggle(int row) {
  switch (row) {
    case 7: TogglePacking(); break;
    case 8: ToggleDisplay(); break;
    case 9: RunOptions.CleanSubjects = !RunOptions.CleanSubjects; break;
    case 10: RunOptions.FixNames = !RunOptions.FixNames; break;
    case 11: ToggleLinker(); break;
    case 12: RunOptions.KeepBackups = !RunOptions.KeepBackups; break;
    case 13: ToggleAgeLimit(); break;
    case 14: ToggleWarnings(); break;
    case ExitRow: Sound(); return;
    default: return;
  }
  // Comes after the toggle, so it draws the final state. It starts from the stored image and so
  // also wipes any help box or notice left on the screen.
  DrawOptionLine(row);
}

// ---- Opening and closing ----

constexpr int32_t ImageBytes = 2 * ScreenImageSize;

void OpenMenu() {
  // Filled before the screen is saved, so CloseMenu brings back an empty desktop in rows 2 to 24,
  // with rows 1 and 25 as they were found.
  FillArea(1, 2, 80, 24, GlyphDesktop, AttrWindow);
  if (!HeapTake(ImageBytes)) FatalErrorExitHandler(203);
  MenuSaved = std::make_unique<ScreenImage>();
  MenuBackground = std::make_unique<ScreenImage>();
  SaveScreen(*MenuSaved);
  // Must precede the frame, which already writes its key names in KeyColour.
  SetMenuColours();
  DrawMenuFrame();
  // DrawOptionLine begins by restoring this image, so the frame has to be in it before the first
  // option line is drawn.
  SaveScreen(*MenuBackground);
  for (int row = FirstOptionRow; row <= LastOptionRow; ++row) DrawOptionLine(row);
  SaveScreen(*MenuBackground);
  MenuContext.MenuRow = FirstOptionRow;
}

void CloseMenu() {
  RestoreScreen(*MenuSaved);
  MenuSaved.reset();
  MenuBackground.reset();
  // Gives back the same amount that OpenMenu took, keeping the heap account balanced.
  HeapGive(ImageBytes);
}

[[noreturn]] void LeaveProgram() {
  FillArea(1, 2, 80, 24, GlyphDesktop, AttrWindow);
  ClearStatusLine();
  if (!FrontDoorSetup.SysopFirstName.Empty())
    ShowGoodbye();
  else
    WriteAt(39, 25, "Oops", MenuContext.KeyColour);
  NoticePause(500);
  NormalExit();
}

}  // namespace

std::string OptionLineText(int row) {
  const RunOptionsRecord& o = RunOptions;
  std::string text;
  switch (row) {
    case 7:
      text = (o.PackText ? "Pack " : "Don't pack ") + DisplayPath(InBase("MSGTXT.BBS")).Str();
      break;
    case 8:
      text = o.BriefDisplay ? "Brief screen display while sorting" : "Verbose screen display while sorting";
      break;
    case 9:
      text = o.CleanSubjects ? "No \"RE:\" and similar stuff in message subjects" : "Don't change message subjects";
      break;
    case 10:
      text = o.FixNames ? "No lowercase only names in message headers" : "Don't change \"By:\" and \"To:\" names";
      break;
    case 11:
      text = o.RunLinker ? "Execute " + DisplayPath(RunState.LinkerPath.View()).Str() + " after sorting"
                         : "Don't execute " + DisplayPath("TSUTIL.EXE").Str() + " after sorting";
      break;
    case 12:
      text = o.KeepBackups ? "Don't delete the old, unsorted Msg*.Bak files"
                           : "Delete " + DisplayPath(InBase("MSG*.BAK")).Str() + " after sorting";
      break;
    case 13:
      // The date is a separate text, not worked out from PurgeBefore. ApplyPurgeCutOff sets both
      // together, and other code that sets a limit must do the same.
      text = o.PurgeBefore > 0 ? "All messages before " + MenuContext.PurgeDateText.Str() + " will be deleted"
                               : "Keep all messages regardless of their age";
      break;
    case 14:
      text = o.SendWarnings ? "Send netmail on illegally dated messages" : "Send no netmail on illegally dated messages";
      break;
    default:
      break;
  }
  if (text.size() > LineLength) text.resize(LineLength);
  return text;
}

// The mark stands for the option as the help texts describe it, so three rows are the reverse of
// their flag: 8 is marked for verbose display, 12 when the backups are deleted and 13 when no age
// limit is set.
bool OptionMarked(int row) {
  const RunOptionsRecord& o = RunOptions;
  switch (row) {
    case 7: return o.PackText;
    case 8: return !o.BriefDisplay;
    case 9: return o.CleanSubjects;
    case 10: return o.FixNames;
    case 11: return o.RunLinker;
    case 12: return !o.KeepBackups;
    case 13: return o.PurgeBefore == 0;
    case 14: return o.SendWarnings;
    default: return false;
  }
}

// Rewrites the text of one row but the marks of all eight, since one toggle can change several
// options. Texts of other rows stay as stored, so callers draw each row whose wording changes.
void DrawOptionLine(int row) {
  RestoreScreen(*MenuBackground);
  for (int r = FirstOptionRow; r <= LastOptionRow; ++r) WriteAt(MarkColumn, r, " ", AttrWindow);
  // Blanks columns 17 to 65, mark column 64 included, so the marks can be set only after the text.
  WriteAt(17, row, std::string(49, ' '), AttrWindow);
  WriteAt(17, row, OptionLineText(row), AttrWindow);
  for (int r = FirstOptionRow; r <= LastOptionRow; ++r)
    if (OptionMarked(r)) WriteAt(MarkColumn, r, Mark, AttrValue);
  SaveScreen(*MenuBackground);
}

void NoRoomNotice() {
  CurrentAttribute = PaletteAttribute(AttrAlert);
  DrawBox(22, 15, 69, 18, true);
  WriteAt(24, 16, "Attention: there's not enough free diskspace", CurrentAttribute);
  WriteAt(35, 17, "available to pack the text file.", CurrentAttribute);
  ClearStatusLine();
  WriteAt(34, 25, "Hit any key...", AttrStatus);
  Sound();
  WaitOrKey(30);
  // Cleared here for the callers: both an age limit and packing need the room that is lacking. The
  // box itself is not stored and goes with the next restore.
  RunOptions.PurgeBefore = 0;
  RunOptions.PackText = false;
}

void OptionMenu() {
  // ZELVORA.CFG's limits drop messages: the text file is packed, as with an age limit.
  if (BoardLimits.Any && RunState.RoomForFullCopy) RunOptions.PackText = true;
  OpenMenu();
  const KeySet keys = MakeKeySet({KeyTab, KeyEnter, KeyEsc, KeySpace, KeyShiftTab, KeyF1, KeyHome, KeyUp, KeyLeft,
                                  KeyRight, KeyEnd, KeyDown});
  // An alias of the shared field, so each move of the bar is at once seen by PaintBar, the hints
  // and the dialogs that anchor to it.
  uint8_t& row = MenuContext.MenuRow;
  bool start = false;
  for (;;) {
    RestoreScreen(*MenuBackground);
    ShowRowHints();
    PaintBar();
    bool extended = false;
    uint8_t key = ReadChoice(keys, extended);
    if (key == KeyEsc || (key == KeyEnter && row == ExitRow)) break;
    if (key == KeyEnter && row == StartRow) {
      start = true;
      break;
    }
    switch (key) {
      // Enter on an option row only jumps to the start row; a second Enter there starts the run.
      case KeyEnter: row = StartRow; break;
      case KeyHome: row = FirstOptionRow; break;
      case KeyEnd: row = ExitRow; break;
      case KeyUp: case KeyLeft: case KeyShiftTab: row = static_cast<uint8_t>(RowAbove(row)); break;
      case KeyDown: case KeyRight: case KeyTab: row = static_cast<uint8_t>(RowBelow(row)); break;
      case KeySpace: Toggle(row); break;
      case KeyF1:
        // Only the real function key opens the help; an ordinary key that yields the same code is
        // ignored.
        if (extended) ShowOptionHelp(row);
        break;
      default: break;
    }
  }
  CloseMenu();
  // The menu returns to its caller only after a start. Esc and the exit row end the program here,
  // once the images are released.
  if (!start) LeaveProgram();
}
