// What a failed or killed run leaves for the next one: a disk that fills up at every stage that
// writes (the injected full disk, and a small tmpfs where the test may mount one), the leftovers
// of a killed run that the next start deletes, and backups that, put back, are the old base.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "check/base_check.h"
#include "fixtures/dir_snapshot.h"
#include "fixtures/installation_fixture.h"
#include "fixtures/msgbase_fixture.h"
#include "fixtures/temp_dir.h"
#include "msgbase/records.h"
#include "netmail/netmail_records.h"
#include "faultfs/fault_fs.h"
#include "sort/sort_engine.h"
#include "sort/sort_engine_test_hooks.h"
#include "sortphase/sort_item.h"

namespace fs = std::filesystem;

namespace {

const char ReclaimedNote[] = "zelvora: Deleted what an earlier run left behind: ";
const char DiskFull[] = ": the disk is full\n";

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

LastReadTable AllPointers(int16_t pointer) {
  LastReadTable table;
  for (int16_t& entry : table.LastRead) entry = pointer;
  return table;
}

// Every file a run writes: new message files, LASTREAD.NEW, both export lists, and with -n three
// warnings (netmail and offender records). Old numbers in this order.
FixtureBase WarnedBase() {
  FixtureBase base;
  base.Messages = {
      DatedMessage(2, "01-03-90", "10:00", "Late", std::string(700, 'l')),
      BadlyDatedMessage(1, "piet jansen", "2:2401/17"),
      DatedMessage(1, "01-01-90", "09:00", "Early", "early"),
      BadlyDatedMessage(2, "klaas de vries", "2:2401/18"),
      DatedMessage(1, "01-02-90", "09:00", "Middle", std::string(300, 'm')),
      BadlyDatedMessage(1, "jan de boer", "2:2401/19"),
  };
  base.LastReadUsers = std::vector<LastReadTable>{AllPointers(3), AllPointers(5)};
  base.EchoMailList = std::vector<uint16_t>{0, 2, 4};
  base.NetMailList = std::vector<uint16_t>{1};
  return base;
}

// More messages than the paged sort keeps in its page slots with SpillMemory; texts in no order,
// for packing. Two of them are alike in board, date, time and subject: they keep the order of
// the old index, and the sort moves no page through its work file for them.
FixtureBase SpillingBase() {
  FixtureBase base;
  for (int i = 0; i < 41; ++i) {
    const int like = i == 40 ? 0 : i;
    std::string date = "01-" + std::to_string(10 + (like * 7) % 19) + "-90";
    std::string time = std::to_string(10 + like % 13) + ":" + std::to_string(10 + (like * 11) % 50);
    base.Messages.push_back(DatedMessage(1 + like % 2, date, time, "Message " + std::to_string(like),
                                         std::string(100 + (i * 97) % 600, static_cast<char>('a' + i % 26))));
  }
  base.LastReadUsers = std::vector<LastReadTable>{AllPointers(7)};
  base.EchoMailList = std::vector<uint16_t>{3, 9, 30};
  return base;
}

// Three page slots of one 128-byte record: 15 items stay in memory.
constexpr int32_t SpillMemory = 2 * SortItemSize + 2000 + 3 * SortRecordBytes;

class FailedRunTest : public ::testing::Test {
 protected:
  void SetUp() override { netmail = installation.Sandbox.MakeDirectory(installation.Sandbox.DriveC, "FD/NETMAIL"); }

