// The summary box on video memory with 0 to 6 optional lines and figures too wide for their
// usual form, its countdown, and the end phase with and without command-line switches.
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
#include "platform/system/dos_clock.h"
#include "run/run_report.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace {

// Untouched background, for checking that nothing was drawn over a stretch of a row.
std::string Desktop(int length) { return std::string(static_cast<size_t>(length), static_cast<char>(GlyphDesktop)); }

// The screen is filled with the desktop glyph before each test, so whatever the summary code
// draws, or fails to wipe, shows up when the rows are read back. The rate is set directly, since
// DrawSummaryBox is also called here without the report code.
class RunSummaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallFakeTerminal(true);
    UseClock(&clock);
    clock.Current = DosDateTime{1991, 12, 21, 6, 9, 5, 7, 0};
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

// One set of counters with the rows it must produce. Dropped is not among Lines because its row
// stands above the rate, not below it; it and Names come last with defaults so that most cases can
// omit them.
struct Optional {
  long double Space;
  uint16_t Warnings;
  uint16_t Cases;
  uint16_t Subjects;
  std::vector<std::string> Lines;  // the optional rows, from column 17
  int32_t Dropped = 0;
  uint16_t Names = 0;
};

// Without optional rows the box spans rows 6 to 13: three text rows from 7, a rule at 10, two
// blank rows and the bottom border. Each optional row pushes the rule and everything below it down
// by one.
TEST_F(RunSummaryTest, TheBoxGrowsByOneRowForEachOptionalLine) {
  const std::vector<std::string> always = {
      "program run time ...    2 minutes 5.3 seconds",
      "messages sorted .... 1234",
  };
  const std::string rate = "performance ........    9.85 messages per second";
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
           Optional{0, 0, 0, 0, {"name changes .......    1 name"}, 0, 1},
           Optional{2.5L, 1, 2, 3,
                    {"diskspace saved ....    2.50 percent", "warnings sent ......    1 netmail message",
                     "case changes .......    2 message headers", "subject changes ....    3 message headers",
                     "name changes .......  279 names"},
                    66, 279},
       }) {
    SCOPED_TRACE(c.Lines.size());
    // A smaller box follows a larger one in this list, and rows left from the larger would look
    // like drawing below the new bottom.
    FillArea(1, 1, 80, 25, GlyphDesktop, AttrWindow);
    RunCounters.SpacePercentSaved = c.Space;
    RunCounters.WarningsSent = c.Warnings;
    RunCounters.CaseChanges = c.Cases;
    RunCounters.SubjectChanges = c.Subjects;
    RunCounters.MessagesDropped = c.Dropped;
    RunCounters.NameChanges = c.Names;
    // What the rotation has counted already.
    RunCounters.SummaryLastRow = static_cast<uint8_t>(13 + (c.Space > 0) + (c.Warnings > 0));

    // The call adds the rows not yet counted in SummaryLastRow. In the last case it starts at 15,
    // for disk space and warnings, and the dropped, case, subject and name rows bring it to 19.
    DrawSummaryBox("   2 minutes 5.3 seconds");

    int bottom = 13 + static_cast<int>(c.Lines.size()) + (c.Dropped > 0);
    EXPECT_EQ(RunCounters.SummaryLastRow, bottom);
    EXPECT_EQ(CharacterAt(15, 6), GlyphTopLeft);
    EXPECT_EQ(CharacterAt(66, 6), GlyphTopRight);
    EXPECT_EQ(CharacterAt(15, bottom), GlyphBottomLeft);
    EXPECT_EQ(CharacterAt(66, bottom), GlyphBottomRight);
    EXPECT_EQ(ScreenText(15, bottom + 1, 52), Desktop(52));  // nothing below the box
    std::vector<std::string> lines = always;
    // The dropped messages stand below the sorted ones, as in the log.
    if (c.Dropped > 0) lines.push_back("messages dropped ...   " + std::to_string(c.Dropped));
    lines.push_back(rate);
    lines.insert(lines.end(), c.Lines.begin(), c.Lines.end());
    int row = 7;
    for (const std::string& line : lines) {
      // Comparing the padding too catches leftovers behind a short text. Label and leader dots end
      // at column 36, and the value starts at 38.
      EXPECT_EQ(ScreenText(17, row, 48), line + std::string(48 - line.size(), ' ')) << row;
      EXPECT_EQ(AttributeAt(17, row), AttrValue);
      EXPECT_EQ(AttributeAt(36, row), AttrWindow);  // a leader dot
      EXPECT_EQ(AttributeAt(40, row), AttrValue);
      ++row;
    }
    EXPECT_EQ(ScreenText(17, row, 48), std::string(48, static_cast<char>(GlyphHorizontal)));
    EXPECT_EQ(row, bottom - 3);
    EXPECT_EQ(ScreenText(16, row + 1, 50), std::string(50, ' '));
    EXPECT_EQ(ScreenText(16, row + 2, 50), std::string(50, ' '));
  }
}

