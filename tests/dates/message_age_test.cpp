/*
 * Checks how an age in days becomes a purge cut-off and how that cut-off is applied to the run.
 * PurgeCutOffFor counts back from the fake clock, 21 March 2026, and returns a stamp with its date
 * text. ApplyPurgeCutOff then carries both into RunOptions and MenuContext, which are shared, so
 * the fixture resets them before and after each test.
 */
#include "dates/message_age.h"

#include <gtest/gtest.h>

#include <string>

#include "core/run_state.h"
#include "menu/menu_context.h"
#include "menu/message_age_editor.h"
#include "platform/system/dos_clock.h"

namespace {

struct MessageAgeTest : ::testing::Test {
  FakeClock Clock;

  void SetUp() override {
    ResetRunRecords();
    CountrySettings = CountrySettingsRecord();
    MenuContext.PurgeDateText = "";
    // The last minute of the day: the cut-off must still fall on 00:00, whatever the time.
    Clock.Current = DosDateTime{2026, 3, 21, 6, 23, 59, 0, 0};
    UseClock(&Clock);
  }
  void TearDown() override {
    UseClock(nullptr);
    CountrySettings = CountrySettingsRecord();
    MenuContext.PurgeDateText = "";
    ResetRunRecords();
  }
};

// Today counts as the first day, so the cut-off lies days - 1 back: 22 days from 21 March go back
// 21, to 28 February.
TEST_F(MessageAgeTest, CutOffIsTheFirstMinuteOfTheOldestDayKept) {
  struct Case {
    uint16_t Days;
    const char* Date;  // the cut-off, mm-dd-yy
  };
  const Case cases[] = {
      {1, "03-21-26"},     // only today's messages
      {21, "03-01-26"},    // the editor's first proposal on the 21st: the current month
      {22, "02-28-26"},
      {366, "03-21-25"},  // a year of 365 days and today
      {3650, "03-24-16"},  // ten years, three of them leap years
  };
  for (const Case& c : cases) {
    PurgeCutOffRecord cutOff = PurgeCutOffFor(c.Days);
    EXPECT_EQ(cutOff.DateText.Str(), c.Date) << c.Days;
    EXPECT_EQ(cutOff.Stamp, MinuteStampOf(c.Date, "00:00")) << c.Days;
  }
}

TEST_F(MessageAgeTest, DateTextFollowsTheCountryOrder) {
  struct Case {
    uint16_t Format;
    char Separator;
    const char* Text;
  };
  // Format 0 writes hyphens although the separator is a slash; formats 1 and 2 use the separator
  // given.
  const Case cases[] = {{0, '/', "02-28-26"}, {1, '.', "28.02.26"}, {2, '/', "26/02/28"}};
  for (const Case& c : cases) {
    CountrySettings.DateFormat = c.Format;
    CountrySettings.DateSeparator = c.Separator;
    PurgeCutOffRecord cutOff = PurgeCutOffFor(22);
    EXPECT_EQ(cutOff.DateText.Str(), c.Text) << c.Format;
    EXPECT_EQ(cutOff.Stamp, MinuteStampOf("02-28-26", "00:00")) << "the stamp does not depend on the country";
  }
}

TEST_F(MessageAgeTest, ApplyingTheCutOffSetsThePurgeAndPacking) {
  // 30 days go back 29 from 21 March, to 20 February.
  PurgeCutOffRecord cutOff = PurgeCutOffFor(30);
  ApplyPurgeCutOff(cutOff);
  EXPECT_EQ(RunOptions.PurgeBefore, MinuteStampOf("02-20-26", "00:00"));
  EXPECT_TRUE(RunOptions.PackText);
  EXPECT_EQ(MenuContext.PurgeDateText.Str(), "02-20-26");
}

// A cut-off before 1980 is older than any date a header can carry: everything is kept.
TEST_F(MessageAgeTest, CutOffBeforeTheTwoDigitWindowKeepsEveryMessage) {
  Clock.Current = DosDateTime{1985, 6, 1, 6, 12, 0, 0, 0};
  PurgeCutOffRecord cutOff = PurgeCutOffFor(3650);
  EXPECT_EQ(cutOff.DateText.Str(), "06-05-75");
  // The stamp is compared with 1980 because the text cannot be read back: its year 75 would be
  // taken as 2075.
  EXPECT_LT(cutOff.Stamp, MinuteStampOf("01-01-80", "00:00"));
  EXPECT_GT(cutOff.Stamp, 0);
}

}  // namespace
