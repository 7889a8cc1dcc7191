// The help texts and their boxes (see option_help.h). A box is anchored two rows below the menu
// row it explains; the warning help and the general information have fixed places.
#include "menu/option_help.h"

#include "core/frontdoor_setup.h"
#include "core/run_state.h"
#include "dates/date_window.h"
#include "menu/menu_context.h"
#include "support/text_utils.h"
#include "ui/console.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace {

// The passes of the closing wait in ShowOptionHelp. The "30" in that method's status text is
// written out separately, so the two have to change together.
constexpr int HelpSeconds = 30;
const std::string Bullet(1, static_cast<char>(GlyphMark));
const std::string Pointer(1, static_cast<char>(GlyphPointer));

// Same keeps the colour of the line before it, so one Note also colours the lines that follow: in
// PackHelp the last three lines of the first text come out in the note colour, though just the
// first of them is a Note.
HelpLine Same(std::string text) { return HelpLine{HelpColour::Same, std::move(text)}; }
HelpLine Note(std::string text) { return HelpLine{HelpColour::Note, std::move(text)}; }
HelpLine Dialog(std::string text) { return HelpLine{HelpColour::Dialog, std::move(text)}; }

// Read at each call, so DisplayHelp quotes the limit in force when its box is built.
std::string Capacity() { return NumberText(RunCounters.MemoryCapacity, 0).Str(); }

// The text follows the present state of the option, so toggling the row changes its help. The
// height must fit the lines, because ShowOptionHelp does not measure them: the borders take one
// row each, so seven lines need t to t + 8 and the five of the other text t to t + 6.
HelpBox PackHelp(int t) {
  if (RunOptions.PackText)
    return {7, t, 59, t + 8,
            {Same(Bullet + " Selecting this option removes text blocks"),
             Same("  belonging to deleted, inactive messages."),
             Same("  The size of the Msgtxt.Bbs file will be reduced"),
             Same("  but program execution will be a little slower."),
             Note("  Note: If you choose to delete messages"),
             Same("        of a specific age this text file"),
             Same("        always will be rebuilt completely.")}};
  return {7, t, 58, t + 6,
          {Same(Bullet + " Selecting this option keeps text blocks in the"),
           Same("  Msgtxt.Bbs file although they may belong to"),
           Same("  messages which were deleted."),
           Same("  Since the text file will not be touched"),
           Same("  program execution should be quite fast.")}};
}

// ToggleDisplay opens this box when it refuses the verbose display. It sets BriefDisplay back
// first, so that the brief text with the message limit is the one shown.
HelpBox DisplayHelp(int t) {
  if (RunOptions.BriefDisplay)
    return {23, t, 72, t + 9,
            {Same("If this option is selected only brief messages"),
             Same("will be output to the screen while sorting the"),
             Same("QuickBBS message base."),
             Same("Program execution will be approximately 10%"),
             Same("faster compared to the run time required"),
             Same("when verbose screen display is selected."),
             Note("Note: this mode must be used if your message"),
             Same("      base contains more than " + Capacity() + " messages.")}};
  return {7, t, 65, t + 9,
          {Same(Bullet + " Selecting this option displays the number of messages"),
           Same("  in each board, the elapsed program run time and the"),
           Same("  names of each message board while sorting."),
           Same("  Program execution will be slower compared to the time"),
           Same("  required when only brief screen display is selected."),
           Note("  Note: this mode only can be used if your message base"),
           Same("        contains less than " + Capacity() + " messages."),
           Dialog("  Use -f or /f to switch to \"brief display\" mode.")}};
}

HelpBox SubjectHelp(int t) {
  return {23, t, 73, t + 6,
          {Same("There are some message editors in use which add"),
           Same("\"RE:\", \"(R)\" and other similar useless stuff"),
           Same("to the beginning of message subjects."),
           Same(Bullet + " Select this option to get rid of this."),
           Same("  Use -j or /j to disable this feature.")}};
}

