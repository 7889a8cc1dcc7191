// Whole runs on a test installation: the built program as cron starts it, and runs inside forked
// children that are stopped at every step that changes the disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "check/base_check.h"
#include "core/run_state.h"
#include "dates/date_time.h"
#include "fixtures/dir_snapshot.h"
#include "fixtures/dos_sandbox.h"
#include "fixtures/installation_fixture.h"
#include "fixtures/msgbase_fixture.h"
#include "platform/system/dos_clock.h"
#include "platform/files/dos_fs.h"
#include "faultfs/fault_fs.h"
#include "platform/system/dos_memory.h"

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

std::string Spelt(std::string name, int (*change)(int)) {
  for (char& c : name) c = static_cast<char>(change(static_cast<unsigned char>(c)));
  return name;
}

// Mail to the sysop in three spellings. Board 1: received (new 1), his first new mail (2), more
// (3), then mail to all (4); board 2 none; board 3 only his mail (7); board 4 nothing; board 5
// two messages before his (8, 9, 10); board 6 one before his (11, 12); board 7 only his (13).
// Old numbers 1..13 in this order; new numbers by board and date.
FixtureBase MailBase(bool withLastRead, const std::string& sysop) {
  const std::string lower = Spelt(sysop, tolower);
  const std::string upper = Spelt(sysop, toupper);
  FixtureBase base;
  base.Messages = {MailTo(1, "01-03-90", sysop.c_str()), MailTo(2, "01-01-90", "All"),
                   MailTo(1, "01-01-90", upper.c_str(), true), MailTo(3, "01-01-90", sysop.c_str()),
                   MailTo(1, "01-02-90", lower.c_str()), MailTo(2, "01-02-90", "All"),
                   MailTo(1, "01-04-90", "All"), MailTo(5, "01-01-90", "All"),
                   MailTo(5, "01-03-90", upper.c_str()), MailTo(5, "01-02-90", "All"),
                   MailTo(6, "01-02-90", sysop.c_str()), MailTo(6, "01-01-90", "All"),
                   MailTo(7, "01-01-90", sysop.c_str())};
  // Board 1 read up to its newest message (old 7, new 4), past his new mail; board 2 up to its
  // first (old 2, new 5); board 3 not at all; board 4, which holds nothing, up to 11 (0 after the
  // sort); board 5 up to its first message (old 8, new 8), before his; board 6 up to his message
  // itself (old 11, new 12); board 7 at -1.
  if (withLastRead)
    base.LastReadUsers =
        std::vector<LastReadTable>{Pointers({{1, 7}, {2, 2}, {3, 0}, {4, 11}, {5, 8}, {6, 11}, {7, -1}})};
  return base;
}

struct MailCase {
  const char* Name;
  const char* Sysop;
  bool WithLastRead;
  std::vector<int16_t> Expected;  // boards 1 to 7
};

class NewMailTest : public RunTest, public ::testing::WithParamInterface<MailCase> {};

