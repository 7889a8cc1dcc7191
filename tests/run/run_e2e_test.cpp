// Whole runs on a test installation: the built program as cron starts it, and runs inside forked
// children that are stopped at every step that changes the disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "check/base_check.h"
#include "core/run_state.h"
#include "dates/date_time.h"
#include "fixtures/dir_snapshot.h"
#include "fixtures/dos_sandbox.h"
#include "fixtures/installation_fixture.h"
#include "fixtures/msgbase_fixture.h"
#include "platform/dos_clock.h"
#include "platform/dos_fs.h"
#include "platform/dos_fs_test_hooks.h"
#include "platform/dos_memory.h"

namespace fs = std::filesystem;

namespace {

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
      DatedMessage(2, "01-03-90", "10:00", "B2 late", "late text"),
      DatedMessage(1, "01-05-90", "08:00", "B1 third", std::string(300, 'c')),
      DatedMessage(1, "12-30-89", "23:59", "B1 first", "first"),
      DatedMessage(1, "01-04-90", "00:00", "B1 deleted", "gone"),
      DatedMessage(2, "01-02-90", "07:00", "B2 early", "early"),
      DatedMessage(1, "ab-cd-ef", "12:00", "B1 undated", "no date"),
      DatedMessage(1, "01-01-90", "09:00", "B1 second", "second"),
      DatedMessage(1, "01-01-90", "10:00", "B1 unindexed", "not in the index"),
  };
  base.Messages[3].Attributes = AttrDeletedBit;
  base.Messages[4].To = "Mira Holt";
  base.Messages[4].Attributes = AttrReceivedBit;
  base.Messages[7].IdxNumber = 0;
  // The first user reads board 1 up to "B1 second"; board 2 names a message that is not there,
  // board 3 one of board 2. The second user has read everything everywhere.
  base.LastReadUsers = std::vector<LastReadTable>{Pointers({{1, 7}, {2, 99}, {3, 5}}), Pointers({}, 42)};
  return base;
}

