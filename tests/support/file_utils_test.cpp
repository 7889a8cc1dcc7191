#include "support/file_utils.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fixtures/dos_sandbox.h"
#include "platform/files/dos_fs.h"

namespace {

// Two drives on fresh temporary directories: C is current, with its root as current directory.
// The sandbox puts the working directory and the drive table back afterwards.
struct FileUtilsTest : ::testing::Test {
  // Must stay ahead of the two paths below: members are initialised in the order of declaration,
  // and both read from it.
  DosSandbox Sandbox{true};
  std::string DriveC = Sandbox.DriveC;
  std::string DriveD = Sandbox.DriveD;

  void MakeFile(const std::string& name, size_t size) {
    std::ofstream(DriveC + "/" + name, std::ios::binary) << std::string(size, 'x');
  }
  // A file of the given size without its blocks, for sizes beyond what the clamp allows.
  void MakeSparseFile(const std::string& name, off_t size) {
    // The ASSERT macros return from this helper alone, not from the calling test, and need it to
    // be void.
    int fd = open((DriveC + "/" + name).c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, size), 0);
    close(fd);
  }
};

}  // namespace

// A dot file counts, a directory does not, even with a file-like name, and an unmapped drive gives
// false.
TEST_F(FileUtilsTest, FileExistsCountsFilesOnly) {
  MakeFile("MSGHDR.BBS", 10);
  MakeFile(".hidden.bbs", 1);
  ASSERT_EQ(mkdir((DriveC + "/DIR.BBS").c_str(), 0755), 0);
  EXPECT_TRUE(FileExists("C:\\MSGHDR.BBS"));
  EXPECT_TRUE(FileExists("c:\\msghdr.bbs"));
  EXPECT_TRUE(FileExists("C:\\MSG*.*"));
  EXPECT_TRUE(FileExists("C:\\.HIDDEN.BBS"));
  EXPECT_FALSE(FileExists("C:\\DIR.BBS"));
  EXPECT_FALSE(FileExists("C:\\NOTHING.*"));
  EXPECT_FALSE(FileExists("Q:\\MSGHDR.BBS"));
}

// The sum stops at the largest signed 32-bit value: 3,000,000,000 becomes 2147483647. The big
// files are made after the *.* check, which would otherwise count them.
TEST_F(FileUtilsTest, TotalFileSizeAddsEveryMatchAndClamps) {
  MakeFile("A.BBS", 10);
  MakeFile("B.BBS", 20);
  MakeFile("C.TXT", 40);
  EXPECT_EQ(TotalFileSize("C:\\*.BBS"), 30);
  EXPECT_EQ(TotalFileSize("C:\\*.*"), 70);
  EXPECT_EQ(TotalFileSize("C:\\*.NEW"), 0);
  // Two files that each fit a signed 32-bit size but not together.
  MakeSparseFile("BIG1.DAT", 1500000000);
  MakeSparseFile("BIG2.DAT", 1500000000);
  EXPECT_EQ(TotalFileSize("C:\\BIG1.DAT"), 1500000000);
  EXPECT_EQ(TotalFileSize("C:\\BIG*.DAT"), 2147483647);
}

TEST_F(FileUtilsTest, DrivesAreSelectedByLetterInEitherCase) {
  EXPECT_EQ(CurrentDrive(), 'C');
  SelectDrive('d');
  EXPECT_EQ(CurrentDrive(), 'D');
  SelectDrive('Q');  // not mapped: ignored
  EXPECT_EQ(CurrentDrive(), 'D');
  EXPECT_EQ(AddCurrentDrive("\\FD\\FD.SYS").Str(), "D:\\FD\\FD.SYS");
  SelectDrive('C');
  EXPECT_EQ(AddCurrentDrive("\\").Str(), "C:\\");
}

// One backslash is stripped at most, even from a root. The drive is added just to paths that begin
// with a backslash. Results are cut to 67 characters: with "C:" in front, 64 of the 70 x remain.
TEST_F(FileUtilsTest, PathEdits) {
  struct Case {
    std::string Path;
    std::string Stripped;
    std::string WithDrive;
  };
  const Case cases[] = {
      {"C:\\", "C:", "C:\\"},
      {"C:\\DIR\\\\", "C:\\DIR\\", "C:\\DIR\\\\"},
      {"", "", ""},
      {"FD", "FD", "FD"},
      {"\\FD\\", "\\FD", "C:\\FD\\"},
      {"\\" + std::string(70, 'x'), "\\" + std::string(66, 'x'), "C:\\" + std::string(64, 'x')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StripTrailingBackslash(c.Path).Str(), c.Stripped) << c.Path;
    EXPECT_EQ(AddCurrentDrive(c.Path).Str(), c.WithDrive) << c.Path;
  }
}
