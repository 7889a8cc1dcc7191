// Unattended nightly runs on a test installation: packing and purging from the command line, bad
// switches, every user's last-read pointers, and the lock that a message reader holds on the base.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "check/base_check.h"
#include "check/base_reader.h"
#include "core/run_state.h"
#include "dates/date_time.h"
#include "fixtures/dir_snapshot.h"
#include "fixtures/installation_fixture.h"
#include "fixtures/msgbase_fixture.h"
#include "platform/system/dos_clock.h"
#include "platform/files/dos_fs.h"
#include "faultfs/fault_fs.h"

namespace fs = std::filesystem;

namespace {

class NightlyTest : public ::testing::Test {
 protected:
  RunOutcome Run(const std::vector<std::string>& args) { return RunProgram(ZELVORA_BINARY, args); }
  std::string Host(const std::string& name) const { return (fs::path(installation.BaseDir) / name).string(); }
  // Every file of the installation: the FrontDoor directory and the message base.
  DirSnapshot Everything() const {
    DirSnapshot all;
    for (const auto& [name, bytes] : TakeSnapshot(installation.FdDir)) all["FD/" + name] = bytes;
    for (const auto& [name, bytes] : TakeSnapshot(installation.BaseDir)) all["MSGBASE/" + name] = bytes;
    return all;
  }

  Installation installation;
};

// Unused text blocks between the messages, and a deleted message whose text a pack drops.
FixtureBase BaseWithGaps() {
  FixtureBase base;
  base.Messages = {
      DatedMessage(2, "01-05-90", "12:00", "Long", std::string(600, 'L')),
      DatedMessage(1, "01-02-90", "12:00", "Short", "short"),
      DatedMessage(1, "01-03-90", "12:00", "Deleted", std::string(400, 'D')),
      DatedMessage(1, "01-04-90", "08:00", "Empty", ""),
  };
  base.Messages[0].UnusedBlocksBefore = 2;
  base.Messages[1].UnusedBlocksBefore = 1;
  base.Messages[2].Attributes = AttrDeletedBit;
  return base;
}

// ---- Packing and purging ----

TEST_F(NightlyTest, PackSwitchPacksTheTextFile) {
  FixtureBase base = BaseWithGaps();
  installation.Write(base);
  BaseCheckReport before = CheckBase(installation.BaseDir);
  EXPECT_FALSE(before.Packed);
  uintmax_t textBefore = fs::file_size(Host("MSGTXT.BBS"));

  RunOutcome outcome = Run({"-b", "--pack"});
  ASSERT_EQ(outcome.ExitCode, 0) << outcome.Errors;
  BaseCheckReport after = CheckBase(installation.BaseDir);
  EXPECT_EQ(after.ExitCode, 0);
  EXPECT_TRUE(after.Packed);
  EXPECT_TRUE(after.Sorted);
  EXPECT_EQ(after.MessageCount, 3);
  // Three blocks of "Long", one of "Short"; the gaps and the deleted text are gone.
  EXPECT_EQ(fs::file_size(Host("MSGTXT.BBS")), 4u * MsgTxtBlockSize);
  EXPECT_LT(fs::file_size(Host("MSGTXT.BBS")), textBefore);
  EXPECT_EQ(fs::file_size(Host("MSGTXT.BAK")), textBefore) << "with -b the old text file is the backup";
  BaseContents contents = ReadBase(installation.BaseDir);
  for (const MsgHdrRecord& header : contents.Headers) {
    for (const FixtureMessage& message : base.Messages) {
      if (message.Subject == header.Subject.Str()) {
        EXPECT_EQ(MessageText(contents, header), message.Text);
      }
    }
  }
}

// The run in a child on a fake clock, so that "30 days" has a fixed cut-off: 21 March 2040 keeps
// the messages from 21 February 2040, 00:00, on.
TEST_F(NightlyTest, PurgeDaysDropsExactlyTheMessagesBeforeTheCutOffAndPacks) {
  FixtureBase base;
  base.Messages = {
      DatedMessage(1, "02-21-40", "00:00", "First minute kept", std::string(300, 'k')),
      DatedMessage(1, "02-20-40", "23:59", "Last minute dropped", std::string(300, 'd')),
      DatedMessage(2, "03-21-40", "09:00", "Today", "today"),
      DatedMessage(2, "01-01-39", "12:00", "Last year", "old"),
      DatedMessage(1, "03-01-40", "12:00", "March", "march"),
  };
  installation.Write(base);
  uintmax_t textBefore = fs::file_size(Host("MSGTXT.BBS"));
  RunOutcome outcome = RunInChild([] {
    static FakeClock clock;
    clock.Current = DosDateTime{2040, 3, 21, 3, 12, 0, 0, 0};
    UseClock(&clock);
    RunWholeRun({"--purge-days=30"});
  });
  ASSERT_EQ(outcome.ExitCode, 0) << outcome.Errors;

  BaseContents after = ReadBase(installation.BaseDir);
  std::vector<std::string> subjects;
  for (const MsgHdrRecord& header : after.Headers) subjects.push_back(header.Subject.Str());
  EXPECT_EQ(subjects, (std::vector<std::string>{"First minute kept", "March", "Today"}));
  BaseCheckReport report = CheckBase(installation.BaseDir);
  EXPECT_EQ(report.ExitCode, 0);
  EXPECT_TRUE(report.Packed);
  EXPECT_LT(fs::file_size(Host("MSGTXT.BBS")), textBefore);
}

TEST_F(NightlyTest, BadSwitchValuesEndAtOnceAndTouchNothing) {
  installation.Write(BaseWithGaps());
  std::ofstream(Host("MSGHDR.NEW")) << "a leftover";
  DirSnapshot before = Everything();
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--purge-days=0"}, "--purge-days=0: the number of days must be 1 to 3650"},
      {{"-b", "--purge-days=abc"}, "--purge-days=abc: the number of days must be 1 to 3650"},
      {{"--purge-days=4000", "-f"}, "--purge-days=4000: the number of days must be 1 to 3650"},
      {{"--purge-days"}, "--purge-days needs the number of days: --purge-days=N, N from 1 to 3650"},
      {{"-b", "--pakc"}, "unknown switch --pakc"},
  };
  for (const auto& [args, error] : cases) {
    RunOutcome outcome = Run(args);
    EXPECT_EQ(outcome.ExitCode, 1) << error;
    EXPECT_EQ(outcome.Errors, std::string("zelvora: ") + error + "\nzelvora --help lists the switches.\n");
    EXPECT_EQ(Everything(), before) << error;
  }
}