// Export lists of MixedBase by old header position: kept messages (0, 1, 2, 4, 6), the deleted
// (3), undated (5) and unindexed (7) ones, a repeat, and positions past the end of MSGHDR.BBS.
void AddExportLists(FixtureBase& base) {
  base.EchoMailList = std::vector<uint16_t>{0, 1, 3, 5, 6, 6, 7, 200};
  base.NetMailList = std::vector<uint16_t>{2, 4, 8};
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
  // The base directory after an uninterrupted run of run() on the base as it stands now; the
  // base is put back as it was.
  DirSnapshot ResultOf(const std::function<RunOutcome()>& run) {
    DirSnapshot original = TakeSnapshot(installation.BaseDir);
    RunOutcome outcome = run();
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Errors;
    DirSnapshot result = TakeSnapshot(installation.BaseDir);
    RestoreSnapshot(original, installation.BaseDir);
    return result;
  }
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
  // Pointers follow their messages; one to a message that is not there moves to the board's
  // written message with the highest old number below it ("B1 second", old 7; "B2 early", old 5),
  // or to 0 in a board without one.
  ASSERT_EQ(after.LastRead.size(), 2u);
  EXPECT_EQ(after.LastRead[0].LastRead[0], 2);
  EXPECT_EQ(after.LastRead[0].LastRead[1], 4);
  EXPECT_EQ(after.LastRead[0].LastRead[2], 0);
  EXPECT_EQ(after.LastRead[1].LastRead[0], 2);
  EXPECT_EQ(after.LastRead[1].LastRead[1], 4);
  for (int board = 3; board <= BoardCount; ++board) EXPECT_EQ(after.LastRead[1].LastRead[board - 1], 0) << board;

  DirSnapshot expectedBackups;
  if (keep) {
    expectedBackups = before;
    expectedBackups.erase(textStem);
  }
  EXPECT_EQ(FilesWithExtension(files, ".BAK"), expectedBackups);
  EXPECT_TRUE(FilesWithExtension(files, ".NEW").empty());
  EXPECT_TRUE(NamesInOneCase(files, lower));
  EXPECT_FALSE(fs::exists(fs::path(installation.FdDir) / "FDRESCAN.NOW"));
  for (const char* list : {"ECHOMAIL", "NETMAIL"})
    for (const char* extension : {".BBS", ".NEW", ".BAK"})
      EXPECT_TRUE(SpellingsOf(installation.BaseDir, std::string(list) + extension).empty()) << "a base without lists gets none";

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

// Half-written files of an earlier run that stopped during its sort, one in another spelling and
// two of kinds that this run does not write anew: none of them may end up in the base.
TEST_F(RunTest, LeftoversOfAnEarlierSortAreReplaced) {
  FixtureBase base = MixedBase(FixtureNameCase::Upper);
  base.LastReadUsers.reset();
  installation.Write(base);
  DirSnapshot expected = ResultOf([this] { return Run({"-b"}); });
  for (const char* leftover : {"msghdr.new", "MSGTXT.NEW", "LASTREAD.NEW"}) std::ofstream(Host(leftover)) << "stale";
  RunOutcome outcome = Run({"-b"});
  ASSERT_EQ(outcome.ExitCode, 0) << outcome.Errors;
  EXPECT_EQ(TakeSnapshot(installation.BaseDir), expected);
}

// ---- The export lists ----

struct ExportCase {
  const char* Name;
  std::vector<std::string> Args;  // of the whole run; empty: purging with backups, driven in the test process
  FixtureNameCase NameCase;
  bool EmptyNetMail;              // NETMAIL.BBS exists without entries
  std::vector<int> EchoMailKept;  // old positions of the listed messages that stay, in their new order
  std::vector<int> NetMailKept;
};

class ExportListTest : public RunTest, public ::testing::WithParamInterface<ExportCase> {};

// Board, date, time, names and subject of a header as the fixture wrote it, and as it stands.
std::string ContentOf(const FixtureMessage& message) {
  return std::to_string(message.Board) + "|" + message.Date + "|" + message.Time + "|" + message.From + "|" +
         message.To + "|" + message.Subject;
}

std::string ContentOf(const MsgHdrRecord& header) {
  return std::to_string(header.BoardNumber) + "|" + header.DateText.Str() + "|" + header.TimeText.Str() + "|" +
         header.FromName.Str() + "|" + header.ToName.Str() + "|" + header.Subject.Str();
}

TEST_P(ExportListTest, EachEntryNamesItsMessageAfterTheSort) {
  const ExportCase& c = GetParam();
  bool keep = c.Args.empty() || c.Args[0] == "-b";
  FixtureBase base = MixedBase(c.NameCase);
  AddExportLists(base);
  if (c.EmptyNetMail) base.NetMailList = std::vector<uint16_t>{};
  installation.Write(base);
  std::string echoName = FixtureFileName("ECHOMAIL.BBS", c.NameCase);
  std::string netName = FixtureFileName("NETMAIL.BBS", c.NameCase);
  std::ofstream(Host(echoName), std::ios::app | std::ios::binary) << '\x01';  // a trailing odd byte
  DirSnapshot before = TakeSnapshot(installation.BaseDir);

  if (c.Args.empty()) {
    int32_t heapBefore = HeapFreeBytes();
    RunOptionsRecord options;
    options.BriefDisplay = true;
    options.KeepBackups = true;
    options.PurgeBefore = MinuteStampOf("01-02-90", "08:00");
    EXPECT_EQ(FatalMessageOf([&] { SortAndRotate(options); }), "");
    EXPECT_EQ(HeapFreeBytes(), heapBefore) << "the lists' memory is given back";
  } else {
    RunOutcome outcome = Run(c.Args);
    ASSERT_EQ(outcome.ExitCode, 0) << outcome.Errors;
  }

  BaseContents after = ReadBase(installation.BaseDir);
  ASSERT_TRUE(after.Errors.empty());
  DirSnapshot files = TakeSnapshot(installation.BaseDir);
  const std::pair<std::string, std::vector<int>> lists[] = {{echoName, c.EchoMailKept}, {netName, c.NetMailKept}};
  for (const auto& [name, kept] : lists) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(files.count(name)) << "the list keeps its name";
    EXPECT_EQ(files[name].size() % 2, 0u);
    std::vector<uint16_t> entries = ExportListEntries(files[name]);
    ASSERT_EQ(entries.size(), kept.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      if (i > 0) {
        EXPECT_LT(entries[i - 1], entries[i]) << "ascending, no repeats";
      }
      ASSERT_LT(entries[i], after.Headers.size());
      EXPECT_EQ(ContentOf(after.Headers[entries[i]]), ContentOf(base.Messages[kept[i]])) << "entry " << i;
    }
  }

  DirSnapshot backups = FilesWithExtension(files, ".BAK");
  if (keep) {
    EXPECT_EQ(backups[FixtureFileName("ECHOMAIL", c.NameCase)], before[echoName]);
    EXPECT_EQ(backups[FixtureFileName("NETMAIL", c.NameCase)], before[netName]);
  } else {
    EXPECT_TRUE(backups.empty());
  }
  EXPECT_TRUE(FilesWithExtension(files, ".NEW").empty());
  EXPECT_TRUE(NamesInOneCase(files, c.NameCase == FixtureNameCase::Lower));
}