// The width has to fit as well: text runs from Left + 2 to Right - 1, here columns 9 to 63. That
// is 55 columns for a longest line of 54 characters, so a longer line needs a wider box.
HelpBox NameHelp(int t) {
  return {7, t, 64, t + 6,
          {Same("Some sysops and points users seem to think it's \"cool\""),
           Same("to write their names in lowercase letters only."),
           Same(Bullet + " Select this option to change those names according"),
           Same("  to the correct way of writing a person's name."),
           Same("  Use -l or /l to disable this feature.")}};
}

// Starts as four lines ending at t + 5. Without a linker path two lines are added and the bottom
// moves down by two with them: for row 11, t is 13 and the box ends at row 18 or 20.
HelpBox LinkerHelp(int t) {
  HelpBox box{13, t, 73, t + 5,
              {Same("After sorting the messages require a complete reply link."),
               Same(Bullet + " Select this option to automatically execute \"TSutil\"."),
               Same("  Before starting \"TSutil\" the program closes the"),
               Same("  message base and gives it the terminal.")}};
  if (!RunState.LinkerPath.Empty()) return box;
  box.Bottom = t + 7;
  std::string attention = "  Attention";
  // The comma belongs to the name, so an empty name gives "Attention:" with nothing dangling.
  if (!FrontDoorSetup.SysopFirstName.Empty()) attention += ", " + FrontDoorSetup.SysopFirstName.Str();
  box.Lines.push_back(Note(attention + ":"));
  box.Lines.push_back(Same("  Tsutil.Exe was not found in your path."));
  return box;
}

HelpBox BackupHelp(int t) {
  std::string path = DisplayPath(FrontDoorSetup.QuickBbsPath.View()).Str();
  // The right edge moves with the path. The first line is the path plus 42 characters and the
  // inside of the box is n + 45 columns, so a path of 20 puts 62 characters into 65 columns. n
  // counts the stored path, so the fit relies on DisplayPath keeping its length.
  int n = FrontDoorSetup.QuickBbsPath.Length();
  return {7, t, n + 54, t + 5,
          {Same("After sorting the original " + path + "\\Msg*.Bbs files"),
           Same("will be renamed to " + path + "\\Msg*.Bak."),
           Same(Bullet + " Selecting this option deletes the Msg*.Bak files."),
           Same("  Use -b or /b to keep the Msg*.Bak files.")}};
}

// Row 13 gives t = 15 and a bottom at row 22, which leaves little room for more lines above the
// status line on row 25.
HelpBox AgeHelp(int t) {
  return {20, t, 75, t + 7,
          {Same("By default all messages will be sorted and included"),
           Same("in the new QuickBBS message files."),
           Same("Deselecting this option allows you to specify"),
           Same("the age of messages to include in the new files."),
           Note("Attention: this age is valid for all message boards."),
           Same("ZELVORA.CFG may limit boards further.")}};
}

// The same box wherever the bar is, also when the date question opens it.
HelpBox WarningHelp() {
  // An empty date text means that no date was entered, and the default limit is quoted instead.
  // Without a last date that is a number of hours ahead, eight for zone 1 and two for other zones.
  std::string first = DateWindow.FirstDateText.Empty() ? "01 Jan 85, 00:00" : DateWindow.FirstDateText.Str();
  std::string second;
  if (!DateWindow.LastDateText.Empty())
    second = "  and after " + DateWindow.LastDateText.Str() + " ";
  else
    second = std::string("  or more than ") + (FrontDoorSetup.OwnAddress.Zone == 1 ? "eight" : "two") + " hours ahead ";
  // The place is fixed because ten lines hung below row 14 would run from row 16 to 27, past the
  // status line. From 11 to 22 they just fit between the borders.
  return {4, 11, 74, 22,
          {Same(Bullet + " If this option is enabled messages dated before " + first + ","),
           Same(second + "will be replied automagically in the"),
           Same("  netmail directory. The sender of the message will be asked to"),
           Same("  check the proper setting of his/her system's date and time."),
           Same(Pointer + " However, this only will be done if the dubiously dated message"),
           Same("  originates from the same zone and the message folder is not set"),
           Same("  to \"read-only\" (see FrontDoor's Setup: Manager/Folders/Status)."),
           Note("  Note: the program must be in verbose display mode"),
           Same("        to use this option."),
           Dialog("  Use the command line switch -n or /n to enable this feature.")}};
}