  // Every file of the installation, by "FD/", "NETMAIL/" and "MSGBASE/" + its name.
  DirSnapshot Everything() const {
    DirSnapshot all;
    for (const auto& [name, bytes] : TakeSnapshot(installation.FdDir)) all["FD/" + name] = bytes;
    for (const auto& [name, bytes] : TakeSnapshot(netmail)) all["NETMAIL/" + name] = bytes;
    for (const auto& [name, bytes] : TakeSnapshot(installation.BaseDir)) all["MSGBASE/" + name] = bytes;
    return all;
  }
  // The files of Everything as they were, in directories that stay (NETMAIL lies inside FD).
  void PutBack(const DirSnapshot& all) const {
    for (const std::string& dir : {installation.FdDir, netmail, installation.BaseDir})
      for (const fs::directory_entry& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file()) fs::remove(entry.path());
    for (const auto& [key, bytes] : all) {
      size_t slash = key.find('/');
      std::string prefix = key.substr(0, slash);
      const std::string& dir = prefix == "FD" ? installation.FdDir : prefix == "NETMAIL" ? netmail : installation.BaseDir;
      std::ofstream(dir + "/" + key.substr(slash + 1), std::ios::binary) << bytes;
    }
  }
  // The files a failed run deliberately keeps: the warnings it sent (complete .MSG files) and the
  // offences it recorded (whole records after the old ones). Everything else is as it was.
  void ExpectOnlyWhatIsKept(const DirSnapshot& before, const DirSnapshot& after) const {
    for (const auto& [key, bytes] : after) {
      auto old = before.find(key);
      if (old != before.end() && old->second == bytes) continue;
      if (key == "MSGBASE/ZELVORA.DAT") {
        std::string prefix = old == before.end() ? "" : old->second;
        EXPECT_EQ(bytes.compare(0, prefix.size(), prefix), 0) << "old offences stay";
        EXPECT_EQ(bytes.size() % OffenderRecordSize, 0u) << "whole records only";
      } else if (old == before.end() && key.rfind("NETMAIL/", 0) == 0 && key.size() > 12 &&
                 key.compare(key.size() - 4, 4, ".MSG") == 0) {
        EXPECT_GT(bytes.size(), 190u) << key;
        EXPECT_EQ(bytes.back(), '\0') << key << " is complete";
      } else {
        ADD_FAILURE() << key << " was left or changed";
      }
    }
    for (const auto& [key, bytes] : before) EXPECT_TRUE(after.count(key)) << key << " is gone";
  }

  std::string Host(const std::string& name) const { return (fs::path(installation.BaseDir) / name).string(); }

