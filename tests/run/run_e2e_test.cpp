// Whole runs on a test installation: the built program as cron starts it, and runs inside forked
// children that are stopped at every step that changes the disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dates/date_time.h"
#include "fixtures/base_check.h"
#include "fixtures/dir_snapshot.h"
#include "fixtures/installation_fixture.h"
#include "fixtures/msgbase_fixture.h"
#include "platform/dos_fs.h"
#include "run/run_state.h"

namespace fs = std::filesystem;

namespace {

FixtureMessage Message(int board, const char* date, const char* time, const char* subject, const char* text) {
  FixtureMessage message;
  message.Board = board;
  message.Date = date;
  message.Time = time;
  message.Subject = subject;
  message.Text = text;
  return message;
}

LastReadTable Pointers(std::initializer_list<std::pair<int, int16_t>> boardPointers, int16_t others = 0) {
  LastReadTable table;
  for (int16_t& pointer : table.LastRead) pointer = others;
  for (const auto& [board, pointer] : boardPointers) table.LastRead[board - 1] = pointer;
  return table;
}

// Two boards out of order, with every kind of message the sort leaves out: deleted, undated,
// unnumbered in the index. Old numbers 1..8 in this order.
FixtureBase MixedBase(FixtureNameCase nameCase) {
  FixtureBase base;
  base.NameCase = nameCase;
  base.Messages = {
      Message(2, "01-03-90", "10:00", "B2 late", "late text"),
      Message(1, "01-05-90", "08:00", "B1 third", std::string(300, 'c').c_str()),
      Message(1, "12-30-89", "23:59", "B1 first", "first"),
      Message(1, "01-04-90", "00:00", "B1 deleted", "gone"),
      Message(2, "01-02-90", "07:00", "B2 early", "early"),
      Message(1, "ab-cd-ef", "12:00", "B1 undated", "no date"),
      Message(1, "01-01-90", "09:00", "B1 second", "second"),
      Message(1, "01-01-90", "10:00", "B1 unindexed", "not in the index"),
  };
  base.Messages[3].Attributes = AttrDeletedBit;
  base.Messages[4].To = "Mira Holt";
  base.Messages[4].Attributes = AttrReceivedBit;
  base.Messages[7].IdxNumber = 0;
  // The first user reads board 1 up to "B1 second"; board 2 names a message that is not there,
  // board 3 one of board 2. The second user's table must stay as it is.
  base.LastReadUsers = std::vector<LastReadTable>{Pointers({{1, 7}, {2, 99}, {3, 5}}), Pointers({}, 42)};
  return base;
}

const char* const MixedOrder[] = {"B1 first", "B1 second", "B1 third", "B2 early", "B2 late"};

std::string TextOf(const FixtureBase& base, const std::string& subject) {
  for (const FixtureMessage& message : base.Messages)
    if (message.Subject == subject) return message.Text;
  return "";
}

std::string Subject(const MsgHdrRecord& header) { return header.Subject.Str(); }

class RunTest : public ::testing::Test {
 protected:
  RunOutcome Run(const std::vector<std::string>& args) { return RunProgram(ZELVORA_BINARY, args); }
  std::string Host(const std::string& name) const { return (fs::path(installation.BaseDir) / name).string(); }