// New order of MixedBase: B1 first (old 2), B1 second (6), B1 third (1), B2 early (4), B2 late (0).
// The purge at 01-02-90 08:00 leaves B1 third and B2 late.
INSTANTIATE_TEST_SUITE_P(Cases, ExportListTest,
                         ::testing::Values(ExportCase{"VerboseWithBackups", {"-b"}, FixtureNameCase::Upper, false,
                                                      {6, 1, 0}, {2, 4}},
                                           ExportCase{"LowerCaseBrief", {"-f"}, FixtureNameCase::Lower, false,
                                                      {6, 1, 0}, {2, 4}},
                                           ExportCase{"PurgedWithEmptyNetMail", {}, FixtureNameCase::Upper, true,
                                                      {1, 0}, {}}),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- The new-mail scan ----

FixtureMessage MailTo(int board, const char* date, const char* to, bool received = false) {
  FixtureMessage message = DatedMessage(board, date, "12:00", "Mail", "text");
  message.To = to;
  if (received) message.Attributes = AttrReceivedBit;
  return message;
}

// Board 1 holds mail to Jan Smit in three spellings, the oldest already received; board 2 none;
// board 3 one message to him. Old numbers 1..7 in this order; new numbers by board and date.
FixtureBase MailBase(bool withLastRead) {
  FixtureBase base;
  base.Messages = {MailTo(1, "01-03-90", "Jan Smit"), MailTo(2, "01-01-90", "All"),
                   MailTo(1, "01-01-90", "JAN SMIT", true), MailTo(3, "01-01-90", "Jan Smit"),
                   MailTo(1, "01-02-90", "jan smit"), MailTo(2, "01-02-90", "All"),
                   MailTo(1, "01-04-90", "All")};
  // Board 1 read up to its newest message (old 7, new 4), board 2 up to its first (old 2, new 5),
  // board 4, which holds nothing, up to 11 (0 after the sort, so that its new mail shows).
  if (withLastRead) base.LastReadUsers = std::vector<LastReadTable>{Pointers({{1, 7}, {2, 2}, {4, 11}})};
  return base;
}

struct MailCase {
  const char* Name;
  const char* Sysop;
  bool WithLastRead;
  std::vector<int16_t> Expected;  // boards 1 to 4
};

class NewMailTest : public RunTest, public ::testing::WithParamInterface<MailCase> {};

TEST_P(NewMailTest, FirstUnreceivedMailToTheSysopIsMarkedInEachBoard) {
  const MailCase& c = GetParam();
  installation.Fd.SysopName = c.Sysop;
  installation.Write(MailBase(c.WithLastRead));
  RunOutcome outcome = Run({"-f"});
  ASSERT_EQ(outcome.ExitCode, 0) << outcome.Errors;
  BaseContents after = ReadBase(installation.BaseDir);
  if (!c.WithLastRead) {
    EXPECT_TRUE(SpellingsOf(installation.BaseDir, "LASTREAD.BBS").empty());
    EXPECT_TRUE(SpellingsOf(installation.BaseDir, "LASTREAD.NEW").empty());
    return;
  }
  ASSERT_EQ(after.LastRead.size(), 1u);
  for (int board = 1; board <= 4; ++board)
    EXPECT_EQ(after.LastRead[0].LastRead[board - 1], c.Expected[board - 1]) << "board " << board;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NewMailTest,
    ::testing::Values(MailCase{"ToTheSysop", "Jan Smit", true, {2, 5, 7, 0}},
                      // FrontDoor's MarkAllRead sysop: every board read up to its newest message.
                      MailCase{"MarkAllRead", "Oswin Lutte", true, {4, 6, 7, 0}},
                      MailCase{"WithoutLastRead", "Jan Smit", false, {}}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---- Runs that end with a fatal error before anything of the base is changed ----

struct FatalCase {
  const char* Name;
  std::vector<std::string> Args;
  void (*Prepare)(const fs::path& base);
  const char* Message;
};

class FatalRunTest : public RunTest, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(FatalRunTest, EndsWithTheMessageAndLeavesTheBaseAsItWas) {
  const FatalCase& c = GetParam();
  installation.Write(MixedBase(FixtureNameCase::Upper));
  c.Prepare(installation.BaseDir);
  DirSnapshot before = TakeSnapshot(installation.BaseDir);
  RunOutcome outcome = Run(c.Args);
  EXPECT_EQ(outcome.ExitCode, 1);
  EXPECT_EQ(outcome.Errors, std::string("zelvora: ") + c.Message + "\n");
  EXPECT_EQ(TakeSnapshot(installation.BaseDir), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FatalRunTest,
    ::testing::Values(
        FatalCase{"BaseNotOpenable", {"-b"}, [](const fs::path& base) { fs::remove(base / "MSGTOIDX.BBS"); },
                  "Unable to open the QuickBBS files in C:\\Msgbase"},
        FatalCase{"ReadOnlyBaseFile", {"-b"},
                  [](const fs::path& base) { chmod((base / "MSGHDR.BBS").c_str(), 0444); },
                  "Unable to open the QuickBBS files in C:\\Msgbase"},
        FatalCase{"EmptyBase", {"-b"},
                  [](const fs::path& base) {
                    for (const char* name : {"MSGINFO.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"})
                      fs::resize_file(base / name, 0);
                  },
                  "The QuickBBS message files seem to be empty"},
        FatalCase{"MenuWithoutTerminal", {}, [](const fs::path&) {},
                  "no terminal for the option menu; give switches such as -b (see zelvora --help)"},
        FatalCase{"SixParametersWithoutTerminal", {"-b", "-f", "-j", "-l", "-n", "-b"}, [](const fs::path&) {},
                  "no terminal for the option menu; give switches such as -b (see zelvora --help)"},
        FatalCase{"OldBackupStays", {"-f"},
                  [](const fs::path& base) {
                    std::ofstream(base / "MSGHDR.BAK") << "x";
                    chmod((base / "MSGHDR.BAK").c_str(), 0444);
                  },
                  "Unable to delete C:\\Msgbase\\Msghdr.Bak"},
        FatalCase{"NewFileNotCreatable", {"-f"}, [](const fs::path& base) { fs::create_directory(base / "MSGIDX.NEW"); },
                  "Unable to create C:\\Msgbase\\Msgidx.New"},
        FatalCase{"ExportListNotOpenable", {"-f"},
                  [](const fs::path& base) {
                    std::ofstream(base / "NETMAIL.BBS") << "ab";
                    chmod((base / "NETMAIL.BBS").c_str(), 0444);
                  },
                  "Unable to open C:\\Msgbase\\Netmail.Bbs"}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---- A rotation that fails half-way, and the runs after it ----

TEST_F(RunTest, AnInterruptedRotationIsFinishedAndTheBaseSortedByTheNextRun) {
  FixtureBase base = MixedBase(FixtureNameCase::Lower);
  AddExportLists(base);
  installation.Write(base);
  // Two good runs in a row: the rotation finished, then the new base sorted with its backups.
  DirSnapshot expected = ResultOf([this] {
    EXPECT_EQ(Run({"-b"}).ExitCode, 0);
    return Run({"-b"});
  });
  // A directory where the backup of the info file should go: the rotation stops after moving the
  // header and index files.
  fs::create_directory(Host("msginfo.bak"));

  RunOutcome first = Run({"-b"});
  EXPECT_EQ(first.ExitCode, 1);
  EXPECT_EQ(first.Errors, "zelvora: Unable to rename the old QuickBBS message files; the new base is in MSG*.NEW\n");
  DirSnapshot halfway = TakeSnapshot(installation.BaseDir);
  EXPECT_EQ(FilesWithExtension(halfway, ".NEW").size(), 7u) << "the new base is kept, LASTREAD.NEW and the lists with it";

  // As long as the backup cannot be made, a run says so and changes nothing.
  RunOutcome second = Run({"-b"});
  EXPECT_EQ(second.Errors, "zelvora: Unable to finish the rotation; the base is in MSG*.BBS and MSG*.NEW\n");
  EXPECT_EQ(TakeSnapshot(installation.BaseDir), halfway);

  fs::remove(Host("msginfo.bak"));
  RunOutcome third = Run({"-b"});
  EXPECT_EQ(third.ExitCode, 0);
  EXPECT_EQ(third.Errors, "zelvora: An interrupted rotation was finished: the new base is in MSG*.BBS\n");
  EXPECT_EQ(TakeSnapshot(installation.BaseDir), expected);
  EXPECT_TRUE(CheckBase(installation.BaseDir).Sorted);
}

// ---- Packing and purging at a chosen minute (the run is driven in the test process) ----

// Text blocks with unused blocks between them, a deleted message, and messages on both sides of
// the purge limit of 01-02-90 12:00.
FixtureBase PackingBase() {
  FixtureBase base;
  base.Messages = {
      DatedMessage(2, "01-05-90", "12:00", "Kept long", std::string(600, 'L')),
      DatedMessage(1, "01-02-90", "12:00", "Kept at the limit", "just young enough"),
      DatedMessage(1, "01-03-90", "12:00", "Deleted", std::string(400, 'D')),
      DatedMessage(1, "01-02-90", "11:59", "Purged", "one minute too old"),
      DatedMessage(1, "01-04-90", "08:00", "Kept empty", ""),
  };
  base.Messages[0].UnusedBlocksBefore = 2;
  base.Messages[1].UnusedBlocksBefore = 1;
  base.Messages[2].Attributes = AttrDeletedBit;
  return base;
}

TEST_F(RunTest, PackingKeepsExactlyTheTextOfTheWrittenMessages) {
  FakeClock clock;
  clock.Current = DosDateTime{1990, 1, 15, 1, 12, 0, 0, 0};
  UseClock(&clock);
  FixtureBase base = PackingBase();
  installation.Write(base);
  RunOptionsRecord options;
  options.PackText = true;
  options.BriefDisplay = true;
  options.PurgeBefore = MinuteStampOf("01-02-90", "12:00");
  EXPECT_EQ(FatalMessageOf([&] { SortAndRotate(options); }), "");
  UseClock(nullptr);

  BaseContents after = ReadBase(installation.BaseDir);
  ASSERT_TRUE(after.Errors.empty());
  std::vector<std::string> subjects;
  uint16_t nextBlock = 0;
  for (const MsgHdrRecord& header : after.Headers) {
    subjects.push_back(Subject(header));
    EXPECT_EQ(header.FirstBlock, nextBlock) << Subject(header);
    nextBlock = static_cast<uint16_t>(header.FirstBlock + header.BlockCount);
    EXPECT_EQ(MessageText(after, header), TextOf(base, Subject(header)));
  }
  EXPECT_EQ(subjects, (std::vector<std::string>{"Kept at the limit", "Kept empty", "Kept long"}));
  EXPECT_EQ(after.Text.size(), nextBlock) << "MSGTXT.BBS holds the blocks of the written messages only";
  EXPECT_EQ(nextBlock, 4);
  DirSnapshot files = TakeSnapshot(installation.BaseDir);
  EXPECT_TRUE(FilesWithExtension(files, ".NEW").empty());
  EXPECT_TRUE(FilesWithExtension(files, ".BAK").empty());
  EXPECT_GT(RunCounters.SpacePercentSaved, 0);
}

// Texts of several megabytes, in no date order, some longer than 64 blocks: the new text file is
// written in large pieces, and texts straddle their ends.
FixtureBase LargeTextBase() {
  FixtureBase base;
  for (int i = 0; i < 500; ++i) {
    std::string date = "01-" + std::to_string(10 + (i * 13) % 19) + "-90";
    std::string time = std::to_string(10 + i % 13) + ":" + std::to_string(10 + (i * 7) % 50);
    std::string text(200 + (i * 997) % 24000, static_cast<char>('A' + i % 26));
    text += " #" + std::to_string(i);
    std::string subject = "Large " + std::to_string(i);
    base.Messages.push_back(DatedMessage(1 + i % 3, date, time, subject, text));
  }
  return base;
}

RunOptionsRecord PackingOptions() {
  RunOptionsRecord options;
  options.PackText = true;
  options.BriefDisplay = true;
  return options;
}

TEST_F(RunTest, PackingALargeBaseKeepsEveryTextAndAFullDiskLeavesTheOldBase) {
  FixtureBase base = LargeTextBase();
  installation.Write(base);
  DirSnapshot original = TakeSnapshot(installation.BaseDir);
  // A disk that fills up while the text file is written, in its first or its last piece.
  for (int64_t budget : {int64_t{1} << 20, int64_t{9} << 19}) {
    SCOPED_TRACE("disk full after " + std::to_string(budget) + " bytes");
    RunOutcome outcome = RunInChild([budget] {
      SetWriteFaultAfterBytes(budget);
      SortAndRotate(PackingOptions());
    });
    EXPECT_EQ(outcome.ExitCode, 1);
    EXPECT_EQ(outcome.Errors, "zelvora: Unable to write to C:\\Msgbase\\Msgtxt.New\n");
    EXPECT_TRUE(TakeSnapshot(installation.BaseDir) == original) << "the old base as it was, no new file";
  }

  EXPECT_EQ(FatalMessageOf([] { SortAndRotate(PackingOptions()); }), "");
  BaseContents after = ReadBase(installation.BaseDir);
  ASSERT_TRUE(after.Errors.empty());
  ASSERT_EQ(after.Headers.size(), base.Messages.size());
  uint16_t nextBlock = 0;
  for (const MsgHdrRecord& header : after.Headers) {
    EXPECT_EQ(header.FirstBlock, nextBlock) << Subject(header);
    nextBlock = static_cast<uint16_t>(header.FirstBlock + header.BlockCount);
    EXPECT_EQ(MessageText(after, header), TextOf(base, Subject(header))) << Subject(header);
  }
  EXPECT_EQ(after.Text.size(), nextBlock);
  EXPECT_GT(after.Text.size() * MsgTxtBlockSize, size_t{5} << 20) << "the text file is large enough";
}

// ---- Runs stopped at every step that changes the disk ----

const char FinishedNotice[] = "zelvora: An interrupted rotation was finished: the new base is in MSG*.BBS\n";
const char ReclaimedNotice[] = "zelvora: Deleted what an earlier run left behind: ";

struct StoppedRun {
  const char* Name;
  std::vector<std::string> Args;  // of the whole run; empty: packing and purging, driven in the child
};

class StoppedRunTest : public RunTest, public ::testing::WithParamInterface<StoppedRun> {
 protected:
  void SetUp() override {
    FixtureBase base = Packing() ? PackingBase() : MixedBase(FixtureNameCase::Upper);
    // Pointers that a second remapping would move again, so that a table remapped twice shows.
    LastReadTable first = Packing() ? Pointers({{1, 5}}) : Pointers({{2, 1}});
    base.LastReadUsers = std::vector<LastReadTable>{first, Pointers({}, 3)};
    // Lists whose entries all change; PackingBase: kept 0, 1, 4, deleted 2, purged 3.
    if (Packing()) {
      base.EchoMailList = std::vector<uint16_t>{0, 2, 3, 4, 9};
      base.NetMailList = std::vector<uint16_t>{1};
    } else {
      AddExportLists(base);
    }
    installation.Write(base);
    for (const char* stale : {"MSGHDR.BAK", "MSGTXT.BAK"}) std::ofstream(Host(stale)) << "x";
    original = TakeSnapshot(installation.BaseDir);
    expected = ResultOf([this] { return RunInChild([this] { TheRun(); }); });
    RestoreSnapshot(expected, installation.BaseDir);
    sortedAgain = ResultOf([this] { return RunInChild([this] { TheRun(); }); });
    RestoreSnapshot(original, installation.BaseDir);
  }

  bool Packing() const { return GetParam().Args.empty(); }

  void TheRun() const {
    if (!Packing()) RunWholeRun(GetParam().Args);
    RunOptionsRecord options;
    options.PackText = true;
    options.KeepBackups = true;
    options.PurgeBefore = MinuteStampOf("01-02-90", "12:00");
    SortAndRotate(options);
  }

  // Every message is on the disk: all old .BBS files as they were (export lists included), or the
  // whole new base with its new lists under their .NEW names and the new .BBS names.
  void ExpectOneWholeBase(const DirSnapshot& now) const {
    DirSnapshot nowBbs = FilesWithExtension(now, ".BBS");
    DirSnapshot nowNew = FilesWithExtension(now, ".NEW");
    if (nowBbs == FilesWithExtension(original, ".BBS")) return;
    for (const auto& [stem, bytes] : FilesWithExtension(expected, ".BBS")) {
      const DirSnapshot& holder = nowNew.count(stem) ? nowNew : nowBbs;
      EXPECT_TRUE(holder.count(stem) && holder.at(stem) == bytes) << stem << " of the new base";
    }
  }

  DirSnapshot original;
  DirSnapshot expected;     // after an uninterrupted run
  DirSnapshot sortedAgain;  // after one more run on that result
};

TEST_P(StoppedRunTest, EveryStopLeavesAWholeBaseAndTheNextRunEndsWithTheNewOne) {
  int stopsInRotation = 0;
  int stop = 1;
  for (; stop < 5000; ++stop) {
    SCOPED_TRACE("stopped at operation " + std::to_string(stop));
    RestoreSnapshot(original, installation.BaseDir);
    RunOutcome stopped = RunInChild([this, stop] {
      SetCrashAfterOperations(stop);
      TheRun();
    });
    if (!stopped.Crashed) {
      EXPECT_EQ(stopped.ExitCode, 0) << stopped.Errors;
      EXPECT_EQ(TakeSnapshot(installation.BaseDir), expected);
      break;
    }
    DirSnapshot now = TakeSnapshot(installation.BaseDir);
    // A stop in the end phase (the log report) comes after the base is complete: there is nothing
    // left for a next run to finish, and a next run would sort the new base once more.
    if (now == expected) continue;
    ExpectOneWholeBase(now);
    bool rotationBegun = FilesWithExtension(now, ".BBS") != FilesWithExtension(original, ".BBS");
    if (rotationBegun) ++stopsInRotation;

    // The next run finishes a begun rotation and sorts the new base in the same run; before the
    // rotation it deletes what the stopped run left and sorts the old base.
    RunOutcome next = RunInChild([this] { TheRun(); });
    EXPECT_EQ(next.ExitCode, 0) << next.Errors;
    if (rotationBegun) {
      EXPECT_EQ(next.Errors, FinishedNotice);
      EXPECT_EQ(TakeSnapshot(installation.BaseDir), sortedAgain);
    } else {
      EXPECT_TRUE(next.Errors.empty() || next.Errors.rfind(ReclaimedNotice, 0) == 0) << next.Errors;
      EXPECT_EQ(TakeSnapshot(installation.BaseDir), expected);
    }
    if (HasFailure()) break;
  }
  EXPECT_GT(stop, 20) << "the run changes the disk in many steps";
  EXPECT_GE(stopsInRotation, 4) << "some stops fell inside the rotation";
}

INSTANTIATE_TEST_SUITE_P(Cases, StoppedRunTest,
                         ::testing::Values(StoppedRun{"VerboseWithBackups", {"-b"}},
                                           StoppedRun{"BriefWithoutBackups", {"-f"}},
                                           StoppedRun{"PackedWithBackups", {}}),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- A disk that fills up ----

TEST_F(RunTest, AFullDiskAtAnyWriteLeavesTheOldBaseAndNoNewFiles) {
  FixtureBase base = MixedBase(FixtureNameCase::Lower);
  AddExportLists(base);
  installation.Write(base);
  DirSnapshot original = TakeSnapshot(installation.BaseDir);
  DirSnapshot expected = ResultOf([] { return RunInChild([] { RunWholeRun({"-b"}); }); });
  int faults = 0;
  for (int64_t budget = 0;; budget += 37) {
    SCOPED_TRACE("disk full after " + std::to_string(budget) + " bytes");
    RestoreSnapshot(original, installation.BaseDir);
    RunOutcome outcome = RunInChild([budget] {
      SetWriteFaultAfterBytes(budget);
      RunWholeRun({"-b"});
    });
    if (outcome.ExitCode == 0) {
      EXPECT_EQ(TakeSnapshot(installation.BaseDir), expected);
      break;
    }
    ++faults;
    EXPECT_EQ(outcome.ExitCode, 1);
    EXPECT_EQ(outcome.Errors.rfind("zelvora: Unable to write to C:\\Msgbase\\", 0), 0u) << outcome.Errors;
    EXPECT_EQ(TakeSnapshot(installation.BaseDir), original);
    if (HasFailure() || budget > 100000) break;
  }
  EXPECT_GT(faults, 20);
}

// The new files go to the disk behind the writer; a disk that fails to write them back ends the run
// before the rotation, with or without packing.
TEST_F(RunTest, AFailedWriteBackLeavesTheOldBaseAndNoNewFiles) {
  installation.Write(MixedBase(FixtureNameCase::Lower));
  DirSnapshot original = TakeSnapshot(installation.BaseDir);
  for (std::vector<std::string> args : {std::vector<std::string>{"-b"}, std::vector<std::string>{"-f", "--pack"}}) {
    SCOPED_TRACE(args.back());
    RunOutcome outcome = RunInChild([args] {
      SetBackgroundSyncFaultForTest(true);
      RunWholeRun(args);
    });
    EXPECT_EQ(outcome.ExitCode, 1);
    EXPECT_EQ(outcome.Errors, "zelvora: Unable to write to C:\\Msgbase\\Msginfo.New\n");
    EXPECT_EQ(TakeSnapshot(installation.BaseDir), original);
  }
}

// The disk must hold the new index, header and info files; the text file counts only for packing.
TEST_F(RunTest, DiskRuleCountsEverythingButTheTextFile) {
  installation.Write(MixedBase(FixtureNameCase::Upper));
  DirSnapshot before = TakeSnapshot(installation.BaseDir);
  int64_t needed = 0;
  for (const auto& [name, bytes] : FilesWithExtension(before, ".BBS"))
    if (name.rfind("MSG", 0) == 0 && name != "MSGTXT") needed += static_cast<int64_t>(bytes.size());

  RunOutcome tooSmall = RunInChild([needed] {
    SetDiskFreeForTest(needed - 1);
    RunWholeRun({"-b"});
  });
  EXPECT_EQ(tooSmall.Errors, "zelvora: " + std::to_string(needed / 1024) + " kb free disk space required\n");
  EXPECT_EQ(TakeSnapshot(installation.BaseDir), before);

  RunOutcome justEnough = RunInChild([needed] {
    SetDiskFreeForTest(needed);
    RunWholeRun({"-b"});
  });
  EXPECT_EQ(justEnough.ExitCode, 0) << justEnough.Errors;
}

}  // namespace