  Installation installation;
  std::string netmail;
};

// ---- The injected full disk, at every write of the run ----

struct FullDiskCase {
  const char* Name;
  FixtureBase (*Base)();
  std::vector<std::string> Args;
  int32_t SortMemory;               // 0: the arena's
  std::vector<std::string> Stages;  // each is named by the message of some failing budget
};

// For the trace of the child's writes, written out when the child's run ends the process.
std::vector<int64_t> TracedStarts;
std::string TraceFile;

void WriteTraceFile() {
  std::ofstream out(TraceFile);
  for (int64_t start : TracedStarts) out << start << "\n";
}

class FullDiskTest : public FailedRunTest, public ::testing::WithParamInterface<FullDiskCase> {
 protected:
  RunOutcome RunWith(int64_t budget) const {
    const FullDiskCase& c = GetParam();
    return RunInChild([&c, budget] {
      SetSortMemoryForTest(c.SortMemory);
      SetWriteFaultAfterBytes(budget);
      RunWholeRun(c.Args);
    });
  }
  // The budgets at which a good run's writes begin, and one byte into each: a disk that fills up
  // there makes that write take nothing, or tears it.
  std::vector<int64_t> EveryWriteOfAGoodRun() const {
    const FullDiskCase& c = GetParam();
    TempDir scratch;
    TraceFile = scratch.File("starts");
    RunOutcome good = RunInChild([&c] {
      TraceWritesForTest(&TracedStarts);
      std::atexit(WriteTraceFile);
      SetSortMemoryForTest(c.SortMemory);
      RunWholeRun(c.Args);
    });
    EXPECT_EQ(good.ExitCode, 0) << good.Errors;
    std::set<int64_t> budgets;
    std::ifstream in(TraceFile);
    for (int64_t start; in >> start;) budgets.insert({start, start + 1});
    return std::vector<int64_t>(budgets.begin(), budgets.end());
  }
};

// The disk fills up at every write of the run in turn: each run that fails ends with one line and
// leaves every file as it was but the warnings it sent and the offences it recorded; the next
// run, with room, does the whole job. Once the base is in place a full disk costs only the report
// in FrontDoor's log.
TEST_P(FullDiskTest, EveryFailureLeavesOnlyWhatItKeepsAndTheNextRunGoesThrough) {
  const FullDiskCase& c = GetParam();
  installation.Write(c.Base());
  DirSnapshot original = Everything();
  std::vector<int64_t> budgets = EveryWriteOfAGoodRun();
  DirSnapshot expected = FilesWithExtension(TakeSnapshot(installation.BaseDir), ".BBS");
  std::set<std::string> messages;
  std::set<size_t> warningsKept;
  std::string lastMessage;
  int failures = 0;
  for (int64_t budget : budgets) {
    SCOPED_TRACE("disk full after " + std::to_string(budget) + " bytes");
    PutBack(original);
    RunOutcome outcome = RunWith(budget);
    if (outcome.ExitCode == 0) {
      EXPECT_EQ(FilesWithExtension(TakeSnapshot(installation.BaseDir), ".BBS"), expected);
      continue;
    }
    ++failures;
    EXPECT_EQ(outcome.ExitCode, 1);
    EXPECT_EQ(outcome.Errors.rfind("zelvora: ", 0), 0u) << outcome.Errors;
    EXPECT_EQ(outcome.Errors.find('\n'), outcome.Errors.size() - 1) << "one line: " << outcome.Errors;
    EXPECT_TRUE(EndsWith(outcome.Errors, DiskFull)) << outcome.Errors;
    messages.insert(outcome.Errors);
    ExpectOnlyWhatIsKept(original, Everything());
    warningsKept.insert(TakeSnapshot(netmail).size());
    if (outcome.Errors == lastMessage) continue;
    // Once per stage: the run after it, with room.
    lastMessage = outcome.Errors;
    RunOutcome next = RunWith(-1);
    EXPECT_EQ(next.ExitCode, 0) << next.Errors;
    EXPECT_EQ(next.Errors, "");
    EXPECT_EQ(FilesWithExtension(TakeSnapshot(installation.BaseDir), ".BBS"), expected);
    EXPECT_TRUE(FilesWithExtension(TakeSnapshot(installation.BaseDir), ".NEW").empty());
    if (HasFailure()) break;
  }
  // The writes of the files alone (the sort writes nothing) give more than a dozen stages.
  EXPECT_GT(failures, 12);
  for (const std::string& stage : c.Stages) {
    bool named = false;
    for (const std::string& message : messages) named = named || message.find(stage) != std::string::npos;
    EXPECT_TRUE(named) << "no budget ran out at " << stage;
  }
  if (std::find(c.Args.begin(), c.Args.end(), "-n") != c.Args.end()) {
    EXPECT_GE(warningsKept.size(), 4u) << "the disk filled up before, between and after the warnings";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FullDiskTest,
    ::testing::Values(
        FullDiskCase{"WarningsWithBackups", WarnedBase, {"-b", "-n"}, 0,
                     {"Msginfo.New", "Msgidx.New", "Msgtoidx.New", "Msghdr.New", "Lastread.New", "Echomail.New",
                      "Netmail.New", "Zelvora.Dat"}},
        FullDiskCase{"PagedSortPacked", SpillingBase, {"-f", "--pack"}, SpillMemory,
                     {"Msgtxt.New", "Msghdr.New", "Lastread.New", "Echomail.New"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---- Backups ----

// With -b, putting every .BAK file back as .BBS gives the old base byte for byte, the users'
// last-read pointers and the export lists included (the text file stays where it is unpacked).
TEST_F(FailedRunTest, PuttingTheBackupsBackGivesTheOldBase) {
  for (std::vector<std::string> args : {std::vector<std::string>{"-b"}, std::vector<std::string>{"-b", "--pack"},
                                        std::vector<std::string>{"-b", "-f"}}) {
    SCOPED_TRACE(args.back());
    for (const fs::directory_entry& entry : fs::directory_iterator(installation.BaseDir)) fs::remove(entry.path());
    installation.Write(WarnedBase());
    DirSnapshot old = FilesWithExtension(TakeSnapshot(installation.BaseDir), ".BBS");
    RunOutcome outcome = RunProgram(ZELVORA_BINARY, args);
    ASSERT_EQ(outcome.ExitCode, 0) << outcome.Errors;
    DirSnapshot backups = FilesWithExtension(TakeSnapshot(installation.BaseDir), ".BAK");
    EXPECT_TRUE(backups.count("LASTREAD"));
    for (const auto& [stem, bytes] : backups) fs::rename(Host(stem + ".BAK"), Host(stem + ".BBS"));
    EXPECT_EQ(FilesWithExtension(TakeSnapshot(installation.BaseDir), ".BBS"), old);
  }
}

// ---- A killed run's leftovers ----

// The run killed at its last step before the rotation: its .NEW files are complete and the old
// base is whole. Returns false when no such step was found.
bool KillJustBeforeTheRotation(const Installation& installation, const std::vector<std::string>& args) {
  DirSnapshot original = TakeSnapshot(installation.BaseDir);
  int lastBefore = 0;
  for (int stop = 1; stop < 2000; ++stop) {
    RestoreSnapshot(original, installation.BaseDir);
    RunOutcome killed = RunInChild([stop, &args] {
      SetCrashAfterOperations(stop);
      RunWholeRun(args);
    });
    if (!killed.Crashed) break;
    if (FilesWithExtension(TakeSnapshot(installation.BaseDir), ".BBS") != FilesWithExtension(original, ".BBS")) break;
    lastBefore = stop;
  }
  RestoreSnapshot(original, installation.BaseDir);
  if (lastBefore == 0) return false;
  RunOutcome killed = RunInChild([lastBefore, &args] {
    SetCrashAfterOperations(lastBefore);
    RunWholeRun(args);
  });
  return killed.Crashed;
}

// What the killed run left goes, named in one line, before anything else; a base held by
// another program keeps it (it may be that program's work).
TEST_F(FailedRunTest, TheNextStartDeletesAKilledRunsLeftovers) {
  installation.Write(WarnedBase());
  DirSnapshot expected;
  {
    DirSnapshot original = Everything();
    ASSERT_EQ(RunProgram(ZELVORA_BINARY, {"-b"}).ExitCode, 0);
    expected = TakeSnapshot(installation.BaseDir);
    PutBack(original);
  }
  ASSERT_TRUE(KillJustBeforeTheRotation(installation, {"-b"}));
  std::ofstream(Host("SOWRK.$$$")) << std::string(5000, 'w');
  std::ofstream(netmail + "/ZELVORA.TMP") << "a netmail half written";
  EXPECT_EQ(FilesWithExtension(TakeSnapshot(installation.BaseDir), ".NEW").size(), 7u);

  RunOutcome next = RunProgram(ZELVORA_BINARY, {"-b"});
  EXPECT_EQ(next.ExitCode, 0);
  EXPECT_EQ(next.Errors, std::string(ReclaimedNote) +
                             "MSGHDR.NEW, MSGIDX.NEW, MSGINFO.NEW, MSGTOIDX.NEW, LASTREAD.NEW, ECHOMAIL.NEW, "
                             "NETMAIL.NEW, SOWRK.$$$, ZELVORA.TMP\n");
  EXPECT_EQ(TakeSnapshot(installation.BaseDir), expected);
  EXPECT_TRUE(TakeSnapshot(netmail).empty());
}

// Any one leftover alone is found too, in whatever spelling, and only the run that finds one
// looks for other holders of the base before deleting it.
TEST_F(FailedRunTest, EachLeftoverAloneIsDeletedAtTheNextStart) {
  installation.Write(WarnedBase());
  const DirSnapshot original = Everything();
  struct Leftover {
    bool InNetmail;
    const char* Name;
  };
  for (const Leftover& leftover : {Leftover{false, "msgtoidx.new"}, Leftover{false, "SOWRK.$$$"},
                                   Leftover{true, "zelvora.tmp"}}) {
    PutBack(original);
    const std::string path = (leftover.InNetmail ? netmail : installation.BaseDir) + "/" + leftover.Name;
    std::ofstream(path) << "left by a killed run";
    RunOutcome next = RunProgram(ZELVORA_BINARY, {"-b"});
    EXPECT_EQ(next.ExitCode, 0) << leftover.Name;
    EXPECT_EQ(next.Errors, std::string(ReclaimedNote) + leftover.Name + "\n");
    EXPECT_FALSE(fs::exists(path)) << leftover.Name;
  }
  PutBack(original);
  EXPECT_TRUE(RunProgram(ZELVORA_BINARY, {"-b"}).Errors.empty()) << "nothing left, nothing said";
}

// ---- A small disk ----

// A tmpfs mounted over a directory in a mount namespace of this test's process alone (each test
// runs in its own process). Mounted is false, with the reason, where the test may not mount one.
struct SmallDisk {
  std::string Dir;
  bool Mounted = false;
  std::string Reason;

  explicit SmallDisk(const std::string& dir) : Dir(dir) {
    if (unshare(CLONE_NEWNS) != 0) {
      Reason = std::string("unshare: ") + std::strerror(errno);
      return;
    }
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=4m") != 0) {
      Reason = std::string("mount: ") + std::strerror(errno);
      return;
    }
    Mounted = true;
  }
  ~SmallDisk() {
    if (Mounted) umount2(Dir.c_str(), MNT_DETACH);
  }
  // The size in bytes (rounded up to whole pages by the file system); it must hold what is there.
  bool Resize(int64_t bytes) const {
    std::string options = "size=" + std::to_string(bytes);
    return mount("tmpfs", Dir.c_str(), "tmpfs", MS_REMOUNT, options.c_str()) == 0;
  }
  int64_t Free() const {
    struct statvfs fs {};
    if (statvfs(Dir.c_str(), &fs) != 0) return -1;
    return static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
  }
  int64_t Used() const {
    struct statvfs fs {};
    if (statvfs(Dir.c_str(), &fs) != 0) return -1;
    return static_cast<int64_t>(fs.f_blocks - fs.f_bfree) * static_cast<int64_t>(fs.f_frsize);
  }
};

int64_t PageUp(int64_t bytes) { return (bytes + 4095) / 4096 * 4096; }

// Bytes the disk gives the files of the snapshot's keys (under root), as the file system counts.
int64_t SpaceOf(const std::string& root, const std::vector<std::string>& keys) {
  int64_t total = 0;
  for (const std::string& key : keys) {
    struct stat st {};
    if (stat((root + "/" + key).c_str(), &st) == 0) total += static_cast<int64_t>(st.st_blocks) * 512;
  }
  return total;
}

// The built program on a disk barely larger than the disk rule asks: the run that fails for lack
// of space leaves the installation as it was plus the warnings and offences it kept, gives the
// space back and says so in one line; with room the next run goes through; and the leftovers of a
// killed run that fill the disk are deleted before the disk rule counts.
TEST_F(FailedRunTest, OnASmallDiskAFailedRunGivesTheSpaceBack) {
  SmallDisk disk(installation.Sandbox.DriveC);
  if (!disk.Mounted) GTEST_SKIP() << "no tmpfs can be mounted here (" << disk.Reason << ")";
  ASSERT_EQ(chdir(installation.Sandbox.DriveC.c_str()), 0);
  for (const std::string& dir : {installation.FdDir, installation.BaseDir, netmail}) fs::create_directories(dir);
  installation.Write(WarnedBase());
  int64_t needed = 0;  // the disk rule: every MSG*.BBS file but the text file
  for (const auto& [stem, bytes] : FilesWithExtension(TakeSnapshot(installation.BaseDir), ".BBS"))
    if (stem.rfind("MSG", 0) == 0 && stem != "MSGTXT") needed += static_cast<int64_t>(bytes.size());
  ASSERT_TRUE(disk.Resize(disk.Used() + PageUp(needed)));
  ASSERT_GE(disk.Free(), needed);

  DirSnapshot before = Everything();
  int64_t freeBefore = disk.Free();
  RunOutcome failed = RunProgram(ZELVORA_BINARY, {"-b", "-n"});
  EXPECT_EQ(failed.ExitCode, 1);
  EXPECT_EQ(failed.Errors.rfind("zelvora: Unable to write to C:\\Msgbase\\", 0), 0u) << failed.Errors;
  EXPECT_EQ(failed.Errors.find('\n'), failed.Errors.size() - 1) << failed.Errors;
  EXPECT_TRUE(EndsWith(failed.Errors, DiskFull)) << failed.Errors;
  DirSnapshot after = Everything();
  ExpectOnlyWhatIsKept(before, after);
  std::vector<std::string> kept;  // host paths below drive C: of the files that were not there
  for (const auto& [key, bytes] : after)
    if (!before.count(key)) kept.push_back(key.rfind("NETMAIL/", 0) == 0 ? "FD/" + key : key);
  EXPECT_EQ(disk.Free(), freeBefore - SpaceOf(installation.Sandbox.DriveC, kept))
      << "the space of every file the run did not keep is back";

  ASSERT_TRUE(disk.Resize(disk.Used() + (int64_t{1} << 20)));
  RunOutcome roomy = RunProgram(ZELVORA_BINARY, {"-b", "-n"});
  EXPECT_EQ(roomy.ExitCode, 0) << roomy.Errors;
  EXPECT_TRUE(CheckBase(installation.BaseDir).Sorted);

  // A killed run's complete .NEW files, its work file and a netmail draft, on a disk they fill.
  ASSERT_TRUE(KillJustBeforeTheRotation(installation, {"-b"}));
  std::ofstream(Host("SOWRK.$$$")) << std::string(20000, 'w');
  std::ofstream(netmail + "/ZELVORA.TMP") << "a netmail half written";
  ASSERT_TRUE(disk.Resize(disk.Used()));
  ASSERT_LT(disk.Free(), needed) << "without the reclaim the disk rule would refuse the run";
  RunOutcome reclaimed = RunProgram(ZELVORA_BINARY, {"-b"});
  EXPECT_EQ(reclaimed.ExitCode, 0) << reclaimed.Errors;
  EXPECT_EQ(reclaimed.Errors.rfind(ReclaimedNote, 0), 0u) << reclaimed.Errors;
  EXPECT_TRUE(CheckBase(installation.BaseDir).Sorted);
  EXPECT_TRUE(FilesWithExtension(TakeSnapshot(installation.BaseDir), ".NEW").empty());
  EXPECT_FALSE(fs::exists(Host("SOWRK.$$$")));
  EXPECT_FALSE(fs::exists(netmail + "/ZELVORA.TMP"));
}

}  // namespace