// A full copy of the base needs more than the base's size in free space.
TEST_F(NightlyTest, PackingWithoutRoomForACopyEndsBeforeAnythingIsTouched) {
  installation.Write(BaseWithGaps());
  DirSnapshot before = Everything();
  int64_t baseSize = 0;
  for (const auto& [name, bytes] : TakeSnapshot(installation.BaseDir))
    if (name.rfind("MSG", 0) == 0) baseSize += static_cast<int64_t>(bytes.size());

  for (const char* pack : {"--pack", "--purge-days=365"}) {
    RunOutcome refused = RunInChild([baseSize, pack] {
      SetDiskFreeForTest(baseSize);
      RunWholeRun({"-b", pack});
    });
    EXPECT_EQ(refused.ExitCode, 1) << pack;
    EXPECT_EQ(refused.Errors,
              "zelvora: " + std::to_string(baseSize / 1024 + 1) + " kb free disk space required for packing; drive C: (" +
                  installation.Sandbox.DriveC + ") has " + std::to_string(baseSize / 1024) + " kb free\n")
        << pack;
    EXPECT_EQ(Everything(), before) << pack;
  }
  RunOutcome room = RunInChild([baseSize] {
    SetDiskFreeForTest(baseSize + 1);
    RunWholeRun({"--pack"});
  });
  EXPECT_EQ(room.ExitCode, 0) << room.Errors;
  EXPECT_TRUE(CheckBase(installation.BaseDir).Packed);
}

// ---- Every user's last-read pointers ----

