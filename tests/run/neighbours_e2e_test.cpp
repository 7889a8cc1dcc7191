// A run beside its neighbours: a second run started while the first has files of its own on the
// disk, a tosser that appends without the lock while a run sorts, and a reader that creates an
// empty base file after a killed rotation. Every message survives each of them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "check/base_check.h"
#include "check/base_reader.h"
#include "fixtures/installation_fixture.h"
#include "fixtures/msgbase_fixture.h"
#include "fixtures/temp_dir.h"
#include "msgbase/records.h"
#include "faultfs/fault_fs.h"

namespace fs = std::filesystem;

namespace {

const char InUse[] = "zelvora: The QuickBBS message base is in use by another program";
const char Changed[] =
    "zelvora: The QuickBBS message base was changed by another program during the sort (one that writes without "
    "the lock); nothing was changed, run zelvora again\n";

FixtureBase SixMessages(FixtureNameCase nameCase = FixtureNameCase::Upper) {
  FixtureBase base;
  base.Messages = {
      DatedMessage(2, "01-03-90", "10:00", "Late", std::string(700, 'l')),
      DatedMessage(1, "01-01-90", "09:00", "Early", "early"),
      DatedMessage(2, "01-01-90", "08:00", "Second board", std::string(300, 's')),
      DatedMessage(1, "01-02-90", "09:00", "Middle", std::string(300, 'm')),
      DatedMessage(1, "01-05-90", "09:00", "Newest", "new"),
      DatedMessage(2, "01-02-90", "07:00", "Between", "between"),
  };
  base.Messages[2].UnusedBlocksBefore = 1;  // something for a pack to drop
  base.LastReadUsers = std::vector<LastReadTable>{LastReadTable()};
  base.NameCase = nameCase;
  return base;
}

std::multiset<std::string> Subjects(const BaseContents& base) {
  std::multiset<std::string> subjects;
  for (const MsgHdrRecord& header : base.Headers) subjects.insert(header.Subject.Str());
  return subjects;
}

std::multiset<std::string> Subjects(const FixtureBase& base) {
  std::multiset<std::string> subjects;
  for (const FixtureMessage& message : base.Messages) subjects.insert(message.Subject);
  return subjects;
}

bool AnyNamed(const std::string& dir, const std::string& extension) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    std::transform(name.begin(), name.end(), name.begin(), ::toupper);
    if (name.starts_with("MSG") && name.ends_with(extension)) return true;
  }
  return false;
}

bool AllBaseFiles(const std::string& dir) {
  for (const char* name : {"MSGHDR.BBS", "MSGIDX.BBS", "MSGINFO.BBS", "MSGTOIDX.BBS", "MSGTXT.BBS"})
    if (SpellingsOf(dir, name).empty()) return false;
  return true;
}

// The base whole, with every message of the fixture (and the extra ones named).
void ExpectWholeBase(const std::string& dir, std::multiset<std::string> subjects) {
  BaseCheckReport report = CheckBase(dir);
  EXPECT_EQ(report.ExitCode, 0);
  EXPECT_EQ(Subjects(ReadBase(dir)), subjects);
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void AppendBytes(const std::string& path, const uint8_t* bytes, size_t count) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(count));
}

// A tosser that takes no lock appends one message to board 1 where the files stand, as it finds them.
void TossWithoutLock(const std::string& dir) {
  std::string info = dir + "/" + SpellingsOf(dir, "MSGINFO.BBS").at(0);
  std::string infoBytes = ReadWhole(info);
  ASSERT_EQ(infoBytes.size(), static_cast<size_t>(MsgInfoRecordSize));
  MsgInfoRecord record;
  DecodeMsgInfo(reinterpret_cast<const uint8_t*>(infoBytes.data()), record);
  std::string txt = dir + "/" + SpellingsOf(dir, "MSGTXT.BBS").at(0);
  uint16_t firstBlock = static_cast<uint16_t>(fs::file_size(txt) / MsgTxtBlockSize);
  FixtureMessage message = DatedMessage(1, "01-06-90", "10:00", "Tossed", "tossed while the run sorted");
  int16_t number = static_cast<int16_t>(record.HighestNumber + 1);
  MsgHdrRecord header = FixtureHeader(message, number, firstBlock, 1);
  uint8_t bytes[MsgHdrRecordSize] = {};
  EncodeMsgHdr(header, bytes);
  AppendBytes(dir + "/" + SpellingsOf(dir, "MSGHDR.BBS").at(0), bytes, MsgHdrRecordSize);
  MsgTxtBlock block;
  block.Bytes[0] = static_cast<uint8_t>(message.Text.size());
  std::memcpy(block.Bytes + 1, message.Text.data(), message.Text.size());
  AppendBytes(txt, block.Bytes, MsgTxtBlockSize);
  MsgIdxRecord idx{number, 1};
  EncodeMsgIdx(idx, bytes);
  AppendBytes(dir + "/" + SpellingsOf(dir, "MSGIDX.BBS").at(0), bytes, MsgIdxRecordSize);
  MsgToIdxRecord to;
  to.ToName = header.ToName;
  EncodeMsgToIdx(to, bytes);
  AppendBytes(dir + "/" + SpellingsOf(dir, "MSGTOIDX.BBS").at(0), bytes, MsgToIdxRecordSize);
  record.HighestNumber = number;
  ++record.ActiveCount;
  ++record.BoardCounts[0];
  uint8_t newInfo[MsgInfoRecordSize] = {};
  EncodeMsgInfo(record, newInfo);
  std::ofstream(info, std::ios::binary | std::ios::in | std::ios::out).write(reinterpret_cast<char*>(newInfo), MsgInfoRecordSize);
}

