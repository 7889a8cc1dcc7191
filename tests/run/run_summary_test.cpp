// The summary box on video memory with 0 to 4 optional lines, its countdown, and the end phase
// with and without command-line switches.
#include "run/run_summary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/frontdoor_setup.h"
#include "core/run_state.h"
#include "fixtures/dos_sandbox.h"
#include "fixtures/fake_terminal.h"
#include "fixtures/host_file.h"
#include "platform/dos_clock.h"
#include "run/run_report.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace {

// A stretch of untouched background, as SetUp paints it, to compare with places where nothing may
// have been drawn.
std::string Desktop(int length) { return std::string(static_cast<size_t>(length), static_cast<char>(GlyphDesktop)); }

// Draws on a fake terminal and reads the result back from video memory by column and row, both
// counted from 1. Time comes from the fake clock, so the countdown takes no real time and its
// length can be read from the milliseconds slept.
class RunSummaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallFakeTerminal(true);
    UseClock(&clock);
    clock.Current = DosDateTime{1991, 12, 21, 6, 9, 5, 7, 0};
    // The whole screen starts as desktop, so a cell that the code under test leaves alone can be
    // told from one it has drawn.
    FillArea(1, 1, 80, 25, GlyphDesktop, AttrWindow);
    RunCounters.MessagesWritten = 1234;
    RunCounters.MessagesPerSecond = 9.848L;
  }
  void TearDown() override {
    UseClock(nullptr);
    RemoveFakeTerminal();
  }

  DosSandbox sandbox;
  FakeClock clock;
};

// The optional counters of one case and the rows they must produce. A counter of zero produces no
// row, so the number of Lines also gives the height of the box.
struct Optional {
  long double Space;
  uint16_t Warnings;
  uint16_t Cases;
  uint16_t Subjects;
  std::vector<std::string> Lines;  // the optional rows, from column 17
};

TEST_F(RunSummaryTest, TheBoxGrowsByOneRowForEachOptionalLine) {
  const std::vector<std::string> always = {
      "program run time ...    2 minutes 5.3 seconds",
      "messages sorted .... 1234",
      "performance ........    9.85 messages per second",
  };
  // The cases go from no optional row to four and cover singular and plural: 1 netmail message
  // against 2, and 1 message header against 12.
  for (const Optional& c : {
           Optional{0, 0, 0, 0, {}},
           Optional{12.5L, 0, 0, 0, {"diskspace saved ....   12.50 percent"}},
           Optional{0, 1, 0, 1, {"warnings sent ......    1 netmail message", "subject changes ....    1 message header"}},
           Optional{0, 2, 12, 3,
                    {"warnings sent ......    2 netmail messages", "case changes .......   12 message headers",
                     "subject changes ....    3 message headers"}},
           Optional{3.25L, 5, 1, 2,
                    {"diskspace saved ....    3.25 percent", "warnings sent ......    5 netmail messages",
                     "case changes .......    1 message header", "subject changes ....    2 message headers"}},
       }) {
    SCOPED_TRACE(c.Lines.size());
    // The box of the case before is wiped, or its rows could pass for output of this one.
    FillArea(1, 1, 80, 25, GlyphDesktop, AttrWindow);
    RunCounters.SpacePercentSaved = c.Space;
    RunCounters.WarningsSent = c.Warnings;
    RunCounters.CaseChanges = c.Cases;
    RunCounters.SubjectChanges = c.Subjects;
    // What the rotation has counted already.
    RunCounters.SummaryLastRow = static_cast<uint8_t>(13 + (c.Space > 0) + (c.Warnings > 0));

    // The last row counted so far covers the disk space and warning lines only; drawing adds the
    // case and subject lines. In the last case it starts at 15 and must end at 17.
    DrawSummaryBox("   2 minutes 5.3 seconds");

    // Without optional lines the top border is row 6, the three fixed lines are rows 7 to 9, the
    // rule is row 10, two blank rows follow, and the bottom border is row 13.
    int bottom = 13 + static_cast<int>(c.Lines.size());
    EXPECT_EQ(RunCounters.SummaryLastRow, bottom);
    EXPECT_EQ(CharacterAt(15, 6), GlyphTopLeft);
    EXPECT_EQ(CharacterAt(66, 6), GlyphTopRight);
    EXPECT_EQ(CharacterAt(15, bottom), GlyphBottomLeft);
    EXPECT_EQ(CharacterAt(66, bottom), GlyphBottomRight);
    EXPECT_EQ(ScreenText(15, bottom + 1, 52), Desktop(52));  // nothing below the box
    std::vector<std::string> lines = always;
    lines.insert(lines.end(), c.Lines.begin(), c.Lines.end());
    int row = 7;
    for (const std::string& line : lines) {
      EXPECT_EQ(ScreenText(17, row, 48), line + std::string(48 - line.size(), ' ')) << row;
      EXPECT_EQ(AttributeAt(17, row), AttrValue);
      // Labels with their dots are 20 characters wide, so from column 17 the last dot falls on
      // column 36 whatever the label. The value begins at column 38.
      EXPECT_EQ(AttributeAt(36, row), AttrWindow);  // a leader dot
      EXPECT_EQ(AttributeAt(40, row), AttrValue);
      ++row;
    }
    // The loop leaves row just below the last text line, where the rule must be.
    EXPECT_EQ(ScreenText(17, row, 48), std::string(48, static_cast<char>(GlyphHorizontal)));
    EXPECT_EQ(row, bottom - 3);
    EXPECT_EQ(ScreenText(16, row + 1, 50), std::string(50, ' '));
    EXPECT_EQ(ScreenText(16, row + 2, 50), std::string(50, ' '));
  }
}