// Three boards out of order, a deleted and an undated message that the sort drops, and unread
// mail to the sysop in board 2. Old numbers 1..10 in this order.
FixtureBase ReadersBase() {
  FixtureBase base;
  base.Messages = {
      DatedMessage(2, "01-04-90", "10:00", "B2 d", "t"), DatedMessage(1, "01-05-90", "08:00", "B1 c", "t"),
      DatedMessage(1, "12-30-89", "23:59", "B1 a", "t"), DatedMessage(3, "01-01-90", "00:00", "B3 a", "t"),
      DatedMessage(2, "01-02-90", "07:00", "B2 b", "t"), DatedMessage(1, "01-03-90", "12:00", "B1 deleted", "t"),
      DatedMessage(1, "ab-cd-ef", "12:00", "B1 undated", "t"), DatedMessage(2, "01-01-90", "09:00", "B2 a", "t"),
      DatedMessage(1, "01-01-90", "10:00", "B1 b", "t"), DatedMessage(2, "01-03-90", "10:00", "B2 c", "t"),
  };
  base.Messages[5].Attributes = AttrDeletedBit;
  base.Messages[4].To = "Jan Smit";  // "B2 b": the first unread mail to the sysop in board 2
  return base;
}

// Pointers of every kind for user u: to messages of their own board, to messages of another
// board, to dropped messages, 0, negative, beyond the base; different for every user and board.
// Boards 1 to 3 hold messages (old numbers 3, 9, 2 of board 1, then 8, 5, 10, 1 of board 2 and 4
// of board 3 after the sort; 6 and 7 are dropped).
LastReadTable ReaderTable(int user) {
  static const int16_t Board1[] = {2, 3, 9, 6, 7, 1};
  static const int16_t Board2[] = {1, 5, 8, 10, 2, 0};
  static const int16_t Board3[] = {4, 4, -1, 4, 9, 4};
  static const int16_t Kinds[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, -1, -32768, 11, 999, 32767};
  LastReadTable table;
  for (int board = 4; board <= BoardCount; ++board)
    table.LastRead[board - 1] = Kinds[(user * 7 + board * 3) % 16];
  table.LastRead[0] = Board1[user % 6];
  table.LastRead[1] = Board2[(user / 6) % 6];
  table.LastRead[2] = Board3[user % 6];
  return table;
}

struct ReadersCase {
  const char* Name;
  int Users;
  std::vector<std::string> Args;
};

class LastReadUsersTest : public NightlyTest, public ::testing::WithParamInterface<ReadersCase> {};

TEST_P(LastReadUsersTest, EveryUsersPointersStayOnTheirMessages) {
  const ReadersCase& c = GetParam();
  FixtureBase base = ReadersBase();
  std::vector<LastReadTable> users;
  for (int user = 0; user < c.Users; ++user) users.push_back(ReaderTable(user));
  base.LastReadUsers = users;
  installation.Write(base);
  const std::string partial = "a partial record\x01\x02";
  std::ofstream(Host("LASTREAD.BBS"), std::ios::binary | std::ios::app) << partial;

  RunOutcome outcome = Run(c.Args);
  ASSERT_EQ(outcome.ExitCode, 0) << outcome.Errors;

  // Old number -> (board, subject) of the written messages; subject -> new number.
  std::map<int16_t, std::pair<int, std::string>> written;
  for (size_t i = 0; i < base.Messages.size(); ++i) {
    const FixtureMessage& m = base.Messages[i];
    if (m.Attributes != AttrDeletedBit && m.Date != "ab-cd-ef")
      written[static_cast<int16_t>(i + 1)] = {m.Board, m.Subject};
  }
  BaseContents after = ReadBase(installation.BaseDir);
  std::map<std::string, int16_t> newNumber;
  for (const MsgHdrRecord& header : after.Headers) newNumber[header.Subject.Str()] = header.Number;
  ASSERT_EQ(newNumber.size(), written.size());

  std::string bytes = TakeSnapshot(installation.BaseDir).at("LASTREAD.BBS");
  ASSERT_EQ(bytes.size(), static_cast<size_t>(c.Users) * LastReadTableSize + partial.size());
  EXPECT_EQ(bytes.substr(bytes.size() - partial.size()), partial) << "the partial record is copied as it stands";
  int moved = 0;
  for (int user = 0; user < c.Users; ++user) {
    LastReadTable now;
    DecodeLastRead(reinterpret_cast<const uint8_t*>(bytes.data()) + user * LastReadTableSize, now);
    for (int board = 1; board <= BoardCount; ++board) {
      int16_t was = users[user].LastRead[board - 1];
      // A pointer follows the message it named, or, when that one was not written in its board,
      // the written message of the board with the highest old number below it (0 without one).
      int16_t expected = was;
      if (was > 0) {
        expected = 0;
        for (const auto& [oldNumber, message] : written)
          if (oldNumber <= was && message.first == board) expected = newNumber.at(message.second);
        if (expected != was) ++moved;
      }
      // The new-mail scan moves only the first user's pointer of board 2, back to just before
      // the sysop's new mail.
      if (user == 0 && board == 2) expected = std::min<int16_t>(expected, newNumber.at("B2 b") - 1);
      ASSERT_EQ(now.LastRead[board - 1], expected) << "user " << user + 1 << ", board " << board << ", was " << was;
    }
  }
  EXPECT_GE(moved, c.Users) << "the case moves pointers of every user";
}

