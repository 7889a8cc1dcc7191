// The run report: the run time text, the rate, the log line prefix and the lines appended to
// FrontDoor's log, byte for byte on a fixed clock.
#include "run/run_report.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/frontdoor_setup.h"
#include "core/run_state.h"
#include "dates/date_time.h"
#include "fixtures/dos_sandbox.h"
#include "fixtures/host_file.h"
#include "platform/system/dos_clock.h"

namespace fs = std::filesystem;

namespace {

// Each test fills the global RunCounters, and most then call Report and read the log back. The
// tests use the host path fdDir, while the report code reaches the same file through the DOS path
// in LogFilePath.
class RunReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseClock(&clock);
    SetTime(9, 5, 7);
    CountrySettings.TimeSeparator = ':';
    fdDir = sandbox.MakeDirectory(sandbox.DriveC, "FD");
    FrontDoorSetup.LogFilePath = "C:\\FD\\FD.LOG";
  }
  // TearDown runs before the fixture's members are destroyed, so the global clock is given up
  // while the object still exists.
  void TearDown() override { UseClock(nullptr); }

  // Saturday, 21 December 1991.
  void SetTime(int hour, int minute, int second) {
    // The 6 is the weekday, Saturday counted from Sunday as 0, and has to agree with the date.
    // Braces do not let an int variable narrow to uint8_t, hence the casts.
    clock.Current = DosDateTime{1991, 12, 21, 6, static_cast<uint8_t>(hour), static_cast<uint8_t>(minute),
                                static_cast<uint8_t>(second), 0};
  }

  // A counter of zero leaves its optional line out, so each one gets a value here. The rate counts
  // written messages alone: 1234 / 125.3 is 9.85, where adding the 66 dropped ones would give
  // 10.38.
  void EveryCounter() {
    RunCounters.MessagesWritten = 1234;
    RunCounters.MessagesDropped = 66;  // deleted and purged
    RunCounters.SortSeconds = 125.3L;
    RunCounters.SpacePercentSaved = 12.5L;
    RunCounters.WarningsSent = 3;
    RunCounters.CaseChanges = 12;
    RunCounters.SubjectChanges = 7;
    RunCounters.NameChanges = 279;
    RunCounters.TextsLost = 4;  // a repair's
    RunCounters.RepliesLinked = 1023;
  }

  // The rate has to come first, because MakeRunTimeText takes the whole minutes out of
  // SortSeconds: 125.3 leaves 5.3, and 1234 / 5.3 would report 232.83 messages per second instead
  // of 9.85.
  void Report() {
    ComputeMessagesPerSecond();
    AppendRunReport(MakeRunTimeText());
  }

  DosSandbox sandbox;
  FakeClock clock;
  std::string fdDir;
};

TEST_F(RunReportTest, RunTimeText) {
  struct Case {
    long double Seconds;
    const char* Text;
    uint16_t Minutes;
  };
  // Minutes are split off only above 60 seconds: 60.0 stays as it is, 61.0 becomes 1 minute 1.0.
  // Minutes fill four columns, seconds standing alone five. The cases of 256 and 300 minutes would
  // not fit in eight bits.
  for (Case c : {Case{125.3L, "   2 minutes 5.3 seconds", 2}, Case{45.2L, " 45.2 seconds", 0},
                 Case{60.0L, " 60.0 seconds", 0}, Case{61.0L, "   1 minute 1.0 seconds", 1},
                 Case{0.0L, "  0.0 seconds", 0}, Case{18000.5L, " 300 minutes 0.5 seconds", 300},
                 Case{15360.0L, " 256 minutes 0.0 seconds", 256}}) {
    ResetRunRecords();
    RunCounters.SortSeconds = c.Seconds;
    EXPECT_EQ(MakeRunTimeText().Str(), c.Text) << static_cast<double>(c.Seconds);
    EXPECT_EQ(RunCounters.RunMinutes, c.Minutes);
    // After a split less than 60 seconds must remain; without one the limit is 60.1, so that
    // exactly 60.0 passes.
    EXPECT_LT(RunCounters.SortSeconds, 60.0L + (c.Minutes == 0 ? 0.1L : 0.0L));
  }
}