TEST_P(NewMailTest, PointersMoveBackToJustBeforeTheSysopsNewMail) {
  const MailCase& c = GetParam();
  installation.Fd.SysopName = c.Sysop;
  installation.Write(MailBase(c.WithLastRead, c.Sysop));
  RunOutcome outcome = Run({"-f"});
  ASSERT_EQ(outcome.ExitCode, 0) << outcome.Errors;
  BaseContents after = ReadBase(installation.BaseDir);
  if (!c.WithLastRead) {
    EXPECT_TRUE(SpellingsOf(installation.BaseDir, "LASTREAD.BBS").empty());
    EXPECT_TRUE(SpellingsOf(installation.BaseDir, "LASTREAD.NEW").empty());
    return;
  }
  ASSERT_EQ(after.LastRead.size(), 1u);
  for (int board = 1; board <= 7; ++board)
    EXPECT_EQ(after.LastRead[0].LastRead[board - 1], c.Expected[board - 1]) << "board " << board;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NewMailTest,
    // A pointer only ever moves back, to just before the sysop's first unreceived message (board 1
    // from after it, board 6 from on it); one before it (board 5), at 0 (board 3) or below (board
    // 7) stays; board 2 holds no mail to him.
    ::testing::Values(MailCase{"ToTheSysop", "Jan Smit", true, {1, 5, 0, 0, 8, 11, -1}},
                      // FrontDoor's MarkAllRead sysop: every board read up to its newest message,
                      // also where that is his new mail.
                      MailCase{"MarkAllRead", "Oswin Lutte", true, {4, 6, 7, 0, 10, 12, 13}},
                      MailCase{"WithoutLastRead", "Jan Smit", false, {}}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---- Runs that end with a fatal error before anything of the base is changed ----

struct FatalCase {
  const char* Name;
  std::vector<std::string> Args;
  void (*Prepare)(const fs::path& base);
  const char* Message;  // as the box shows it; the line for the shell starts with it
  const char* Reason;   // what the line adds: the file and the system's reason
};

class FatalRunTest : public RunTest, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(FatalRunTest, EndsWithTheMessageAndLeavesTheBaseAsItWas) {
  const FatalCase& c = GetParam();
  installation.Write(MixedBase(FixtureNameCase::Upper));
  c.Prepare(installation.BaseDir);
  DirSnapshot before = TakeSnapshot(installation.BaseDir);
  RunOutcome outcome = Run(c.Args);
  EXPECT_EQ(outcome.ExitCode, 1);
  std::string start = std::string("zelvora: ") + c.Message;
  EXPECT_EQ(outcome.Errors.substr(0, start.size()), start) << outcome.Errors;
  EXPECT_NE(outcome.Errors.find(c.Reason, start.size()), std::string::npos) << outcome.Errors;
  EXPECT_EQ(outcome.Errors.find('\n'), outcome.Errors.size() - 1) << "one line";
  EXPECT_EQ(TakeSnapshot(installation.BaseDir), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FatalRunTest,
    ::testing::Values(
        FatalCase{"BaseNotOpenable", {"-b"}, [](const fs::path& base) { fs::remove(base / "MSGTOIDX.BBS"); },
                  "Unable to open the QuickBBS files in C:\\Msgbase",
                  ": C:\\Msgbase\\Msgtoidx.Bbs (looked for /"},
        FatalCase{"ReadOnlyBaseFile", {"-b"},
                  [](const fs::path& base) { chmod((base / "MSGHDR.BBS").c_str(), 0444); },
                  "Unable to open the QuickBBS files in C:\\Msgbase", ": C:\\Msgbase\\Msghdr.Bbs: permission denied"},
        FatalCase{"EmptyBase", {"-b"},
                  [](const fs::path& base) {
                    for (const char* name : {"MSGINFO.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"})
                      fs::resize_file(base / name, 0);
                  },
                  "The QuickBBS message files seem to be empty", ""},
        FatalCase{"MenuWithoutTerminal", {}, [](const fs::path&) {},
                  "no terminal for the option menu; give switches such as -b (see zelvora --help)", ""},
        FatalCase{"SixParametersWithoutTerminal", {"-b", "-f", "-j", "-l", "-n", "-b"}, [](const fs::path&) {},
                  "6 parameters open the option menu, but there is no terminal; give at most five switches (see "
                  "zelvora --help)",
                  ""},
        FatalCase{"OldBackupStays", {"-f"},
                  [](const fs::path& base) {
                    std::ofstream(base / "MSGHDR.BAK") << "x";
                    chmod((base / "MSGHDR.BAK").c_str(), 0444);
                  },
                  "Unable to delete C:\\Msgbase\\Msghdr.Bak", ": permission denied"},
        FatalCase{"NewFileNotCreatable", {"-f"}, [](const fs::path& base) { fs::create_directory(base / "MSGIDX.NEW"); },
                  "Unable to create C:\\Msgbase\\Msgidx.New", ": is a directory"},
        FatalCase{"ExportListNotOpenable", {"-f"},
                  [](const fs::path& base) {
                    std::ofstream(base / "NETMAIL.BBS") << "ab";
                    chmod((base / "NETMAIL.BBS").c_str(), 0444);
                  },
                  "Unable to open C:\\Msgbase\\Netmail.Bbs", ": permission denied"}),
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
  EXPECT_EQ(first.Errors,
            "zelvora: Unable to rename the old QuickBBS message files; the new base is in MSG*.NEW: "
            "C:\\Msgbase\\Msginfo.Bak: is a directory\n");
  DirSnapshot halfway = TakeSnapshot(installation.BaseDir);
  EXPECT_EQ(FilesWithExtension(halfway, ".NEW").size(), 7u) << "the new base is kept, LASTREAD.NEW and the lists with it";

  // As long as the backup cannot be made, a run says so and changes nothing.
  RunOutcome second = Run({"-b"});
  EXPECT_EQ(second.Errors,
            "zelvora: Unable to finish the rotation; the base is in MSG*.BBS and MSG*.NEW: "
            "C:\\Msgbase\\Msginfo.Bak: is a directory\n");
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
    EXPECT_EQ(outcome.Errors, "zelvora: Unable to write to C:\\Msgbase\\Msgtxt.New: the disk is full\n");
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
//
// Two kinds of stop: a kill, after which the disk holds everything the run wrote, and a power
// cut, after which it holds only what the run had synced (the power-cut recorder of the file
// seam): every file cut back to its last flush, every name created, renamed or deleted since its
// directory's last sync taken back.

const char FinishedNotice[] = "zelvora: An interrupted rotation was finished: the new base is in MSG*.BBS\n";
const char ReclaimedNotice[] = "zelvora: Deleted what an earlier run left behind: ";
const char NetmailPrefix[] = "NETMAIL/";

enum class StopKind { Kill, PowerCut };

struct StoppedRun {
  const char* Name;
  StopKind Stop;
  std::vector<std::string> Args;  // of the whole run; empty: the sort phase and rotation of Options
  RunOptionsRecord Options;
};

void PrintTo(const StoppedRun& run, std::ostream* out) { *out << run.Name; }

RunOptionsRecord PurgingOptions() {
  RunOptionsRecord options;
  options.PackText = true;
  options.KeepBackups = true;
  options.PurgeBefore = MinuteStampOf("01-02-90", "12:00");
  return options;
}

bool Purging(const StoppedRun& run) { return run.Args.empty() && run.Options.PurgeBefore != 0; }

bool Warning(const StoppedRun& run) {
  for (const std::string& arg : run.Args)
    if (arg == "-n") return true;
  return false;
}

// Two badly dated echomails from two systems of the own zone: one warning netmail each, the first
// of which creates ZELVORA.DAT and the second appends to it.
void AddOffenders(FixtureBase& base) {
  for (const char* address : {"2:2401/17", "2:2401/18"}) {
    FixtureMessage message = DatedMessage(1, "06-15-84", "12:00", "Dated 1984", "Hello\r");
    message.From = std::string("Sender ") + address;
    message.Text = MsgIdKludge(address, "1a2b3c4d") + message.Text;
    base.Messages.push_back(message);
  }
}

// The warning netmails of a snapshot, in the order of their numbers.
std::vector<std::string> Netmails(const DirSnapshot& snapshot) {
  std::map<int, std::string> byNumber;
  for (const auto& [name, bytes] : snapshot) {
    if (name.rfind(NetmailPrefix, 0) != 0) continue;
    std::string file = name.substr(std::string(NetmailPrefix).size());
    if (file.size() > 4 && file.substr(file.size() - 4) == ".MSG") byNumber[std::atoi(file.c_str())] = bytes;
  }
  std::vector<std::string> netmails;
  for (const auto& [number, bytes] : byNumber) netmails.push_back(bytes);
  return netmails;
}

// The names of the files that are not the same in both, for a short failure message.
std::string Differences(const DirSnapshot& now, const DirSnapshot& wanted) {
  std::string names;
  for (const auto& [name, bytes] : now)
    if (!wanted.count(name) || wanted.at(name) != bytes) names += " " + name;
  for (const auto& [name, bytes] : wanted)
    if (!now.count(name)) names += " " + name + " (missing)";
  return names;
}

DirSnapshot WithoutNetmail(const DirSnapshot& snapshot) {
  DirSnapshot base;
  for (const auto& [name, bytes] : snapshot)
    if (name.rfind(NetmailPrefix, 0) != 0) base[name] = bytes;
  return base;
}

class StoppedRunTest : public RunTest, public ::testing::WithParamInterface<StoppedRun> {
 protected:
  void SetUp() override {
    FixtureBase base = Purging(GetParam()) ? PackingBase() : MixedBase(FixtureNameCase::Upper);
    // Pointers that a second remapping would move again, so that a table remapped twice shows.
    LastReadTable first = Purging(GetParam()) ? Pointers({{1, 5}}) : Pointers({{2, 1}});
    base.LastReadUsers = std::vector<LastReadTable>{first, Pointers({}, 3)};
    // Lists whose entries all change; PackingBase: kept 0, 1, 4, deleted 2, purged 3.
    if (Purging(GetParam())) {
      base.EchoMailList = std::vector<uint16_t>{0, 2, 3, 4, 9};
      base.NetMailList = std::vector<uint16_t>{1};
    } else {
      AddExportLists(base);
    }
    if (Warning(GetParam())) AddOffenders(base);
    netmailDir = installation.Sandbox.MakeDirectory(installation.Sandbox.DriveC, "FD/NETMAIL");
    installation.Write(base);
    for (const char* stale : {"MSGHDR.BAK", "MSGTXT.BAK"}) std::ofstream(Host(stale)) << "x";
    // Netmails written on a clock that stands still are the same bytes in every run.
    clock.Current = DosNow();
    original = Installed();
    RunOutcome uninterrupted = RunInChild([this] { TheRun(); });
    EXPECT_EQ(uninterrupted.ExitCode, 0) << uninterrupted.Errors;
    expected = Installed();
    Restore(expected);
    RunOutcome again = RunInChild([this] { TheRun(); });
    EXPECT_EQ(again.ExitCode, 0) << again.Errors;
    sortedAgain = Installed();
    Restore(original);
    if (Warning(GetParam())) {
      EXPECT_EQ(Netmails(expected).size(), 2u) << "every offender is warned";
    }
  }

  // The base directory, and the netmail folder under "NETMAIL/".
  DirSnapshot Installed() const {
    DirSnapshot all = TakeSnapshot(installation.BaseDir);
    for (const auto& [name, bytes] : TakeSnapshot(netmailDir)) all[NetmailPrefix + name] = bytes;
    return all;
  }
  void Restore(const DirSnapshot& snapshot) const {
    DirSnapshot netmail;
    for (const auto& [name, bytes] : snapshot)
      if (name.rfind(NetmailPrefix, 0) == 0) netmail[name.substr(std::string(NetmailPrefix).size())] = bytes;
    RestoreSnapshot(WithoutNetmail(snapshot), installation.BaseDir);
    RestoreSnapshot(netmail, netmailDir);
  }

  void TheRun() {
    UseClock(&clock);
    if (!GetParam().Args.empty()) RunWholeRun(GetParam().Args);
    SortAndRotate(GetParam().Options);
  }
  // The run stopped at its stop-th change of the disk, in the way of the test's kind.
  RunOutcome StoppedAt(int stop, StopKind kind) {
    return RunInChild([this, stop, kind] {
      if (kind == StopKind::PowerCut) RecordForPowerCut();
      SetCrashAfterOperations(stop);
      TheRun();
      std::exit(0);  // a power cut after the end, too
    });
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

  // What the next run leaves is what the runs that make wanted leave, but a warning whose netmail
  // was in place and whose offence was not yet recorded: it counts as not sent, so the next run
  // sends it once more. A system is never left unwarned, and warned twice at most.
  void ExpectTheResultOfOneRun(const DirSnapshot& now, const DirSnapshot& wanted) const {
    if (!Warning(GetParam())) {
      EXPECT_EQ(Differences(now, wanted), "");
      return;
    }
    EXPECT_EQ(Differences(WithoutNetmail(now), WithoutNetmail(wanted)), "");
    std::vector<std::string> netmails = Netmails(now);
    std::vector<std::string> all = Netmails(wanted);
    bool oneResent = false;
    for (size_t resent = 0; resent + 1 < netmails.size() && !oneResent; ++resent) {
      std::vector<std::string> once = netmails;
      once.erase(once.begin() + static_cast<long>(resent));
      oneResent = once == all && netmails[resent] == netmails[resent + 1];
    }
    EXPECT_TRUE(netmails == all || oneResent) << netmails.size() << " of " << all.size() << " netmails";
    // A ZELVORA.TMP that a kill left while a netmail was written is gone with the next start.
    EXPECT_EQ(now.size() - WithoutNetmail(now).size(), netmails.size()) << "nothing but netmails in the folder";
  }

  FakeClock clock;
  std::string netmailDir;
  DirSnapshot original;
  DirSnapshot expected;     // after an uninterrupted run
  DirSnapshot sortedAgain;  // after one more run on that result
};

TEST_P(StoppedRunTest, EveryStopLeavesAWholeBaseAndTheNextRunEndsWithTheNewOne) {
  const StopKind kind = GetParam().Stop;
  int stopsInRotation = 0;
  int stop = 1;
  for (; stop < 5000; ++stop) {
    SCOPED_TRACE("stopped at operation " + std::to_string(stop));
    Restore(original);
    RunOutcome killed = StoppedAt(stop, StopKind::Kill);
    DirSnapshot afterKill = Installed();
    if (kind == StopKind::PowerCut) {
      Restore(original);
      RunOutcome cut = StoppedAt(stop, StopKind::PowerCut);
      EXPECT_EQ(cut.Crashed, killed.Crashed);
    }
    DirSnapshot now = Installed();
    if (!killed.Crashed) {
      // The run went through: not even a power cut right after it takes anything back.
      EXPECT_EQ(killed.ExitCode, 0) << killed.Errors;
      EXPECT_EQ(Differences(now, expected), "");
      break;
    }
    // A stop in the end phase (the log report) comes after the base is complete: nothing may be
    // lost then, and there is nothing left for a next run to finish (it would sort the new base
    // once more).
    if (afterKill == expected) {
      EXPECT_EQ(Differences(now, expected), "") << "the rotation was over";
      continue;
    }
    ExpectOneWholeBase(now);
    bool rotationBegun = FilesWithExtension(now, ".BBS") != FilesWithExtension(original, ".BBS");
    if (rotationBegun) ++stopsInRotation;

    // The next run finishes a begun rotation and sorts the new base in the same run; before the
    // rotation it deletes what the stopped run left and sorts the old base.
    RunOutcome next = RunInChild([this] { TheRun(); });
    EXPECT_EQ(next.ExitCode, 0) << next.Errors;
    if (rotationBegun) {
      EXPECT_EQ(next.Errors, FinishedNotice);
      ExpectTheResultOfOneRun(Installed(), sortedAgain);
    } else {
      EXPECT_TRUE(next.Errors.empty() || next.Errors.rfind(ReclaimedNotice, 0) == 0) << next.Errors;
      ExpectTheResultOfOneRun(Installed(), expected);
    }
    if (HasFailure()) break;
  }
  EXPECT_GT(stop, 20) << "the run changes the disk in many steps";
  // A power cut takes back every rename since the directory's last sync, and the rotation syncs
  // it only before and after: its stops all leave the old base.
  if (kind == StopKind::Kill) {
    EXPECT_GE(stopsInRotation, 4) << "some stops fell inside the rotation";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoppedRunTest,
    ::testing::Values(StoppedRun{"VerboseWithBackups", StopKind::Kill, {"-b"}, {}},
                      StoppedRun{"BriefWithoutBackups", StopKind::Kill, {"-f"}, {}},
                      StoppedRun{"PackedWithBackups", StopKind::Kill, {}, PurgingOptions()},
                      StoppedRun{"WarningsWithBackups", StopKind::Kill, {"-b", "-n"}, {}},
                      StoppedRun{"PowerCutDefaults", StopKind::PowerCut, {}, {}},
                      StoppedRun{"PowerCutPackedWithBackups", StopKind::PowerCut, {"-b", "--pack"}, {}},
                      StoppedRun{"PowerCutWarningsWithBackups", StopKind::PowerCut, {"-b", "-n"}, {}}),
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

// A disk that fills while the writing pass of a larger base writes out its buffers:
// the run ends with the write's message and reason, and neither the old base nor any new file
// changes.
TEST_F(RunTest, AFullDiskInTheMiddleOfTheWritingPassLeavesTheOldBase) {
  FixtureBase base;
  for (int i = 0; i < 3000; ++i)
    base.Messages.push_back(DatedMessage(1 + i % 3, "01-" + std::to_string(10 + i % 20) + "-90", "12:00",
                                         "Subject " + std::to_string(i), "text"));
  installation.Write(base);
  DirSnapshot original = TakeSnapshot(installation.BaseDir);
  for (std::vector<std::string> args : {std::vector<std::string>{"-b"}, std::vector<std::string>{"-f", "--pack"}}) {
    SCOPED_TRACE(args.back());
    RunOutcome outcome = RunInChild([args] {
      SetWriteFaultAfterBytes(300000);  // MSGHDR.NEW holds 561,000 bytes
      RunWholeRun(args);
    });
    EXPECT_EQ(outcome.ExitCode, 1);
    // When packing, the headers and the texts go out side by side, on threads of their own where
    // there are processors for them: the file named is the one whose write found the disk full
    // first.
    const std::string headers = "zelvora: Unable to write to C:\\Msgbase\\Msghdr.New: the disk is full\n";
    const std::string texts = "zelvora: Unable to write to C:\\Msgbase\\Msgtxt.New: the disk is full\n";
    if (args.back() == "--pack") {
      EXPECT_TRUE(outcome.Errors == headers || outcome.Errors == texts) << outcome.Errors;
    } else {
      EXPECT_EQ(outcome.Errors, headers);
    }
    EXPECT_EQ(TakeSnapshot(installation.BaseDir), original);
  }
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
    EXPECT_EQ(outcome.Errors, "zelvora: Unable to write to C:\\Msgbase\\Msginfo.New: input/output error\n");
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
  // The need rounded up, the free space down: the figures never look as if the one covered the other.
  EXPECT_EQ(tooSmall.Errors, "zelvora: " + std::to_string((needed + 1023) / 1024) +
                                 " kb free disk space required; drive C: (" + installation.Sandbox.DriveC + ") has " +
                                 std::to_string((needed - 1) / 1024) + " kb free\n");
  EXPECT_EQ(TakeSnapshot(installation.BaseDir), before);

  RunOutcome justEnough = RunInChild([needed] {
    SetDiskFreeForTest(needed);
    RunWholeRun({"-b"});
  });
  EXPECT_EQ(justEnough.ExitCode, 0) << justEnough.Errors;
}

}  // namespace