struct HeldRun {
  std::unique_ptr<TempDir> Capture = std::make_unique<TempDir>();
  HeldChild Child;
};

// A whole run that holds before its hold-th change of the disk; false (and outcome filled) when it
// ended before it got there.
bool StartHeld(HeldRun& run, const std::vector<std::string>& args, int64_t hold, RunOutcome& outcome) {
  run.Child = StartInChild(
      [args, hold] {
        SetHoldAtOperation(hold);
        RunWholeRun(args);
      },
      run.Capture->Path);
  return AwaitStopOrEnd(run.Child, outcome);
}

RunOutcome Finish(HeldRun& run) {
  ContinueChild(run.Child);
  RunOutcome outcome;
  EXPECT_FALSE(AwaitStopOrEnd(run.Child, outcome));
  return outcome;
}

const std::vector<std::string> RunA = {"-b", "--pack"};

// Run A held at each step that changes the disk, from its first .NEW file to its report: run B,
// started meanwhile, either fails at once (its disk rule here, as a Ctrl-C in its menu or any other
// error would) or goes as far as it can. B never touches A's files: the base is whole, A finishes,
// and every message is there. (A run B that settled or reclaimed before it held the base would
// delete A's new base on its way out.)
TEST(TwoRunsTest, ASecondRunNeverTouchesTheFirstRunsFiles) {
  for (bool bFails : {true, false}) {
    SCOPED_TRACE(bFails ? "B fails" : "B goes through");
    int held = 0;
    for (int64_t hold = 1;; ++hold) {
      SCOPED_TRACE("A held at change " + std::to_string(hold));
      Installation installation;
      FixtureBase base = SixMessages();
      installation.Write(base);
      HeldRun a;
      RunOutcome aEnd;
      if (!StartHeld(a, RunA, hold, aEnd)) {
        EXPECT_EQ(aEnd.ExitCode, 0) << aEnd.Errors;
        break;
      }
      ++held;
      RunOutcome b = RunInChild([bFails] {
        if (bFails) SetDiskFreeForTest(0);
        RunWholeRun({"-b"});
      });
      EXPECT_FALSE(b.Crashed);
      if (b.ExitCode != 0) {
        EXPECT_EQ(b.ExitCode, 1) << b.Errors;
        // While A holds the base, B is told who has it.
        if (b.Errors.starts_with(InUse)) {
          EXPECT_NE(b.Errors.find("(pid " + std::to_string(a.Child.Pid) + ") is working on it"), std::string::npos)
              << b.Errors;
        }
      }
      aEnd = Finish(a);
      EXPECT_EQ(aEnd.ExitCode, 0) << aEnd.Errors;
      ExpectWholeBase(installation.BaseDir, Subjects(base));
      EXPECT_FALSE(AnyNamed(installation.BaseDir, ".NEW"));
      if (HasFailure()) return;
    }
    EXPECT_GT(held, 10) << "A was held at too few steps to tell";
  }
}

// Where run A first touches an old base file: the first change that a crash point there keeps
// from happening leaves MSGHDR.BBS in place, the next one does not.
int64_t FirstRotationChange(const std::vector<std::string>& args) {
  for (int64_t crash = 1;; ++crash) {
    Installation installation;
    installation.Write(SixMessages());
    RunOutcome outcome = RunInChild([args, crash] {
      SetCrashAfterOperations(crash);
      RunWholeRun(args);
    });
    if (!outcome.Crashed) return 0;
    if (SpellingsOf(installation.BaseDir, "MSGHDR.BBS").empty()) return crash - 1;
  }
}