  Installation installation;
};

// ---- A good run ----

struct GoodRun {
  const char* Name;
  std::vector<std::string> Args;
  FixtureNameCase NameCase;
};

class GoodRunTest : public RunTest, public ::testing::WithParamInterface<GoodRun> {};

TEST_P(GoodRunTest, SortsRenumbersAndRotatesTheWholeBase) {
  const GoodRun& c = GetParam();
  bool keep = c.Args[0] == "-b";
  bool lower = c.NameCase == FixtureNameCase::Lower;
  FixtureBase base = MixedBase(c.NameCase);
  installation.Write(base);
  for (const char* stale : {"MSGHDR.BAK", "MSGTXT.BAK"}) std::ofstream(Host(FixtureFileName(stale, c.NameCase))) << "x";
  DirSnapshot before = FilesWithExtension(TakeSnapshot(installation.BaseDir), ".BBS");

  RunOutcome outcome = Run(c.Args);
  ASSERT_EQ(outcome.ExitCode, 0) << outcome.Errors;
  EXPECT_EQ(outcome.Errors, "");

  BaseContents after = ReadBase(installation.BaseDir);
  ASSERT_TRUE(after.Errors.empty());
  ASSERT_EQ(after.Headers.size(), 5u);
  for (size_t i = 0; i < after.Headers.size(); ++i) {
    const MsgHdrRecord& header = after.Headers[i];
    SCOPED_TRACE(Subject(header));
    EXPECT_EQ(Subject(header), MixedOrder[i]);
    EXPECT_EQ(header.Number, static_cast<int16_t>(i + 1));
    EXPECT_EQ(header.ReplyLinks[0] | header.ReplyLinks[1], 0);
    EXPECT_EQ(after.Idx[i].Number, header.Number);
    EXPECT_EQ(after.Idx[i].BoardNumber, header.BoardNumber);
    EXPECT_EQ(after.ToIdx[i].ToName.Str(), Subject(header) == "B2 early" ? "* Received *" : "All");
    EXPECT_EQ(MessageText(after, header), TextOf(base, Subject(header)));
  }
  ASSERT_EQ(after.Info.size(), 1u);
  EXPECT_EQ(after.Info[0].LowestNumber, 1);
  EXPECT_EQ(after.Info[0].HighestNumber, 5);
  EXPECT_EQ(after.Info[0].ActiveCount, 5);
  EXPECT_EQ(after.Info[0].BoardCounts[0], 3);
  EXPECT_EQ(after.Info[0].BoardCounts[1], 2);
  // Without packing the text file is not touched at all.
  DirSnapshot files = TakeSnapshot(installation.BaseDir);
  std::string textStem = FixtureFileName("MSGTXT", c.NameCase);
  EXPECT_EQ(FilesWithExtension(files, ".BBS")[textStem], before[textStem]);
  // Pointers follow their messages; one to a message that is not there stays as it was.
  ASSERT_EQ(after.LastRead.size(), 2u);
  EXPECT_EQ(after.LastRead[0].LastRead[0], 2);
  EXPECT_EQ(after.LastRead[0].LastRead[1], 99);
  EXPECT_EQ(after.LastRead[0].LastRead[2], 5);
  EXPECT_EQ(after.LastRead[1].LastRead[0], 42);

  DirSnapshot expectedBackups;
  if (keep) {
    expectedBackups = before;
    expectedBackups.erase(textStem);
    expectedBackups.erase(FixtureFileName("LASTREAD", c.NameCase));
  }
  EXPECT_EQ(FilesWithExtension(files, ".BAK"), expectedBackups);
  EXPECT_TRUE(FilesWithExtension(files, ".NEW").empty());
  EXPECT_TRUE(NamesInOneCase(files, lower));
  EXPECT_FALSE(fs::exists(fs::path(installation.FdDir) / "FDRESCAN.NOW"));

  BaseCheckReport report = CheckBase(installation.BaseDir);
  EXPECT_EQ(report.ExitCode, 0);
  EXPECT_TRUE(report.Sorted);
}

INSTANTIATE_TEST_SUITE_P(Cases, GoodRunTest,
                         ::testing::Values(GoodRun{"VerboseWithBackups", {"-b"}, FixtureNameCase::Upper},
                                           GoodRun{"BriefWithoutBackups", {"-f"}, FixtureNameCase::Upper},
                                           GoodRun{"LowerCaseBriefWithBackups", {"-b", "-f"}, FixtureNameCase::Lower},
                                           GoodRun{"LowerCaseVerbose", {"-j"}, FixtureNameCase::Lower}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