TEST_F(RunSummaryTest, TheCountdownRunsTenSecondsOrEndsOnAKey) {
  SummaryCountdown();
  EXPECT_EQ(ScreenText(18, 25, 46), "Hit [space bar] to continue or wait 00 seconds");
  // One step of the countdown sleeps 998 milliseconds, not 1000, so ten of them make 9980.
  EXPECT_EQ(clock.SleptMilliseconds, 10 * 998);

  clock.SleptMilliseconds = 0;
  // After 1500 milliseconds one step of 998 is over and the second is under way, so the prompt
  // stands at 09. The upper limit of 1550 shows that keys are looked for within a step, not just
  // at its end.
  ScriptKeyAfter(1500, KeySpace);
  SummaryCountdown();
  EXPECT_EQ(ScreenText(18, 25, 46), "Hit [space bar] to continue or wait 09 seconds");
  EXPECT_GE(clock.SleptMilliseconds, 1500);
  EXPECT_LT(clock.SleptMilliseconds, 1550) << "the key ends the countdown at once";
}

TEST_F(RunSummaryTest, WithSwitchesTheLogIsWrittenButNoBoxOrCountdownShows) {
  std::string fdDir = sandbox.MakeDirectory(sandbox.DriveC, "FD");
  FrontDoorSetup.LogFilePath = "C:\\FD\\FD.LOG";
  FrontDoorSetup.SysopFirstName = "Jan";
  for (int switches : {1, 0}) {
    SCOPED_TRACE(switches);
    // Without the old log, the text looked for below can only come from this pass.
    std::filesystem::remove(fdDir + "/FD.LOG");
    clock.SleptMilliseconds = 0;
    RunState.SwitchCount = static_cast<uint8_t>(switches);
    RunCounters.SortSeconds = 2;
    // Drawing the box moves this row on, so it is set back to the height without optional lines
    // before each pass.
    RunCounters.SummaryLastRow = 13;
    FinishRun();
    EXPECT_NE(ReadHostFile(fdDir + "/FD.LOG").find("messages sorted .... 1234\r\n"), std::string::npos);
    // The last second with the goodbye; without switches the ten seconds of the box before it.
    EXPECT_EQ(clock.SleptMilliseconds, switches ? 1000 : 10 * 998 + 1000);
    // Row 8 lies inside the area of the box. It must be desktop at the end of both passes, also
    // after the one that waited for the countdown.
    EXPECT_EQ(ScreenText(1, 8, 80), Desktop(80));
    EXPECT_EQ(ScreenText(36, 25, 9), "Bye, Jan.");
  }
}

}  // namespace