// A tosser appends a message without the lock while run A has the base: before the sort (A holds
// at its first change), at every step of the sort up to the rotation, and after the run. The
// message is never lost: A refuses and it is in the old base, or A had finished and it is in the
// new one. (Between A's last look at the base and its first rename no moment is held: there a
// tosser that ignores the lock can still lose a message, the one window the lock alone closes.)
TEST(TosserTest, AMessageAppendedWithoutTheLockIsNeverLost) {
  int64_t rotation = FirstRotationChange(RunA);
  ASSERT_GT(rotation, 2);
  for (int64_t hold = 1;; ++hold) {
    if (hold == rotation) continue;  // the window named above
    SCOPED_TRACE("A held at change " + std::to_string(hold));
    Installation installation;
    FixtureBase base = SixMessages();
    installation.Write(base);
    HeldRun a;
    RunOutcome aEnd;
    bool wasHeld = StartHeld(a, RunA, hold, aEnd);
    bool rotating = wasHeld && (!AllBaseFiles(installation.BaseDir));
    bool tossed = wasHeld && !rotating && (hold < rotation || !AnyNamed(installation.BaseDir, ".NEW"));
    if (tossed) TossWithoutLock(installation.BaseDir);
    if (wasHeld) aEnd = Finish(a);
    std::multiset<std::string> expected = Subjects(base);
    if (!wasHeld) TossWithoutLock(installation.BaseDir), tossed = true;  // after the run
    if (tossed) expected.insert("Tossed");
    if (hold < rotation) {
      EXPECT_EQ(aEnd.ExitCode, 1);
      EXPECT_EQ(aEnd.Errors, Changed);
      EXPECT_FALSE(AnyNamed(installation.BaseDir, ".NEW")) << "the run's own files are gone";
    } else {
      EXPECT_EQ(aEnd.ExitCode, 0) << aEnd.Errors;
    }
    ExpectWholeBase(installation.BaseDir, expected);
    if (HasFailure() || !wasHeld) return;
  }
}

// A run killed right after it moved (or deleted) MSGHDR.BBS; a reader started next creates an
// empty msghdr.bbs, as readers on Linux do. The next run finishes the rotation with the new base
// in MSGHDR.NEW, keeps every message, and never makes the empty file a backup.
TEST(KilledRotationTest, AnEmptyHeaderFileMadeByAReaderIsNoBase) {
  for (FixtureNameCase nameCase : {FixtureNameCase::Lower, FixtureNameCase::Upper}) {
    for (bool backups : {true, false}) {
      SCOPED_TRACE(std::string(nameCase == FixtureNameCase::Lower ? "lower" : "upper") + (backups ? " -b" : ""));
      std::vector<std::string> args = backups ? std::vector<std::string>{"-b"} : std::vector<std::string>{"--pack"};
      Installation installation;
      FixtureBase base = SixMessages(nameCase);
      installation.Write(base);
      int64_t rotation = 0;
      for (int64_t crash = 1; rotation == 0; ++crash) {
        installation.Write(base);
        for (const auto& entry : fs::directory_iterator(installation.BaseDir)) {
          std::string name = entry.path().extension().string();
          if (name == ".NEW" || name == ".new" || name == ".BAK" || name == ".bak") fs::remove(entry.path());
        }
        RunOutcome killed = RunInChild([args, crash] {
          SetCrashAfterOperations(crash);
          RunWholeRun(args);
        });
        ASSERT_TRUE(killed.Crashed) << "the run ended before its rotation: " << killed.Errors;
        if (SpellingsOf(installation.BaseDir, "MSGHDR.BBS").empty()) rotation = crash;
      }
      ASSERT_EQ(SpellingsOf(installation.BaseDir, "MSGHDR.BAK").empty(), !backups);
      std::ofstream(installation.BaseDir + "/msghdr.bbs").close();  // the reader's empty file

      RunOutcome next = RunProgram(ZELVORA_BINARY, args);
      EXPECT_EQ(next.ExitCode, 0) << next.Errors;
      EXPECT_NE(next.Errors.find("An interrupted rotation was finished"), std::string::npos) << next.Errors;
      ExpectWholeBase(installation.BaseDir, Subjects(base));
      EXPECT_EQ(ReadBase(installation.BaseDir).OtherSpellings, std::vector<std::string>{});
      if (backups) {
        std::string bak = installation.BaseDir + "/" + SpellingsOf(installation.BaseDir, "MSGHDR.BAK").at(0);
        EXPECT_EQ(fs::file_size(bak), base.Messages.size() * MsgHdrRecordSize) << "the backup holds the base";
      }
    }
  }
}

}  // namespace
