// The progress displays: status line, bar rounding, completion, run clock, pass timing across
// midnight, the board table's scrolling, the folder box and the reading box.
#include "sortview/progress.h"

#include <gtest/gtest.h>

#include <string>

#include "core/frontdoor_setup.h"
#include "core/run_state.h"
#include "fixtures/fake_terminal.h"
#include "platform/system/dos_clock.h"
#include "platform/system/dos_memory.h"
#include "sortview/verbose_display.h"
#include "support/text_utils.h"
#include "ui/screen.h"

namespace {

constexpr uint8_t BarDone = 0xB2;
constexpr uint8_t BarToGo = 0xB0;

class ProgressTest : public testing::Test {
 protected:
  void SetUp() override {
    // The run records, clock, front door setup and folder map are shared by the whole process, so
    // each test starts by putting them back to a known state.
    ResetRunRecords();
    InstallFakeTerminal(false);
    // The fifth field is the hour, so the clock starts at 10:00:00, far enough from midnight that
    // the first timing check stays within one day.
    clock.Current = DosDateTime{1990, 1, 15, 1, 10, 0, 0, 0};
    UseClock(&clock);
    FrontDoorSetup = FrontDoorSetupRecord();
    FrontDoorSetup.QuickBbsPath = "C:\\MSGBASE";
    for (BoardFolderEntry& entry : BoardFolderMap) entry = BoardFolderEntry();
  }
  void TearDown() override {
    // The installed clock is a member of this fixture, so the pointer has to be withdrawn before
    // the fixture is destroyed.
    UseClock(nullptr);
    RemoveFakeTerminal();
    SetHeapArenaForTest(0);
  }

  // Cells of the bar from column 7 that show done, drawn in the bar's colour.
  static int DoneCells(int length) {
    int done = 0;
    // Column 7 follows the six-column label. With a length of 68 the last cell read is column 74,
    // just before the label or clock at 75.
    for (int column = 7; column < 7 + length; ++column)
      if (CharacterAt(column, 25) == BarDone && AttributeAt(column, 25) == AttrKey) ++done;
    return done;
  }