TEST_F(RunReportTest, NoMeasuredTimeGivesNoRate) {
  // Zero seconds must not become a divisor; with 4 seconds the rate is 500 / 4 = 125.
  RunCounters.MessagesWritten = 500;
  RunCounters.SortSeconds = 0;
  ComputeMessagesPerSecond();
  EXPECT_EQ(RunCounters.MessagesPerSecond, 0.0L) << "not the count";
  RunCounters.SortSeconds = 4;
  ComputeMessagesPerSecond();
  EXPECT_EQ(RunCounters.MessagesPerSecond, 125.0L);
}

TEST_F(RunReportTest, LogLinePrefix) {
  struct Case {
    char Mark;
    int Hour, Minute, Second;
    char Separator;
    const char* Prefix;
  };
  // The hour is padded with a blank and minutes and seconds with a zero, so the prefix keeps its
  // width of 12 characters from 0:05:00 to 23.59.58.
  for (Case c : {Case{'#', 9, 5, 7, ':', "#  9:05:07  "}, Case{' ', 10, 0, 0, ':', "  10:00:00  "},
                 Case{'!', 0, 5, 0, ':', "!  0:05:00  "}, Case{'#', 23, 59, 58, '.', "# 23.59.58  "}}) {
    SetTime(c.Hour, c.Minute, c.Second);
    CountrySettings.TimeSeparator = c.Separator;
    EXPECT_EQ(LogLinePrefix(c.Mark).Str(), c.Prefix);
  }
}

TEST_F(RunReportTest, EveryOptionalLineIsAppendedAfterWhatTheLogHolds) {
  std::ofstream(fdDir + "/FD.LOG", std::ios::binary) << "+ 21 Dec 09:04:59  FD   Begin\r\n";
  EveryCounter();
  Report();
  // The log drops the leading blanks that MakeRunTimeText puts before the minutes. Counts from the
  // warnings line down, except the replies, show a width of at least two, so 3 gets an extra blank
  // and 279 simply runs wider.
  EXPECT_EQ(ReadHostFile(fdDir + "/FD.LOG"),
            "+ 21 Dec 09:04:59  FD   Begin\r\n"
            "\r\n"
            "----------  Sat 21 Dec 91, Zelvora [2.2]\r\n"
            "#  9:05:07  program run time ... 2 minutes 5.3 seconds\r\n"
            "   9:05:07  messages sorted .... 1234\r\n"
            "   9:05:07  messages dropped ... 66\r\n"
            "   9:05:07  performance ........ 9.85 messages per second\r\n"
            "#  9:05:07  diskspace saved .... 12.50 percent\r\n"
            "!  9:05:07  warnings sent ......  3\r\n"
            "!  9:05:07  case changes ....... 12\r\n"
            "!  9:05:07  subject changes ....  7\r\n"
            "!  9:05:07  name changes ....... 279\r\n"
            "   9:05:07  replies linked ..... 1023\r\n"
            "!  9:05:07  texts lost .........  4\r\n");
}

TEST_F(RunReportTest, WithoutOptionalCountersOnlyTheFourLinesFollowTheEmptyOne) {
  // A run of less than 0.05 seconds: its time rounds to 0.0, its rate is the real one.
  SetTime(14, 30, 0);
  // 142 / 0.02 gives 7100; a rate taken from the rounded 0.0 seconds would be none at all.
  RunCounters.MessagesWritten = 142;
  RunCounters.SortSeconds = 0.02L;
  Report();
  EXPECT_EQ(ReadHostFile(fdDir + "/FD.LOG"),
            "\r\n"
            "----------  Sat 21 Dec 91, Zelvora [2.2]\r\n"
            "# 14:30:00  program run time ... 0.0 seconds\r\n"
            "  14:30:00  messages sorted .... 142\r\n"
            "  14:30:00  performance ........ 7100.00 messages per second\r\n");
}