// A fast run on a large base has a rate too wide for its decimals; no value may reach the border,
// and a value that fits keeps its usual form.
TEST_F(RunSummaryTest, WideFiguresAreShortenedInsideTheBox) {
  struct Case {
    long double Rate;
    int32_t Dropped;
    const char* RateText;  // from column 38
  };
  // Columns 38 to 65 leave 28 characters. 99999.99 with its unit fills them exactly; 2358260.57
  // would need 30, so it is rounded to 2358261; 65535000000 would need 31 even without decimals,
  // so the unit shrinks to msg/s.
  for (const Case& c : {
           Case{99999.994L, 0, "99999.99 messages per second"},
           Case{2358260.57L, 0, "2358261 messages per second"},
           Case{12345678.4L, 0, "12345678 messages per second"},
           Case{65535000000.0L, 0, "65535000000 msg/s"},
           Case{9.848L, 2147483647, "   9.85 messages per second"},
       }) {
    SCOPED_TRACE(c.RateText);
    FillArea(1, 1, 80, 25, GlyphDesktop, AttrWindow);
    RunCounters.MessagesPerSecond = c.Rate;
    RunCounters.MessagesDropped = c.Dropped;
    // DrawSummaryBox raises this value for the dropped row, so each case has to start again from
    // the plain box.
    RunCounters.SummaryLastRow = 13;
    DrawSummaryBox(" 45.2 seconds");
    const int rateRow = c.Dropped > 0 ? 10 : 9;
    const std::string text = c.RateText;
    EXPECT_EQ(ScreenText(38, rateRow, 28), text + std::string(28 - text.size(), ' '));
    if (c.Dropped > 0) {
      EXPECT_EQ(ScreenText(17, 9, 31), "messages dropped ... 2147483647");
    }
    for (int row = 7; row < RunCounters.SummaryLastRow; ++row) {
      EXPECT_EQ(CharacterAt(66, row), GlyphVertical) << row;
    }
  }
}

TEST_F(RunSummaryTest, TheCountdownRunsTenSecondsOrEndsOnAKey) {
  SummaryCountdown();
  EXPECT_EQ(ScreenText(18, 25, 46), "Hit [space bar] to continue or wait 00 seconds");
  // Ten steps of 998 milliseconds each make 9980.
  EXPECT_EQ(clock.SleptMilliseconds, 10 * 998);

  clock.SleptMilliseconds = 0;
  // The key comes during the second step: the first ended at 998 milliseconds and left 09 on the
  // screen, and the next would end at 1996. The upper limit of 1550 shows that the key is noticed
  // within a step, not at its end.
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
    // The report is appended, so a log left from the first pass would satisfy the search in the
    // second.
    std::filesystem::remove(fdDir + "/FD.LOG");
    clock.SleptMilliseconds = 0;
    RunState.SwitchCount = static_cast<uint8_t>(switches);
    RunCounters.SortSeconds = 2;
    RunCounters.SummaryLastRow = 13;
    FinishRun();
    EXPECT_NE(ReadHostFile(fdDir + "/FD.LOG").find("messages sorted .... 1234\r\n"), std::string::npos);
    // The last second with the goodbye; without switches the ten seconds of the box before it.
    EXPECT_EQ(clock.SleptMilliseconds, switches ? 1000 : 10 * 998 + 1000);
    // Row 8 lies inside the box. With a switch it was never drawn on; without one the box must be
    // wiped again by the time FinishRun returns, leaving the goodbye on row 25.
    EXPECT_EQ(ScreenText(1, 8, 80), Desktop(80));
    EXPECT_EQ(ScreenText(36, 25, 9), "Bye, Jan.");
  }
}

}  // namespace
