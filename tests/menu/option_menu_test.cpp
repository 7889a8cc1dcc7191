// The option menu on video memory with a scripted keyboard: the bar's way over the rows, the
// toggles and their rules, the warning questions, and the two ways out.
#include "menu/option_menu.h"

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/dos_sandbox.h"
#include "menu/menu_fixture.h"
#include "ui/screen.h"

namespace {

// A test queues its keys first and then runs the menu, which stops at the first wait the script
// can't serve. What the screen, MenuContext and RunOptions hold at that moment is what gets
// checked.
class OptionMenuTest : public MenuTest {
 protected:
  // The menu with these keys; true when it stopped waiting for one more.
  bool Menu() {
    // A false result means OptionMenu returned by itself, which happens when Enter on the start
    // row begins the run.
    return RunUntilKeysRunOut([] { OptionMenu(); });
  }
  // The bar on row 14 (Up from row 7 goes round to 17, 16, 14).
  static void ToWarningRow() {
    Up();
    Up();
    Up();
  }
  static void Enters(int n) {
    // On an option row Enter moves the bar to the start row; at a question it takes the default
    // answer, so n also counts the questions passed.
    for (int i = 0; i < n; ++i) ScriptKey(KeyEnter);
  }
  // Columns 16 and 65 lie just outside the option text (from 17) and the mark (64), so the bar has
  // to cover the row from end to end.
  bool BarOn(int row) { return AttributeAt(16, row) == AttrStatus && AttributeAt(65, row) == AttrStatus; }
  std::string StatusLine() { return ScreenText(1, 25, 80); }
  // The hint belongs to the option rows; rows 16 and 17 have status lines of their own. With the
  // bar on row 14 it tells whether the menu is waiting again or a question is still open.
  bool MenuHintShown() { return StatusLine().find("Move with") != std::string::npos; }
};

TEST_F(OptionMenuTest, TheBarGoesRoundAndNeverStopsOnRow15) {
  // Indexed by the number of presses. There are ten stops, 7 to 14, 16 and 17, so the tenth press
  // is back on row 7.
  const int down[] = {7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 7};
  const int up[] = {7, 17, 16, 14, 13, 12, 11, 10, 9, 8, 7};
  for (int presses = 0; presses < 11; ++presses) {
    // 0x50 and 0x48 are the scan codes of Down and Up. The arrays decay to pointers in the pairs,
    // which gives both list elements the same type.
    for (auto [key, rows] : {std::pair{0x50, down}, std::pair{0x48, up}}) {
      // Every run of the menu starts on row 7 whatever row the last one ended on, so with an empty
      // script the press count alone decides the row.
      FakeTerminal.Keys.clear();
      for (int i = 0; i < presses; ++i) ScriptExtendedKey(static_cast<uint8_t>(key));
      ASSERT_TRUE(Menu());
      EXPECT_EQ(MenuContext.MenuRow, rows[presses]) << presses << " presses of " << key;
      EXPECT_TRUE(BarOn(rows[presses]));
      EXPECT_FALSE(BarOn(15));
    }
  }
  // The other moving keys: Tab and Right as Down, Shift-Tab and Left as Up, Home and End.
  struct Case {
    // The flag says whether the code goes in as an extended key (a scan code) or as a plain
    // character.
    std::vector<std::pair<bool, uint8_t>> Keys;
    int Row;
  };
  // 0x4D is Right, 0x0F Shift-Tab, 0x4B Left, 0x4F End and 0x47 Home. The last case goes to row 17
  // with End and wraps to 7 with Tab.
  const Case cases[] = {
      {{{false, KeyTab}}, 8},  {{{true, 0x4D}}, 8},  {{{true, 0x0F}}, 17},         {{{true, 0x4B}}, 17},
      {{{true, 0x4F}}, 17},    {{{true, 0x4F}, {true, 0x47}}, 7}, {{{true, 0x4F}, {false, KeyTab}}, 7},
  };
  for (const Case& c : cases) {
    FakeTerminal.Keys.clear();
    for (auto [extended, code] : c.Keys) extended ? ScriptExtendedKey(code) : ScriptKey(code);
    ASSERT_TRUE(Menu());
    EXPECT_EQ(MenuContext.MenuRow, c.Row);
  }
}

TEST_F(OptionMenuTest, EnterOnAnOptionMovesToTheStartRowAndASecondEnterStarts) {
  ScriptKey(KeyEnter);
  ASSERT_TRUE(Menu());
  EXPECT_EQ(MenuContext.MenuRow, 16);
  // Taken between the two runs, so that only the run that returns normally is measured.
  int32_t heapBefore = HeapFreeBytes();
  // The new run is on row 7 again: the first Enter goes to row 16, the second one starts.
  Enters(2);
  EXPECT_FALSE(Menu()) << "the menu returns to start the run";
  // This cell held the first letter of the first option, so the desktop glyph shows that the
  // menu's picture is gone.
  EXPECT_EQ(CharacterAt(17, 7), GlyphDesktop) << "the screen as the menu found it";
  EXPECT_EQ(HeapFreeBytes(), heapBefore) << "both images are given back";
}

TEST_F(OptionMenuTest, EscAndEnterOnTheExitRowEndTheProgram) {
  // EXPECT_EXIT runs its block in a child process, so the keys queued there don't reach the parent
  // and the second block starts with an empty script.
  EXPECT_EXIT(
      {
        ScriptKey(KeyEsc);
        OptionMenu();
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        ScriptExtendedKey(0x4F);
        ScriptKey(KeyEnter);
        OptionMenu();
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(OptionMenuTest, LinesAndMarksFollowTheOptions) {
  // With no keys at all the menu draws itself and stops at its first wait, which shows the default
  // options.
  ASSERT_TRUE(Menu());
  const char* const lines[] = {"Don't pack C:\\Msgbase\\Msgtxt.Bbs",
                               "Verbose screen display while sorting",
                               "No \"RE:\" and similar stuff in message subjects",
                               "No lowercase only names in message headers",
                               "Execute C:\\Bin\\Tsutil.Exe after sorting",
                               "Delete C:\\Msgbase\\Msg*.Bak after sorting",
                               "Keep all messages regardless of their age",
                               "Send no netmail on illegally dated messages"};
  // A mark goes with the wording of the line, not with the field being true: row 8 is marked while
  // BriefDisplay is false, row 12 while KeepBackups is false, and row 13 while there is no age
  // limit.
  const bool marked[] = {false, true, true, true, true, true, true, false};
  for (int row = 7; row <= 14; ++row) {
    EXPECT_TRUE(Shows(17, row, lines[row - 7]));
    EXPECT_EQ(CharacterAt(64, row) == GlyphMark, marked[row - 7]) << row;
  }
  EXPECT_TRUE(Shows(17, 16, "The G-point"));
  EXPECT_TRUE(Shows(17, 17, "Exit program"));
  EXPECT_TRUE(Shows(13, 25, "Move with \x18 and \x19; [space] toggle [esc] abort or F1=help"));
  // Each plain toggle inverts its option and its line.
  FakeTerminal.Keys.clear();
  // Rows 13 and 14 are left out because switching them on asks for more keys. The last Down leaves
  // the bar on row 13 without toggling it.
  for (int row = 7; row <= 12; ++row) {
    ScriptKey(KeySpace);
    Down();
  }
  ASSERT_TRUE(Menu());
  EXPECT_TRUE(RunOptions.PackText && RunOptions.BriefDisplay && RunOptions.KeepBackups);
  EXPECT_FALSE(RunOptions.CleanSubjects || RunOptions.FixNames || RunOptions.RunLinker);
  EXPECT_TRUE(Shows(17, 9, "Don't change message subjects"));
  EXPECT_TRUE(Shows(17, 10, "Don't change \"By:\" and \"To:\" names"));
  EXPECT_TRUE(Shows(17, 11, "Don't execute Tsutil.Exe after sorting"));
  EXPECT_TRUE(Shows(17, 12, "Don't delete the old, unsorted Msg*.Bak files"));
  // The reverse of the first six entries of marked: packing gained its mark and the five others
  // lost theirs.
  for (int row = 7; row <= 12; ++row) EXPECT_EQ(CharacterAt(64, row) == GlyphMark, row == 7) << row;
}

TEST_F(OptionMenuTest, RefusedOptionsSoundTheSirenAndExplain) {
  struct Case {
    const char* What;
    // Counted from row 7: 1 is the display on row 8, 4 the linker on row 11, 6 the age limit on
    // row 13.
    int Downs;
    void (*Machine)();
    // The refusals wait for two slightly different times, 29,940 ms and 30,000 ms, and the exact
    // total tells them apart.
    int WaitedMs;
    bool (*Unchanged)();
  };
  const Case cases[] = {
      {"verbose display without memory", 1,
       [] {
         // Brief display has to be on beforehand, since only the switch back to verbose is
         // refused. The linker case likewise starts with its option off.
         RunState.EnoughMemory = false;
         RunOptions.BriefDisplay = true;
       },
       30 * 998, [] { return RunOptions.BriefDisplay; }},
      {"linker not found", 4,
       [] {
         RunState.LinkerPath = "";
         RunOptions.RunLinker = false;
       },
       30 * 998, [] { return !RunOptions.RunLinker; }},
      {"packing without room", 0, [] { RunState.RoomForFullCopy = false; }, 30 * 1000,
       [] { return !RunOptions.PackText; }},
      {"age limit without room", 6, [] { RunState.RoomForFullCopy = false; }, 30 * 1000,
       [] { return RunOptions.PurgeBefore == 0 && !RunOptions.PackText; }},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh start, or the bells and the waiting time would add up over the
    // cases. Machine has to come after it, so that its changes last until the menu runs.
    SetUp();
    c.Machine();
    for (int i = 0; i < c.Downs; ++i) Down();
    ScriptKey(KeySpace);
    ASSERT_TRUE(Menu()) << c.What;
    EXPECT_TRUE(c.Unchanged()) << c.What;
    EXPECT_EQ(FakeTerminal.Bells, 1) << c.What;
    EXPECT_EQ(Clock.SleptMilliseconds, c.WaitedMs) << c.What;
    TearDown();
  }
}

TEST_F(OptionMenuTest, SpaceOnTheStartRowDoesNothingAndOnTheExitRowSoundsTheSiren) {
  // The first Up reaches the exit row 17, the second the start row 16, so the one bell expected
  // below is for both spaces together.
  Up();
  ScriptKey(KeySpace);
  Up();
  ScriptKey(KeySpace);
  // The keys are only queued so far, so this is still the state before the menu acts.
  RunOptionsRecord before = RunOptions;
  ASSERT_TRUE(Menu());
  EXPECT_EQ(FakeTerminal.Bells, 1);
  EXPECT_EQ(std::memcmp(&before, &RunOptions, sizeof before), 0);
}

TEST_F(OptionMenuTest, AnAgeLimitLocksPackingOn) {
  for (int i = 0; i < 6; ++i) Down();
  ScriptKey(KeySpace);  // the age editor: today's day (21) proposed
  ScriptKey(KeyEnter);
  ScriptKey('Y');
  ASSERT_TRUE(Menu());
  EXPECT_TRUE(RunOptions.PackText);
  // The test's day is 21 March 2026, so the proposed 21 reaches back to midnight on 1 March: 21
  // days, counting the current one.
  EXPECT_EQ(RunOptions.PurgeBefore, MinuteStampOf("03-01-26", "00:00"));
  EXPECT_TRUE(Shows(17, 13, "All messages before 03-01-26 will be deleted"));
  EXPECT_TRUE(Shows(17, 7, "Pack C:\\Msgbase\\Msgtxt.Bbs"));
  EXPECT_EQ(CharacterAt(64, 7), GlyphMark);
  // The mark on row 13 stands for keeping all messages, so a limit takes it away.
  EXPECT_NE(CharacterAt(64, 13), GlyphMark);

  FakeTerminal.Keys.clear();
  // A new run keeps the options of the last one, so the limit is still set when packing is toggled
  // here.
  ScriptKey(KeySpace);  // on row 7
  ASSERT_TRUE(Menu());
  EXPECT_TRUE(RunOptions.PackText) << "purging rebuilds the text file";
  // Switching the age limit off lets packing go with it.
  FakeTerminal.Keys.clear();
  for (int i = 0; i < 6; ++i) Down();
  // With a limit set, Space clears it at once; the editor doesn't open and no more keys are
  // needed.
  ScriptKey(KeySpace);
  ASSERT_TRUE(Menu());
  EXPECT_EQ(RunOptions.PurgeBefore, 0);
  EXPECT_FALSE(RunOptions.PackText);
  EXPECT_TRUE(Shows(17, 7, "Don't pack C:\\Msgbase\\Msgtxt.Bbs"));
}

TEST_F(OptionMenuTest, WarningsAndTheBriefDisplayExcludeEachOther) {
  // Set first, so that switching the warnings on has something to clear.
  RunOptions.BriefDisplay = true;
  ToWarningRow();
  ScriptKey(KeySpace);
  Enters(5);  // Kill/Sent, direct, sender, style, dates
  ASSERT_TRUE(Menu());
  EXPECT_TRUE(RunOptions.SendWarnings);
  EXPECT_FALSE(RunOptions.BriefDisplay);
  EXPECT_TRUE(MenuHintShown());
  EXPECT_TRUE(Shows(17, 8, "Verbose screen display while sorting"));
  EXPECT_TRUE(Shows(17, 14, "Send netmail on illegally dated messages"));

  FakeTerminal.Keys.clear();
  ScriptKey(KeyTab);
  ScriptKey(KeySpace);
  ASSERT_TRUE(Menu());
  EXPECT_TRUE(RunOptions.BriefDisplay);
  EXPECT_FALSE(RunOptions.SendWarnings);
  EXPECT_TRUE(Shows(17, 14, "Send no netmail on illegally dated messages"));
}

TEST_F(OptionMenuTest, WithoutMemoryWarningsCannotBeSwitchedOn) {
  // Warnings exclude the brief display, and the verbose one is refused without memory, so there is
  // no display left for them to run with.
  RunState.EnoughMemory = false;
  RunOptions.BriefDisplay = true;
  ToWarningRow();
  ScriptKey(KeySpace);
  ASSERT_TRUE(Menu());
  EXPECT_FALSE(RunOptions.SendWarnings);
  EXPECT_TRUE(RunOptions.BriefDisplay);
  EXPECT_TRUE(MenuHintShown()) << "no question was asked";
  EXPECT_EQ(FakeTerminal.Bells, 0) << "refused silently";
}

TEST_F(OptionMenuTest, TheWarningQuestionsSetTheDetails) {
  ToWarningRow();
  ScriptKey(KeySpace);
  // In the order of the questions: Kill/Sent, direct, sender, style, dates. Both cases of each
  // letter are used, and the last N leaves the date window at its defaults.
  for (uint8_t answer : {'N', 'n', 'y', 'Y', 'N'}) ScriptKey(answer);
  ASSERT_TRUE(Menu());
  EXPECT_TRUE(RunOptions.SendWarnings);
  EXPECT_FALSE(RunOptions.WarnKillSent);
  EXPECT_FALSE(RunOptions.WarnDirect);
  EXPECT_TRUE(RunOptions.WarnFromSysop);
  EXPECT_TRUE(RunOptions.WarnCynical);
  EXPECT_FALSE(DateWindow.WindowSetByOperator);
}

TEST_F(OptionMenuTest, EscAtAnyOfTheFirstFiveQuestionsSwitchesTheWarningsOff) {
  // escAt is the number of questions answered with N before the Esc: 0 leaves at the first
  // question, 4 at the date question.
  for (int escAt = 0; escAt < 5; ++escAt) {
    SetUp();
    ToWarningRow();
    ScriptKey(KeySpace);
    for (int i = 0; i < escAt; ++i) ScriptKey('N');
    ScriptKey(KeyEsc);
    ASSERT_TRUE(Menu());
    EXPECT_FALSE(RunOptions.SendWarnings) << escAt;
    EXPECT_TRUE(MenuHintShown()) << "nothing more is asked after Esc at question " << escAt;
    EXPECT_TRUE(Shows(17, 14, "Send no netmail on illegally dated messages"));
    // The answers before the Esc keep their effect.
    EXPECT_EQ(RunOptions.WarnKillSent, escAt < 1) << escAt;
    // With escAt 1, the N has already cleared WarnKillSent, but the Esc falls on the question
    // about direct mail and WarnDirect stays on.
    EXPECT_EQ(RunOptions.WarnDirect, escAt < 2) << escAt;
    EXPECT_EQ(FakeTerminal.Bells, 0);
    TearDown();
  }
}

TEST_F(OptionMenuTest, WithATemplateTheStyleIsNotAsked) {
  RunState.HasWarningTemplate = true;
  // Set beforehand to show that the skipped question leaves the style as it was.
  RunOptions.WarnCynical = true;
  ToWarningRow();
  ScriptKey(KeySpace);
  // One Enter fewer than usual. If the style were asked, the date question would still be open and
  // the menu hint missing.
  Enters(4);
  ASSERT_TRUE(Menu());
  EXPECT_TRUE(MenuHintShown());
  EXPECT_TRUE(RunOptions.SendWarnings);
  EXPECT_TRUE(RunOptions.WarnCynical);
}

TEST_F(OptionMenuTest, F1AtTheDateQuestionShowsTheWindowAndAsksAgain) {
  DateWindow.FirstDateText = "01 Jan 90, 00:00";  // emptied before the question
  DateWindow.WindowSetByOperator = true;
  ToWarningRow();
  ScriptKey(KeySpace);
  Enters(4);
  F1();
  ASSERT_TRUE(Menu());
  EXPECT_EQ(Clock.SleptMilliseconds, 30 * 998) << "the help waited its 30 seconds";
  EXPECT_TRUE(Shows(16, 17, "Change the default \"start\" and \"stop\" dates [y,N]?"));
  EXPECT_TRUE(Shows(16, 18, "[Use the F1 key to review the defaults.]"));
  EXPECT_EQ(MenuContext.MenuRow, 14);
  EXPECT_TRUE(DateWindow.FirstDateText.Empty());
  EXPECT_FALSE(DateWindow.WindowSetByOperator);
  EXPECT_EQ(CurrentCursorShape().First, 0) << "the block cursor waits on the default letter";
  // The question starts in column 16 and its default N is the 48th character: 16 + 47 = 63.
  EXPECT_EQ(CursorScreenColumn, 63);
  EXPECT_EQ(CursorScreenRow, 17);
}

TEST_F(OptionMenuTest, YesAtTheDateQuestionOpensTheEditor) {
  ToWarningRow();
  ScriptKey(KeySpace);
  Enters(4);
  ScriptKey('y');
  Enters(2);  // the default first and last date
  ASSERT_TRUE(Menu());
  // Accepting both proposed dates still counts as a window set by the operator, unlike Enter at
  // the question itself.
  EXPECT_TRUE(DateWindow.WindowSetByOperator);
  EXPECT_TRUE(RunOptions.SendWarnings);
  EXPECT_EQ(DateWindow.LastDateText.Str(), "21 Mar 26, 23:59");
}

TEST_F(OptionMenuTest, TheOffenderQuestionComesOnlyWithADatabase) {
  DosSandbox sandbox;
  std::string base = sandbox.MakeDirectory(sandbox.DriveC, "MSGBASE");
  SetUp();  // the sandbox starts from fresh run records
  ToWarningRow();
  ScriptKey(KeySpace);
  Enters(5);
  ASSERT_TRUE(Menu());
  EXPECT_TRUE(MenuHintShown()) << "no ZELVORA.DAT, no question";

  // A single byte in the file is enough to bring up the question.
  std::ofstream(base + "/ZELVORA.DAT") << "x";
  SetUp();
  ToWarningRow();
  ScriptKey(KeySpace);
  Enters(5);
  ASSERT_TRUE(Menu());
  EXPECT_TRUE(Shows(23, 17, "List the currently known nerds [y,N]?"));
}

TEST_F(OptionMenuTest, HiddenTextsShowOnlyUnderTheBar) {
  Up();
  Up();
  ASSERT_TRUE(Menu());  // on row 16
  EXPECT_TRUE(Shows(30, 16, "(press here to start the action)"));
  EXPECT_EQ(AttributeAt(30, 16), AttrStatus);
  EXPECT_FALSE(Shows(30, 17, "(you don't like it, Jan?)"));
  EXPECT_TRUE(Shows(11, 25, "[enter] to use the currently selected options, [esc] to exit"));

  FakeTerminal.Keys.clear();
  // A new run starts from row 7, so one Up is enough for row 17.
  Up();
  ASSERT_TRUE(Menu());  // on row 17
  EXPECT_TRUE(Shows(30, 17, "(you don't like it, Jan?)"));
  EXPECT_EQ(AttributeAt(30, 17), AttrStatus);
  EXPECT_FALSE(Shows(30, 16, "(press here to start the action)"));
  EXPECT_TRUE(Shows(16, 25, "Hit F1 for general program info or [enter] to exit"));
  // The line starts in column 16, so column 20 is the F of "F1", shown in the key colour.
  EXPECT_EQ(AttributeAt(20, 25), AttrKey);
}

}  // namespace