// 90 % of 32,767 messages is 29,490.3 and of 65,535 text blocks 58,981.5: the first whole counts
// at or above them warn, the counts just below do not; the fuller of the two is named.
TEST_F(RunReportTest, TheBaseWarnsFromNinetyPercentOfEitherLimit) {
  struct Case {
    int32_t Messages;
    int32_t Blocks;
    std::string Warning;
  };
  const std::string hint = "); limit its busy boards in ZELVORA.CFG (see README)";
  // The percentage is cut, not rounded: 29490 of 32767 is 89.999 percent and stays silent. In the
  // last case the messages stand at 90 and the blocks at 100, so the blocks are named.
  for (const Case& c : {
           Case{29491, 0, "the message base is 90 percent full (29491 of 32767 messages" + hint},
           Case{29490, 58981, ""},
           Case{29163, 58330, ""},  // 89 %
           Case{0, 58982, "the message base is 90 percent full (58982 of 65535 text blocks" + hint},
           Case{32767, 60000, "the message base is 100 percent full (32767 of 32767 messages" + hint},
           Case{29491, 65535, "the message base is 100 percent full (65535 of 65535 text blocks" + hint},
       })
    EXPECT_EQ(BaseFullnessWarning(c.Messages, c.Blocks), c.Warning) << c.Messages << " " << c.Blocks;
  SetTime(14, 30, 0);
  RunCounters.MessagesWritten = 29491;
  Report();
  EXPECT_NE(ReadHostFile(fdDir + "/FD.LOG").find("! 14:30:00  the message base is 90 percent full"), std::string::npos);
}

TEST_F(RunReportTest, TheLogKeepsItsSpellingOnTheDisk) {
  // Host file names may differ in case where DOS names do not: C:\FD\FD.LOG must find fd.log and
  // append to it, not start a second file beside it.
  std::ofstream(fdDir + "/fd.log", std::ios::binary) << "old\r\n";
  RunCounters.MessagesWritten = 1;
  Report();
  EXPECT_FALSE(fs::exists(fdDir + "/FD.LOG"));
  EXPECT_EQ(ReadHostFile(fdDir + "/fd.log").substr(0, 7), "old\r\n\r\n");
}

TEST_F(RunReportTest, NoLogPathOrALogThatCannotBeOpenedLeavesTheRunGoing) {
  EveryCounter();
  FrontDoorSetup.LogFilePath = "";
  EXPECT_EQ(FatalMessageOf([this] { Report(); }), "");

  fs::create_directory(fdDir + "/LOG");
  // In turn: a path without a file name, a directory, a file in a missing directory and a drive
  // that is not mapped. An empty message means that the run was not ended.
  for (const char* path : {"C:\\FD\\LOG\\", "C:\\FD\\LOG", "C:\\FD\\MISSING\\FD.LOG", "Q:\\FD.LOG"}) {
    FrontDoorSetup.LogFilePath = path;
    EXPECT_EQ(FatalMessageOf([this] { Report(); }), "") << path;
  }
  std::ofstream(fdDir + "/FD.LOG") << "kept\r\n";
  ASSERT_EQ(chmod((fdDir + "/FD.LOG").c_str(), 0444), 0);
  FrontDoorSetup.LogFilePath = "C:\\FD\\FD.LOG";
  EXPECT_EQ(FatalMessageOf([this] { Report(); }), "");
  EXPECT_EQ(ReadHostFile(fdDir + "/FD.LOG"), "kept\r\n");

  // Counting the whole drive shows that no failed attempt left a stray file or created the MISSING
  // directory.
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(sandbox.DriveC)) names.push_back(entry.path().string());
  EXPECT_EQ(names.size(), 3u) << "FD, FD/LOG and FD/FD.LOG only";
}

TEST_F(RunReportTest, ALogThatDoesNotExistYetIsStarted) {
  RunCounters.MessagesWritten = 7;
  Report();
  // The empty line before the heading is written even when nothing stands above it.
  EXPECT_EQ(ReadHostFile(fdDir + "/FD.LOG").substr(0, 2), "\r\n");
}

}  // namespace