  FakeClock clock;
};

TEST_F(ProgressTest, TheStatusLineEndsInThePercentageOrTheClock) {
  RunOptions.BriefDisplay = true;
  DrawSortStatusLine();
  EXPECT_EQ(RunCounters.ProgressBarLength, 68);
  EXPECT_EQ(ScreenText(1, 25, 6), "   0% ");
  EXPECT_EQ(ScreenText(7, 25, 68), RepeatChar(BarToGo, 68).Str());
  EXPECT_EQ(ScreenText(75, 25, 6), " 100% ");

  // The reset also clears BriefDisplay, so this second drawing has the run clock. The bar gives up
  // one cell: 6 + 67 + 7 = 80 columns, and column 73 is its last cell.
  ResetRunRecords();
  CountrySettings.TimeSeparator = '.';
  DrawSortStatusLine();
  EXPECT_EQ(RunCounters.ProgressBarLength, 67);
  EXPECT_EQ(ScreenText(73, 25, 8), "\xB0 00.00 ");
  EXPECT_EQ(AttributeAt(77, 25), AttrBlink);
  EXPECT_EQ(AttributeAt(75, 25), AttrStatus);
  // Later tests expect a colon in the run clock.
  CountrySettings.TimeSeparator = ':';
}

TEST_F(ProgressTest, PercentageAndBarRoundHalvesToEven) {
  struct Case {
    int Length;
    uint16_t Total;
    uint16_t Current;
    const char* Percent;
    int Cells;
  };
  // The halves pin the rule together: 33.5 cells giving 34 and 1.5 % giving 2 exclude rounding
  // down, and 0.5 % giving 0 excludes rounding up. For 3 of 200 the bar comes to 67 * 3 / 200 =
  // 1.005, hence one cell; 6 of 200 gives 2.01, hence two.
  const Case cases[] = {
      {67, 200, 100, "50", 34}, {68, 200, 100, "50", 34},  // 33.5 and 34.0 cells
      {67, 200, 1, "00", 0},                               // 0.5 % rounds to 0
      {67, 200, 3, "02", 0},                               // 1.5 % rounds to 2; one cell draws nothing
      {67, 200, 6, "03", 2},
  };
  for (const Case& c : cases) {
    RunCounters.ProgressBarLength = static_cast<uint8_t>(c.Length);
    // A fresh line for each case; otherwise the 34 cells of the second could still stand when the
    // third expects none.
    RedrawSortStatusLine(false);
    UpdateProgressBar(c.Total, c.Current);
    EXPECT_EQ(ScreenText(3, 25, 3), std::string(c.Percent) + "%") << c.Current;
    EXPECT_EQ(DoneCells(c.Length), c.Cells) << c.Current << " of " << c.Total << " in " << c.Length;
  }
}

TEST_F(ProgressTest, ReachingTheTotalOrHavingNoneShowsDone) {
  struct Case {
    uint16_t Total;
    uint16_t Current;
  };
  // 99.5 % rounds to 100. A total of 0 (an old MSGINFO that counts no messages) means nothing is left to do.
  for (Case c : {Case{200, 200}, Case{200, 250}, Case{200, 199}, Case{0, 0}, Case{0, 7}}) {
    RedrawSortStatusLine(true);
    RunCounters.ProgressBarLength = 68;
    UpdateProgressBar(c.Total, c.Current);
    EXPECT_EQ(ScreenText(2, 25, 4), "done") << c.Current << " of " << c.Total;
    // The bar agrees with the rounded percentage at 199 of 200: 68 * 199 / 200 = 67.66, which
    // rounds to all 68 cells.
    EXPECT_EQ(DoneCells(68), 68) << c.Current << " of " << c.Total;
  }
}

TEST_F(ProgressTest, TheRunClockShowsRoundedMinutesAndSeconds) {
  struct Case {
    long double Seconds;
    const char* Shown;
  };
  // Rounding comes before the split into minutes and seconds: 59.5 becomes 60 and shows as 01:00,
  // not 00:60. At 6000 seconds the third digit of 100 lands on column 77, the separator's cell,
  // while the seconds stay at column 78.
  const Case cases[] = {{0, "00:00"},     {30.5L, "00:30"}, {59.5L, "01:00"},
                        {125.4L, "02:05"}, {6000, "10000"}};  // 100 minutes take a third digit
  for (const Case& c : cases) {
    RedrawSortStatusLine(false);
    RunCounters.SortSeconds = c.Seconds;
    ShowRunTime();
    EXPECT_EQ(ScreenText(75, 25, 5), c.Shown) << static_cast<double>(c.Seconds);
  }
}

TEST_F(ProgressTest, PassesAreTimedInTicksAlsoAcrossMidnight) {
  uint32_t start = PassStartTicks();
  clock.Advance(5000);
  // The timer gives 1193180 / 65536 = 18.21 ticks a second but the expected value divides by
  // 18.23, so 5 seconds measure as about 4.99. The tolerance of 0.02 is less than half a tick.
  EXPECT_NEAR(static_cast<double>(SecondsSince(start)), 5.0 * 1193180 / 65536 / 18.23, 0.02);

  // A tick count that restarts at midnight is smaller at the end than at the start, yet the
  // difference must still come out as about 4 seconds.
  clock.Current = DosDateTime{1990, 1, 15, 1, 23, 59, 58, 0};
  start = PassStartTicks();
  clock.Advance(4000);  // 00:00:02 the next day
  EXPECT_NEAR(static_cast<double>(SecondsSince(start)), 4.0 * 1193180 / 65536 / 18.23, 0.02);
}

TEST_F(ProgressTest, TheFourteenthBoardScrollsTheTable) {
  int row = 0;
  ShowBoardTable(row);
  EXPECT_EQ(row, BoardTableHeadingRow);
  // Rows 6 to 18 hold 13 boards. The row is passed by reference and moves down with each board
  // until 18, where it stays while the table scrolls.
  for (int board = 1; board <= 14; ++board) ShowBoardBegins(board, 0, row);
  EXPECT_EQ(row, 18);
  EXPECT_EQ(ScreenText(14, 18, 3), "014");
  EXPECT_EQ(ScreenText(14, 17, 3), "013");
  EXPECT_EQ(ScreenText(14, 6, 3), "002");  // board 1 has scrolled away
  // The line that scrolling frees must get its column rules again.
  for (int column : BoardTableRuleColumns) {
    EXPECT_EQ(CharacterAt(column, 18), GlyphVertical) << column;
    EXPECT_EQ(AttributeAt(column, 18), AttrWindow) << column;
  }
  // The heading above and the border below lie outside the scrolled rows and must not move.
  EXPECT_EQ(ScreenText(13, 5, 5), "board");
  EXPECT_EQ(CharacterAt(19, 19), 0xC1);
}

TEST_F(ProgressTest, TheFolderBoxIsAsWideAsTheTitle) {
  // Board n is kept in entry n - 1.
  BoardFolderMap[4].BoardNumber = 5;
  BoardFolderMap[4].Title = std::string(40, 'T');
  EXPECT_TRUE(ShowFolderBox(5));
  EXPECT_EQ(CharacterAt(11, 21), GlyphDesktop);
  EXPECT_EQ(CharacterAt(12, 21), GlyphTopLeft);
  // The width is 14 columns up to the opening quote, 40 of title and 3 to close: 57, centred in 80
  // as columns 12 to 68.
  EXPECT_EQ(CharacterAt(68, 21), GlyphTopRight);
  EXPECT_EQ(ScreenText(12, 22, 14), "\xB3 processing \"");
  EXPECT_EQ(ScreenText(26, 22, 40), std::string(40, 'T'));
  EXPECT_EQ(AttributeAt(26, 22), AttrNotice);
  EXPECT_EQ(ScreenText(66, 22, 3), "\" \xB3");
  EXPECT_EQ(CharacterAt(12, 23), GlyphBottomLeft);
  EXPECT_EQ(CharacterAt(69, 23), GlyphDesktop);
}

TEST_F(ProgressTest, TheFolderBoxNeedsAFolderAndTheVerboseDisplay) {
  BoardFolderMap[4].BoardNumber = 5;
  BoardFolderMap[4].Title = "Five";
  const std::string untouched = ScreenText(1, 22, 80);
  // Board 6 has an empty entry; 0 would lead to entry -1, so the number has to be checked before
  // the lookup.
  EXPECT_FALSE(ShowFolderBox(6));
  EXPECT_FALSE(ShowFolderBox(0));
  EXPECT_FALSE(ShowFolderBox(201));
  RunOptions.BriefDisplay = true;
  // The result tells whether the board has a folder, not whether a box was drawn.
  EXPECT_TRUE(ShowFolderBox(5));
  EXPECT_EQ(ScreenText(1, 22, 80), untouched);
}

TEST_F(ProgressTest, TheReadingBoxShowsTheLargestFreeHeapBlock) {
  // One byte short of 101 kb, which shows that the figure is cut down to whole kilobytes, not
  // rounded.
  SetHeapArenaForTest(100 * 1024 + 1023);
  ShowReadingBoxStart();
  EXPECT_EQ(CharacterAt(15, 21), GlyphTopLeft);
  EXPECT_EQ(CharacterAt(66, 21), GlyphTopRight);
  EXPECT_EQ(ScreenText(17, 22, 48), "reading C:\\Msgbase\\Msgidx.Bbs [100 kb heap free]");
  HeapTake(60 * 1024);
  // Updating the count also refreshes the heap figure, padded to three places so that the text
  // after it keeps its column.
  ShowReadingBoxCount(1);
  EXPECT_EQ(ScreenText(47, 22, 5), "[ 40 ");
}

TEST_F(ProgressTest, ALongBasePathKeepsTheReadingBoxOnTheScreen) {
  FrontDoorSetup.QuickBbsPath = "C:\\" + std::string(60, 'P');
  // The full text would need 101 columns, but the box has room for 74. The fixed parts take 8 +
  // 19, so the path is cut to its last 47 characters, in columns 12 to 58.
  ShowReadingBoxStart();
  EXPECT_EQ(CharacterAt(2, 21), GlyphTopLeft);
  EXPECT_EQ(CharacterAt(79, 21), GlyphTopRight);
  EXPECT_EQ(ScreenText(4, 22, 8), "reading ");
  EXPECT_EQ(ScreenText(48, 22, 13), "\\Msgidx.Bbs [");  // the path's last part
  EXPECT_EQ(ScreenText(65, 22, 13), "kb heap free]");
}

}  // namespace
