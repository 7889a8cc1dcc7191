// The help boxes: which text for which row and state, the live values they quote, where their
// boxes stand, and the countdown.
#include "menu/option_help.h"

#include <string>

#include "menu/menu_fixture.h"
#include "ui/screen.h"

namespace {

// Checks the help boxes first as data and then as drawn on the screen. The tests set the global
// option, setup or date records, ask OptionHelpBox for a row and compare corners, texts and
// colours. The box is built from those records at the call, so a changed setting shows only in a
// box asked for afterwards. The last test runs ShowOptionHelp with scripted keys and a clock that
// counts the milliseconds slept, so the length of the wait can be checked exactly.
class OptionHelpTest : public MenuTest {};

// Builds a new box at each call, so it reflects the options as they stand at that moment. The box
// must have at least one line, since front() of an empty list is undefined.
std::string FirstLine(int row) { return OptionHelpBox(row).Lines.front().Text; }
std::string LastLine(int row) { return OptionHelpBox(row).Lines.back().Text; }

TEST_F(OptionHelpTest, TheSelectedStateBeginsWithTheBullet) {
  const std::string bullet(1, static_cast<char>(GlyphMark));
  RunOptions.PackText = true;
  EXPECT_EQ(FirstLine(7), bullet + " Selecting this option removes text blocks");
  RunOptions.PackText = false;
  EXPECT_EQ(FirstLine(7), bullet + " Selecting this option keeps text blocks in the");
  RunOptions.BriefDisplay = false;
  EXPECT_EQ(FirstLine(8), bullet + " Selecting this option displays the number of messages");
  EXPECT_EQ(OptionHelpBox(8).Lines[6].Text, "        contains less than 39000 messages.");
  RunOptions.BriefDisplay = true;
  EXPECT_EQ(FirstLine(8), "If this option is selected only brief messages");
  EXPECT_EQ(LastLine(8), "      base contains more than 39000 messages.");
  EXPECT_EQ(OptionHelpBox(8).Lines[6].Colour, HelpColour::Note);
}

TEST_F(OptionHelpTest, BoxesStandBelowTheRowAndGrowWithThePath) {
  struct Case {
    int Row;
    int Left, Top, Right, Bottom;
  };
  // Rows 9 to 13 open two rows below their own, so row 9 has its top at 11; rows 14, 16 and 17 do
  // not follow that rule.
  const Case cases[] = {
      {9, 23, 11, 73, 17}, {10, 7, 12, 64, 18}, {11, 13, 13, 73, 18}, {12, 7, 14, 64, 19},
      {13, 20, 15, 75, 22}, {14, 4, 11, 74, 22}, {16, 16, 4, 64, 21}, {17, 16, 4, 64, 21},
  };
  for (const Case& c : cases) {
    HelpBox box = OptionHelpBox(c.Row);
    EXPECT_EQ(box.Left, c.Left) << c.Row;
    EXPECT_EQ(box.Top, c.Top) << c.Row;
    EXPECT_EQ(box.Right, c.Right) << c.Row;
    EXPECT_EQ(box.Bottom, c.Bottom) << c.Row;
  }
  FrontDoorSetup.QuickBbsPath = "C:\\BBS\\QUICK\\MSGBASE";
  // The right edge is the length of the path plus 54: these 20 characters give 74, and the 64 in
  // the table belongs to a path of 10.
  EXPECT_EQ(OptionHelpBox(12).Right, 20 + 54);
  EXPECT_EQ(FirstLine(12), "After sorting the original C:\\Bbs\\Quick\\Msgbase\\Msg*.Bbs files");
  MenuContext.MenuRow = 8;
  EXPECT_EQ(OptionHelpBox(14).Top, 11) << "the same box wherever the bar is";
}

TEST_F(OptionHelpTest, TheAgeHelpSaysThatZelvoraCfgMayLimitBoardsFurther) {
  const HelpBox box = OptionHelpBox(13);
  EXPECT_EQ(box.Lines.back().Text, "ZELVORA.CFG may limit boards further.");
  // The frame takes the top and bottom rows, so a box from 15 to 22 holds 22 - 15 - 1 = 6 lines.
  EXPECT_EQ(static_cast<int>(box.Lines.size()), box.Bottom - box.Top - 1) << "every line inside the frame";
}

TEST_F(OptionHelpTest, TheLinkerWarningNamesTheSysop) {
  RunState.LinkerPath = "";
  HelpBox box = OptionHelpBox(11);
  // An empty linker path adds two lines to the usual four, which moves the bottom from 18 to 20.
  EXPECT_EQ(box.Bottom, 13 + 7);
  ASSERT_EQ(box.Lines.size(), 6u);
  EXPECT_EQ(box.Lines[4].Text, "  Attention, Jan:");
  EXPECT_EQ(box.Lines[4].Colour, HelpColour::Note);
  EXPECT_EQ(box.Lines[5].Text, "  Tsutil.Exe was not found in your path.");
  FrontDoorSetup.SysopFirstName = "";
  EXPECT_EQ(OptionHelpBox(11).Lines[4].Text, "  Attention:");
}

TEST_F(OptionHelpTest, TheWarningHelpQuotesTheDateWindow) {
  HelpBox box = OptionHelpBox(14);
  EXPECT_NE(box.Lines[0].Text.find("dated before 01 Jan 85, 00:00,"), std::string::npos);
  EXPECT_EQ(box.Lines[1].Text, "  or more than two hours ahead will be replied automagically in the");
  FrontDoorSetup.OwnAddress.Zone = 1;
  EXPECT_EQ(OptionHelpBox(14).Lines[1].Text.substr(0, 33), "  or more than eight hours ahead ");
  DateWindow.FirstDateText = "01 Jan 90, 00:00";
  // A last date given as text replaces the wording about hours ahead, even with zone 1 still set.
  DateWindow.LastDateText = "31 Dec 90, 23:59";
  box = OptionHelpBox(14);
  EXPECT_NE(box.Lines[0].Text.find("dated before 01 Jan 90, 00:00,"), std::string::npos);
  EXPECT_EQ(box.Lines[1].Text, "  and after 31 Dec 90, 23:59 will be replied automagically in the");
  EXPECT_EQ(box.Lines[4].Text.substr(0, 2), "\x10 ");
}

TEST_F(OptionHelpTest, TheGeneralInformationSaysEveryUsersPointersAreKept) {
  std::string text;
  // Joining the lines with blanks lets the search below find a sentence that wraps from one line
  // to the next.
  for (const HelpLine& line : OptionHelpBox(17).Lines) text += line.Text + " ";
  EXPECT_NE(text.find("The lastread pointers of all users will be kept on the same message"), std::string::npos);
  EXPECT_EQ(text.find("200"), std::string::npos);
  EXPECT_EQ(OptionHelpBox(17).Lines.size(), 16u) << "one row of the window each";
}

TEST_F(OptionHelpTest, TheBoxIsDrawnAndCountsDown) {
  ShowOptionHelp(9);  // no key: the whole wait
  // The countdown runs in 30 steps of 998 milliseconds, 29,940 in all.
  EXPECT_EQ(Clock.SleptMilliseconds, 30 * 998);
  EXPECT_TRUE(Shows(25, 12, "There are some message editors in use which add"));
  EXPECT_TRUE(Shows(25, 16, "  Use -j or /j to disable this feature."));
  EXPECT_EQ(AttributeAt(25, 12), AttrDialog);
  EXPECT_EQ(CharacterAt(23, 11), GlyphTopLeft);
  EXPECT_TRUE(Shows(18, 25, "Hit [space bar] to continue or wait 00 seconds"));

  SetUp();
  int slept = Clock.SleptMilliseconds;
  ScriptKeyAfter(2500, 'x');
  ScriptKeyAfter(2600, 'y');
  ShowOptionHelp(13);
  EXPECT_GE(Clock.SleptMilliseconds - slept, 2500);
  EXPECT_LT(Clock.SleptMilliseconds - slept, 2550) << "the key ends the wait at once";
  // The key comes after two full steps (1,996 ms) and before the third ends (2,994 ms), so the
  // counter stands at 30 - 2 = 28. Column 54 is where its digits begin: 36 characters of text
  // precede them from column 18.
  EXPECT_TRUE(Shows(54, 25, "28"));
  ASSERT_EQ(FakeTerminal.Keys.size(), 1u) << "the key that ended the wait is not passed on";
  EXPECT_EQ(FakeTerminal.Keys.front().Code, 'y');
  // The box of row 13 has its top at 15, so screen row 20 shows Lines[4].
  EXPECT_EQ(AttributeAt(22, 20), AttrDialogNote) << "the note line";

  // Keys typed while the box opens: the first ends the wait, the next ones are the menu's.
  SetUp();
  slept = Clock.SleptMilliseconds;
  ScriptKey('x');
  ScriptExtendedKey(0x50);  // Down
  ShowOptionHelp(13);
  EXPECT_EQ(Clock.SleptMilliseconds - slept, 0);
  // Flushing the keyboard when the box opens or closes would lose the Down key that the menu still
  // has to get.
  EXPECT_EQ(FakeTerminal.Flushes, 0);
  ASSERT_EQ(FakeTerminal.Keys.size(), 1u);
  EXPECT_TRUE(FakeTerminal.Keys.front().Extended);
}

}  // namespace
