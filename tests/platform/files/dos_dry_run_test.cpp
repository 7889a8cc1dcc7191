// The dry run of the DOS layer: every file operation behaves as on the disk, and the disk is left
// exactly as it was.
#include "platform/files/dos_dry_run.h"
#include "platform/files/dos_dry_run_test_hooks.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "fixtures/dir_snapshot.h"
#include "fixtures/dos_sandbox.h"
#include "faultfs/fault_fs.h"
#include "platform/files/dos_file_io.h"
#include "platform/files/dos_file_system.h"
#include "platform/files/dos_fs.h"
#include "platform/files/dos_lock.h"

namespace {

void WriteHost(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadRecords(const std::string& dosPath) {
  RecordFile file;
  if (!RecordOpen(file, dosPath, 1)) return "<missing>";
  std::string bytes(static_cast<size_t>(RecordCount(file)), '\0');
  RecordRead(file, bytes.data(), static_cast<int>(bytes.size()));
  RecordClose(file);
  return bytes;
}

std::vector<std::string> Found(const std::string& pattern) {
  std::vector<std::string> names;
  for (const DosDirEntry& entry : DosFindFiles(pattern, 0)) names.push_back(entry.Name + ":" + std::to_string(entry.Size));
  return names;
}

class DosDryRun : public ::testing::Test {
 protected:
  DosSandbox Sandbox;
  DirSnapshot Before;

  void SetUp() override {
    Sandbox.MakeDirectory(Sandbox.DriveC, "BASE");
    WriteHost(Sandbox.DriveC + "/BASE/msghdr.bbs", "old headers");
    WriteHost(Sandbox.DriveC + "/BASE/MSGIDX.BBS", "index");
    WriteHost(Sandbox.DriveC + "/BASE/FD.LOG", "first line\r\n\x1a");
    WriteHost(Sandbox.DriveC + "/BASE/READONLY.DAT", "keep");
    chmod((Sandbox.DriveC + "/BASE/READONLY.DAT").c_str(), 0444);
    Before = TakeTreeSnapshot(Sandbox.Root.Path);
    DosBeginDryRun();
  }

  void TearDown() override {
    EndDryRunForTest();
    EXPECT_EQ(TakeTreeSnapshot(Sandbox.Root.Path), Before) << "the dry run changed the disk";
  }
};

// A rotation's worth of operations: each one's effect is seen by the ones after it.
TEST_F(DosDryRun, OperationsSeeEachOtherAndLeaveTheDiskAlone) {
  RecordFile fresh;
  ASSERT_TRUE(RecordCreate(fresh, "C:\\BASE\\MSGHDR.NEW", 1));
  ASSERT_EQ(RecordWrite(fresh, "new headers!", 12), 12);
  EXPECT_TRUE(RecordFlush(fresh));
  EXPECT_TRUE(RecordStartWriteBack(fresh));
  ASSERT_TRUE(RecordClose(fresh));
  EXPECT_EQ(DosDryRunNewBytes(), 12);

  RecordFile old;
  ASSERT_TRUE(RecordOpen(old, "C:\\BASE\\MSGIDX.BBS", 1));
  ASSERT_TRUE(RecordSeek(old, 5));
  ASSERT_EQ(RecordWrite(old, "+more", 5), 5);
  RecordClose(old);
  EXPECT_EQ(ReadRecords("C:\\BASE\\msgidx.bbs"), "index+more");

  EXPECT_EQ(Found("C:\\BASE\\MSG*.*"), (std::vector<std::string>{"MSGHDR.NEW:12", "MSGIDX.BBS:10", "msghdr.bbs:11"}));
  // The old file goes, the new one takes its name in the spelling it has on the disk.
  EXPECT_TRUE(DosRenameFile("C:\\BASE\\MSGHDR.BBS", "C:\\BASE\\MSGHDR.BAK"));
  EXPECT_FALSE(DosRenameNoReplace("C:\\BASE\\MSGHDR.NEW", "C:\\BASE\\MSGIDX.BBS"));
  EXPECT_TRUE(DosRenameNoReplace("C:\\BASE\\MSGHDR.NEW", "C:\\BASE\\MSGHDR.BBS"));
  EXPECT_EQ(ReadRecords("C:\\BASE\\MSGHDR.BBS"), "new headers!");
  EXPECT_EQ(ReadRecords("C:\\BASE\\MSGHDR.BAK"), "old headers");
  EXPECT_EQ(ReadRecords("C:\\BASE\\MSGHDR.NEW"), "<missing>");
  EXPECT_EQ(DosSpellingsOf("C:\\BASE\\MSGHDR.BBS"), std::vector<std::string>{"msghdr.bbs"});
  EXPECT_TRUE(DosDeleteFile("C:\\BASE\\MSGHDR.BAK"));
  EXPECT_FALSE(DosDeleteFile("C:\\BASE\\MSGHDR.BAK"));
  EXPECT_TRUE(DosSpellingsOf("C:\\BASE\\MSGHDR.BAK").empty());
  EXPECT_EQ(Found("C:\\BASE\\MSG*.*"), (std::vector<std::string>{"MSGIDX.BBS:10", "msghdr.bbs:12"}));
  // A file whose name is gone can be made anew.
  ASSERT_TRUE(RecordCreate(fresh, "C:\\BASE\\MSGHDR.BAK", 1));
  RecordClose(fresh);
  EXPECT_EQ(ReadRecords("C:\\BASE\\MSGHDR.BAK"), "");

  // Text files: appended after the end mark's place, created, read back.
  TextFile log;
  ASSERT_TRUE(TextAppend(log, "C:\\BASE\\FD.LOG"));
  ASSERT_TRUE(TextWriteLine(log, "second line"));
  ASSERT_TRUE(TextClose(log));
  ASSERT_TRUE(TextCreate(log, "C:\\BASE\\FDRESCAN.NOW"));
  ASSERT_TRUE(TextClose(log));
  ASSERT_TRUE(TextOpenRead(log, "C:\\BASE\\fd.log"));
  std::string first, second, third;
  EXPECT_TRUE(TextReadLine(log, first));
  EXPECT_TRUE(TextReadLine(log, second));
  EXPECT_FALSE(TextReadLine(log, third));
  TextClose(log);
  EXPECT_EQ(first + "|" + second, "first line|second line");
  EXPECT_EQ(Found("C:\\BASE\\FD*.*"), (std::vector<std::string>{"FD.LOG:25", "FDRESCAN.NOW:0"}));
}

// What is not there the dry run does not find either: a missing file is neither opened nor
// renamed, and nothing is created in a missing directory.
TEST_F(DosDryRun, RefusesWhatIsNotThere) {
  RecordFile file;
  EXPECT_FALSE(DosRenameFile("C:\\BASE\\NOSUCH.BBS", "C:\\BASE\\OTHER.BBS"));
  EXPECT_FALSE(RecordOpen(file, "C:\\BASE\\NOSUCH.BBS", 1));
  EXPECT_FALSE(RecordOpenForReading(file, "C:\\BASE\\NOSUCH.BBS", 1));
  EXPECT_FALSE(RecordCreate(file, "C:\\NODIR\\FILE.NEW", 1));
}

// A file the real run may not write is written in memory all the same, so that a user who may
// only read sees the whole run; the first such refusal is kept for the report, the disk untouched.
TEST_F(DosDryRun, PassesOverWhatMayNotBeWrittenAndKeepsTheFirstRefusal) {
  std::string host;
  int error = 0;
  EXPECT_FALSE(DosDryRunWriteRefusal(host, error));
  RecordFile file;
  ASSERT_TRUE(RecordOpen(file, "C:\\BASE\\READONLY.DAT", 1));
  EXPECT_EQ(RecordWrite(file, "x", 1), 1);
  RecordClose(file);
  EXPECT_TRUE(DosDeleteFile("C:\\BASE\\READONLY.DAT"));
  EXPECT_TRUE(DosDryRunWriteRefusal(host, error));
  EXPECT_EQ(host, Sandbox.DriveC + "/BASE/READONLY.DAT");
  EXPECT_EQ(error, EACCES);
}

// Another program's lock on the disk file still shows; the dry run itself leaves no lock.
TEST_F(DosDryRun, TestsLocksWithoutTakingThem) {
  std::string host = Sandbox.DriveC + "/BASE/MSGIDX.BBS";
  RecordFile file;
  ASSERT_TRUE(RecordOpen(file, "C:\\BASE\\MSGIDX.BBS", 1));
  EXPECT_EQ(DosLockByte(file, 407), ByteLockResult::Taken);
  // A child process can take the byte: this one holds nothing.
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t child = fork();
  if (child == 0) {
    int fd = open(host.c_str(), O_RDWR);
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 407;
    range.l_len = 1;
    char c = fcntl(fd, F_SETLK, &range) == 0 ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1 || read(release[0], &c, 1) != 1) _exit(2);
    _exit(0);
  }
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  EXPECT_EQ(answer, 'y');
  EXPECT_EQ(DosLockByte(file, 407), ByteLockResult::HeldByOther);
  ASSERT_EQ(write(release[1], "x", 1), 1);
  int status = 0;
  waitpid(child, &status, 0);
  RecordClose(file);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

// The dry run's record lies over the one in use when it begins, whose full disk its memory files
// meet as the real run's files would, and is taken off when it ends.
TEST(DosDryRunRecord, LiesOverTheRecordInUseUntilItEnds) {
  DosSandbox sandbox;
  SetWriteFaultAfterBytes(4);
  const DosFileSystem* faults = &Fs();
  DosBeginDryRun();
  EXPECT_NE(&Fs(), faults);
  RecordFile fresh;
  ASSERT_TRUE(RecordCreate(fresh, "C:\\NEW.DAT", 1));
  EXPECT_EQ(RecordWrite(fresh, "new headers!", 12), 4);
  RecordClose(fresh);
  EndDryRunForTest();
  EXPECT_EQ(&Fs(), faults);
  SetWriteFaultAfterBytes(-1);
  UseFileSystem(nullptr);
  EXPECT_TRUE(DosFindFiles("C:\\NEW.DAT", 0).empty()) << "the dry run wrote to the disk";
}

}  // namespace