INSTANTIATE_TEST_SUITE_P(Cases, LastReadUsersTest,
                         ::testing::Values(ReadersCase{"FiveUsersVerbose", 5, {"-b"}},
                                           // More users than one read of the copy holds.
                                           ReadersCase{"ManyUsersBrief", 150, {"-f"}}),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- The reader lock ----

const char InUseMessage[] = "The QuickBBS message base is in use by another program";

// Another process that holds an fcntl lock on one byte of a file until Release.
struct LockHolder {
  pid_t Pid = -1;
  int ReleaseFd = -1;
  bool Holding = false;

  LockHolder(const std::string& hostPath, short type, off_t offset) {
    int ready[2];
    int release[2];
    if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(release, O_CLOEXEC) != 0) return;
    Pid = fork();
    if (Pid == 0) {
      close(ready[0]);
      close(release[1]);
      int fd = open(hostPath.c_str(), type == F_WRLCK ? O_RDWR : O_RDONLY);
      struct flock range {};
      range.l_type = type;
      range.l_whence = SEEK_SET;
      range.l_start = offset;
      range.l_len = 1;
      char taken = fd >= 0 && fcntl(fd, F_SETLK, &range) == 0 ? 'y' : 'n';
      if (write(ready[1], &taken, 1) != 1) _exit(1);
      char none;
      while (read(release[0], &none, 1) > 0) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    ReleaseFd = release[1];
    char taken = 'n';
    Holding = read(ready[0], &taken, 1) == 1 && taken == 'y';
    close(ready[0]);
  }
  void Release() {
    if (ReleaseFd >= 0) close(ReleaseFd);
    ReleaseFd = -1;
    if (Pid > 0) waitpid(Pid, nullptr, 0);
    Pid = -1;
  }
  ~LockHolder() { Release(); }
};

// Whether another process could take a write lock on byte 407 of the file now.
bool OtherProcessCanLock(const std::string& hostPath) {
  LockHolder probe(hostPath, F_WRLCK, 407);
  return probe.Holding;
}

TEST_F(NightlyTest, ABaseLockedByAReaderIsNotTouched) {
  installation.Write(BaseWithGaps());
  std::ofstream(Host("MSGHDR.NEW")) << "perhaps the other program's";
  DirSnapshot before = Everything();
  for (short type : {F_WRLCK, F_RDLCK}) {
    LockHolder reader(Host("MSGINFO.BBS"), type, 407);
    ASSERT_TRUE(reader.Holding);
    RunOutcome refused = Run({"-b", "--pack"});
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_EQ(refused.Errors, std::string("zelvora: ") + InUseMessage + "\n");
    EXPECT_EQ(Everything(), before) << "not even the .NEW file goes";
  }
  // A lock on another byte is no reader's mark, but the file its holder keeps open is.
  LockHolder other(Host("MSGINFO.BBS"), F_WRLCK, 0);
  ASSERT_TRUE(other.Holding);
  RunOutcome held = Run({"-b"});
  EXPECT_EQ(held.ExitCode, 1);
  EXPECT_EQ(held.Errors.rfind(std::string("zelvora: ") + InUseMessage + ": ", 0), 0u) << held.Errors;
  EXPECT_NE(held.Errors.find(" (pid " + std::to_string(other.Pid) + ") has C:\\Msgbase\\Msginfo.Bbs open\n"),
            std::string::npos)
      << held.Errors;
  EXPECT_EQ(Everything(), before);
}

// A program that holds a file of the base open without any lock, as a reader does while it shows
// a board: sleep(1), started with the file open, until Stop.
struct OpenFileReader {
  pid_t Pid = -1;

  explicit OpenFileReader(const std::string& hostPath) {
    // The write end closes when sleep has started, with the file open.
    int started[2];
    if (pipe2(started, O_CLOEXEC) != 0) return;
    Pid = fork();
    if (Pid == 0) {
      close(started[0]);
      if (open(hostPath.c_str(), O_RDWR) < 0) _exit(1);  // kept across exec
      execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
      _exit(1);
    }
    close(started[1]);
    char none;
    while (read(started[0], &none, 1) > 0) {
    }
    close(started[0]);
  }
  void Stop() {
    if (Pid <= 0) return;
    kill(Pid, SIGKILL);
    waitpid(Pid, nullptr, 0);
    Pid = -1;
  }
  ~OpenFileReader() { Stop(); }
};

struct OpenFileCase {
  const char* Name;
  FixtureNameCase NameCase;
  const char* File;   // held open
  const char* Shown;  // as the message names it
};

class OpenFileTest : public NightlyTest, public ::testing::WithParamInterface<OpenFileCase> {};

TEST_P(OpenFileTest, AFileHeldOpenByAnotherProgramStopsTheRunUntilItIsClosed) {
  const OpenFileCase& c = GetParam();
  FixtureBase base = BaseWithGaps();
  base.NameCase = c.NameCase;
  base.LastReadUsers = std::vector<LastReadTable>{LastReadTable{}};
  installation.Write(base);
  DirSnapshot before = Everything();
  OpenFileReader reader(Host(c.File));
  ASSERT_GT(reader.Pid, 0);

  RunOutcome refused = Run({"-b"});
  EXPECT_EQ(refused.ExitCode, 1);
  EXPECT_EQ(refused.Errors, std::string("zelvora: ") + InUseMessage + ": sleep (pid " + std::to_string(reader.Pid) +
                                ") has C:\\Msgbase\\" + c.Shown + " open\n");
  EXPECT_EQ(Everything(), before);

  reader.Stop();
  RunOutcome done = Run({"-b"});
  EXPECT_EQ(done.ExitCode, 0) << done.Errors;
  EXPECT_TRUE(CheckBase(installation.BaseDir).Sorted);
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenFileTest,
                         ::testing::Values(OpenFileCase{"HeaderFile", FixtureNameCase::Upper, "MSGHDR.BBS", "Msghdr.Bbs"},
                                           OpenFileCase{"LowerCaseLastRead", FixtureNameCase::Lower, "lastread.bbs",
                                                        "Lastread.Bbs"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(NightlyTest, AReleasedLockLetsTheRunGoThrough) {
  installation.Write(BaseWithGaps());
  LockHolder reader(Host("MSGINFO.BBS"), F_WRLCK, 407);
  ASSERT_TRUE(reader.Holding);
  EXPECT_EQ(Run({"-f"}).ExitCode, 1);
  reader.Release();
  RunOutcome done = Run({"-f"});
  EXPECT_EQ(done.ExitCode, 0) << done.Errors;
  EXPECT_TRUE(CheckBase(installation.BaseDir).Sorted);
}

// From the sort phase to the end of the rotation the base is marked in use, so a reader that
// starts meanwhile finds it so; afterwards the new base is free.
TEST_F(NightlyTest, TheRunHoldsTheLockUntilTheRotationIsOver) {
  installation.Write(BaseWithGaps());
  RunOptionsRecord options;
  options.BriefDisplay = true;
  bool lockedBetween = false;
  std::string info = Host("MSGINFO.BBS");
  ASSERT_TRUE(OtherProcessCanLock(info));
  SortAndRotate(options, [&] { lockedBetween = !OtherProcessCanLock(info); });
  EXPECT_TRUE(lockedBetween);
  EXPECT_TRUE(OtherProcessCanLock(info));
  EXPECT_EQ(CheckBase(installation.BaseDir).ExitCode, 0);
}

}  // namespace