HelpBox GeneralHelp() {
  return {16, 4, 64, 21,
          {Same("This program sorts an entire QuickBBS style"),
           Same("message base ascending by date and time."),
           Same(""),
           Same("It works flawlessly in a FrontDoor/TosScan"),
           Same("environment. Use it on your own risk if you"),
           Same("prefer another editor or echomail tosser."),
           Same(""),
           Same("For fastest access the new index files"),
           Same("will be organized per board and renumbered"),
           Same("continuous. The lastread pointers of all"),
           Same("users will be kept on the same message as"),
           Same("they were before sorting."),
           Same(""),
           Same("For more information on the various menu and"),
           Same("command line options move the highlighted bar"),
           Same("on the item and press F1.")}};
}

}  // namespace

// Builds the box without drawing it. Row 7 gives t = 9, the second row below the bar; rows with no
// text of their own, such as 16 and 17, get the general box, which ignores t.
HelpBox OptionHelpBox(int row) {
  int t = row + 2;
  switch (row) {
    case 7: return PackHelp(t);
    case 8: return DisplayHelp(t);
    case 9: return SubjectHelp(t);
    case 10: return NameHelp(t);
    case 11: return LinkerHelp(t);
    case 12: return BackupHelp(t);
    case 13: return AgeHelp(t);
    case 14: return WarningHelp();
    default: return GeneralHelp();
  }
}

void ShowOptionHelp(int row) {
  // The starting colour for texts that open with Same lines; GeneralHelp has no others, so it is
  // written wholly in this colour.
  CurrentAttribute = MenuContext.DialogColour;
  HelpBox box = OptionHelpBox(row);
  // The general box spans columns 16 to 64, but the menu frame behind it spans 15 to 66. Without
  // this fill the frame's edges would stick out on both sides.
  if (row < 7 || row > 14) FillArea(14, 5, 68, 20, GlyphDesktop, AttrWindow);
  DrawBox(box.Left, box.Top, box.Right, box.Bottom, true);
  SetWindow(box.Left + 2, box.Top + 1, box.Right - 1, box.Bottom - 1);
  ClearWindow();
  for (size_t i = 0; i < box.Lines.size(); ++i) {
    const HelpLine& line = box.Lines[i];
    // A Same line meets neither test, so CurrentAttribute carries over from the line before.
    if (line.Colour == HelpColour::Dialog) CurrentAttribute = MenuContext.DialogColour;
    if (line.Colour == HelpColour::Note) CurrentAttribute = MenuContext.NoteColour;
    WriteText(line.Text);
    // The lines fill the window down to its last row, so a line end after the last one would
    // scroll the first line out of the box.
    if (i + 1 < box.Lines.size()) WriteLineEnd();
  }
  // Back to the full screen, or later window output would stay confined to the help box.
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  ClearStatusLine();
  WriteAt(18, 25, "Hit [space bar] to continue or wait 30 seconds", AttrStatus);
  // A key ends the wait at once, one typed while the box opened too, and is taken here so that
  // the menu never sees it; the keys typed after it are the menu's.
  for (int counter = HelpSeconds; counter > 0;) {
    if (PauseUntilKey(998)) {
      TakeWaitingKey();
      return;
    }
    // Counted down before it is shown: the "30" of the text stands during the first pass, then 29
    // follows. Column 54 is where that number stands, 36 characters after the text's start at
    // column 18.
    --counter;
    WriteAt(54, 25, NumberText(counter, 2).View(), AttrStatus);
  }
}
