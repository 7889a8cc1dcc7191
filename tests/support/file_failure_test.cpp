// The additions of the line for the shell: the system's reason in its words, the host path that
// was looked for and the drive mapping that decided it, the file of a failure the message does not
// name, and nothing for a failure on another file.
#include "support/file_failure.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "fixtures/dos_sandbox.h"
#include "platform/files/dos_failure.h"
#include "platform/files/dos_file_io.h"
#include "platform/files/dos_fs.h"

namespace {

TEST(FileFailure, TheSystemsReasonsInTheWordsOfTheLine) {
  EXPECT_EQ(DosErrorText(EACCES), "permission denied");
  EXPECT_EQ(DosErrorText(EPERM), "permission denied");
  EXPECT_EQ(DosErrorText(EROFS), "read-only file system");
  EXPECT_EQ(DosErrorText(ENOSPC), "the disk is full");
  EXPECT_EQ(DosErrorText(EDQUOT), "the disk is full");
  EXPECT_EQ(DosErrorText(ENOENT), "no such file or directory");
  // Others take the system's own words, starting in lower case like the rest of the line.
  std::string other = DosErrorText(ECONNREFUSED);
  ASSERT_FALSE(other.empty());
  EXPECT_TRUE(other[0] < 'A' || other[0] > 'Z') << other;
}

TEST(FileFailure, EachFailureIsToldOnItsFile) {
  DosSandbox sandbox;
  std::string base = sandbox.MakeDirectory(sandbox.DriveC, "MSGBASE");
  std::ofstream(base + "/MSGHDR.BBS") << "h";
  chmod((base + "/MSGHDR.BBS").c_str(), 0444);
  RecordFile file;

  ASSERT_FALSE(RecordOpen(file, "C:\\MSGBASE\\MSGHDR.BBS", 187));
  EXPECT_EQ(FailureReason("C:\\MSGBASE\\MSGHDR.BBS"), ": permission denied; it must be writable for this user");
  EXPECT_EQ(FailureReason("c:\\msgbase\\msghdr.bbs"), ": permission denied; it must be writable for this user") << "the same file in DOS";
  EXPECT_EQ(FailureReason("C:\\MSGBASE\\MSGIDX.BBS"), "") << "another file";
  EXPECT_EQ(LastFailureReason(), ": C:\\Msgbase\\Msghdr.Bbs: permission denied; it must be writable for this user");
  // Opened for reading only, the file opens; one that may not be read says so.
  ASSERT_TRUE(RecordOpenForReading(file, "C:\\MSGBASE\\MSGHDR.BBS", 187));
  RecordClose(file);
  if (geteuid() != 0) {
    chmod((base + "/MSGHDR.BBS").c_str(), 0);
    ASSERT_FALSE(RecordOpenForReading(file, "C:\\MSGBASE\\MSGHDR.BBS", 187));
    EXPECT_EQ(FailureReason("C:\\MSGBASE\\MSGHDR.BBS"), ": permission denied; it must be readable for this user");
    chmod((base + "/MSGHDR.BBS").c_str(), 0444);
  }

  ASSERT_FALSE(RecordOpen(file, "C:\\FD\\FD.SYS", 14699));
  std::string mapping = "ZELVORA_DRIVES maps C: to " + sandbox.DriveC;
  EXPECT_EQ(FailureReason("C:\\FD\\FD.SYS"), " (looked for " + sandbox.DriveC + "/FD/FD.SYS; " + mapping + ")");
  EXPECT_EQ(LastFailureReason(),
            ": C:\\Fd\\Fd.Sys (looked for " + sandbox.DriveC + "/FD/FD.SYS; " + mapping + ")");
  EXPECT_EQ(NotFoundReason("C:\\msgbase\\folder.sys"),
            " (looked for " + base + "/folder.sys; " + mapping + ")") << "existing names in their spelling";

  ASSERT_FALSE(RecordOpen(file, "D:\\MSGBASE\\MSGHDR.BBS", 187));
  EXPECT_EQ(FailureReason("D:\\MSGBASE\\MSGHDR.BBS"), ": drive D: is not mapped (ZELVORA_DRIVES=C=" + sandbox.DriveC + ")");

  DosForgetFailure();
  EXPECT_EQ(LastFailureReason(), "");
}

TEST(FileFailure, WithoutAMapTheDefaultDriveIsNamed) {
  DosSandbox sandbox;
  unsetenv("ZELVORA_DRIVES");
  DosInitDrives();
  EXPECT_EQ(DriveMappingText("C:\\FD\\FD.SYS"), "ZELVORA_DRIVES is not set, so C: is /");
  DosKeepFailure(DosErrorDriveNotMapped, "D:\\FD.SYS", "");
  EXPECT_EQ(LastFailureReason(), ": D:\\Fd.Sys: drive D: is not mapped (ZELVORA_DRIVES is not set, so only C: is, as /)");
}

}  // namespace
