/*
 * Writes a setup file and a folder file from fixtures onto a scratch drive, has them loaded, and
 * compares the globals FrontDoorSetup and BoardFolderMap with the expected values. Tests hand
 * their fixtures to Read or LoadFolders, where an empty message means that the load succeeded. The
 * globals outlive a test, so Read resets FrontDoorSetup before it loads, while the folder map is
 * expected to be emptied by the load itself. SystemPath has to be set before ReadFrontDoorSetup,
 * and FolderSysPath before LoadBoardFolderMap.
 */
#include "core/frontdoor_setup.h"
#include "frontdoor/frontdoor_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/dos_sandbox.h"
#include "fixtures/frontdoor_fixture.h"
#include "platform/files/dos_fs.h"

namespace {

class FrontDoorTest : public ::testing::Test {
 protected:
  // FD.SYS lives in C:\FD; the run driver has put that directory into SystemPath.
  void SetUp() override {
    fdDirectory = sandbox.MakeDirectory(sandbox.DriveC, "FD");
    FrontDoorSetup = FrontDoorSetupRecord();
    FrontDoorSetup.SystemPath = "C:\\FD";
  }

  // Writes FD.SYS and reads it; returns the fatal message, "" when the read succeeded.
  std::string Read(const FdSysFixture& fd) {
    // Reset here as well as in SetUp, because several tests call Read in a loop and one case must
    // not see the values of the last.
    FrontDoorSetup = FrontDoorSetupRecord();
    FrontDoorSetup.SystemPath = "C:\\FD";
    // EXPECT and not ASSERT, since ASSERT needs a function that returns void.
    EXPECT_TRUE(WriteFdSys(fd, fdDirectory));
    return FatalMessageOf([] { ReadFrontDoorSetup(); });
  }

  std::string LoadFolders(const std::vector<FolderFixture>& folders) {
    EXPECT_TRUE(WriteFolderSys(folders, fdDirectory));
    // Set by hand, so the folder tests need no setup file; a successful Read would derive this
    // path from SystemPath.
    FrontDoorSetup.FolderSysPath = "C:\\FD\\FOLDER.SYS";
    return FatalMessageOf([] { LoadBoardFolderMap(); });
  }

  DosSandbox sandbox{true};
  std::string fdDirectory;
};

TEST_F(FrontDoorTest, ReadsTheSetupOfAWorkingInstallation) {
  FdSysFixture fd;
  fd.SystemPath = "C:\\FD\\";
  fd.NetmailPath = "\\FD\\NETMAIL\\";
  fd.LogFilePath = "C:\\FD\\LOG\\";
  ASSERT_EQ(Read(fd), "");
  EXPECT_EQ(FrontDoorSetup.SystemPath.View(), "C:\\FD");
  EXPECT_EQ(FrontDoorSetup.FolderSysPath.View(), "C:\\FD\\FOLDER.SYS");
  EXPECT_EQ(FrontDoorSetup.NetmailPath.View(), "C:\\FD\\NETMAIL");
  EXPECT_EQ(FrontDoorSetup.LogFilePath.View(), "C:\\FD\\LOG\\");  // taken as it stands
  // This path, the address and the sound window are not set above, so the values expected are the
  // fixture's defaults.
  EXPECT_EQ(FrontDoorSetup.QuickBbsPath.View(), "C:\\MSGBASE");
  EXPECT_EQ(FrontDoorSetup.QuickBbsDrive, 'C');
  EXPECT_EQ(FrontDoorSetup.OwnAddress.Zone, 2);
  EXPECT_EQ(FrontDoorSetup.OwnAddress.Net, 280);
  EXPECT_EQ(FrontDoorSetup.OwnAddress.Node, 1);
  EXPECT_EQ(FrontDoorSetup.OwnAddress.Point, 0);
  // Minutes after midnight: 450 is 7:30 and 1320 is 22:00.
  EXPECT_EQ(FrontDoorSetup.SoundStart, 450);
  EXPECT_EQ(FrontDoorSetup.SoundEnd, 1320);
}

TEST_F(FrontDoorTest, PathRules) {
  struct PathCase {
    std::string InFile;
    std::string Kept;
    char Drive;
  };
  // 3 + 68 = 71 characters. The path fields checked in the loop keep the first 67, which are the
  // drive, its backslash and 64 letters.
  const std::string long71 = "D:\\" + std::string(68, 'P');
  // A backslash at the end is dropped, even after a bare drive. A path that starts at the root
  // gets the current drive in front, here C:, while a relative one is kept as written.
  const PathCase cases[] = {
      {"C:\\MSGBASE\\", "C:\\MSGBASE", 'C'},
      {"\\MSGBASE", "C:\\MSGBASE", 'C'},
      {"D:\\BBS\\MSG", "D:\\BBS\\MSG", 'D'},
      {"E:\\", "E:", 'E'},
      {"MSGBASE", "MSGBASE", 'C'},  // relative: the current drive, not its first letter
      {long71, long71.substr(0, 67), 'D'},
  };
  for (const PathCase& c : cases) {
    FdSysFixture fd;
    fd.QuickBbsPath = c.InFile;
    fd.SystemPath = c.InFile;
    fd.NetmailPath = c.InFile;
    ASSERT_EQ(Read(fd), "") << c.InFile;
    EXPECT_EQ(FrontDoorSetup.QuickBbsPath.View(), c.Kept) << c.InFile;
    EXPECT_EQ(FrontDoorSetup.QuickBbsDrive, c.Drive) << c.InFile;
    EXPECT_EQ(FrontDoorSetup.SystemPath.View(), c.Kept) << c.InFile;
    EXPECT_EQ(FrontDoorSetup.NetmailPath.View(), c.Kept) << c.InFile;
  }

  // A log path field of 71 characters without a NUL is taken whole.
  FdSysFixture fd;
  // 75 characters for a field of 71: the tail must not show up in the result, though no NUL marks
  // the end.
  fd.LogFilePath = long71 + "TAIL";
  ASSERT_EQ(Read(fd), "");
  EXPECT_EQ(FrontDoorSetup.LogFilePath.View(), long71);
}

TEST_F(FrontDoorTest, RootBasedPathsGetTheCurrentDrive) {
  // With the current drive moved away from C:, a drive fixed in the code would show. The setup
  // file itself is still found, as SystemPath names C: in full.
  ASSERT_TRUE(DosChangeDirectory("D:\\"));
  FdSysFixture fd;
  fd.QuickBbsPath = "\\MSGBASE";
  fd.SystemPath = "\\FD";
  ASSERT_EQ(Read(fd), "");
  EXPECT_EQ(FrontDoorSetup.QuickBbsPath.View(), "D:\\MSGBASE");
  EXPECT_EQ(FrontDoorSetup.QuickBbsDrive, 'D');
  // Built from the SystemPath read from the file, so it takes over the drive that path was given.
  EXPECT_EQ(FrontDoorSetup.FolderSysPath.View(), "D:\\FD\\FOLDER.SYS");
}

TEST_F(FrontDoorTest, AddressTextShowsThePointOnlyAboveZero) {
  // 65535 is the largest 16-bit value; a point treated as signed would come out negative.
  const std::pair<uint16_t, const char*> cases[] = {{0, "1:105/42"}, {7, "1:105/42.7"}, {65535, "1:105/42.65535"}};
  for (const auto& [point, text] : cases) {
    FdSysFixture fd;
    fd.Zone = 1;
    fd.Net = 105;
    fd.Node = 42;
    fd.Point = point;
    ASSERT_EQ(Read(fd), "");
    EXPECT_EQ(FrontDoorSetup.OwnAddressText.View(), text);
  }
  FdSysFixture fd;
  // Zone and net are above 32767, so they too must be printed as unsigned. The point keeps the
  // fixture's default of 0 and is not shown.
  fd.Zone = 65535;
  fd.Net = 40000;
  fd.Node = 0;
  ASSERT_EQ(Read(fd), "");
  EXPECT_EQ(FrontDoorSetup.OwnAddressText.View(), "65535:40000/0");
}

TEST_F(FrontDoorTest, SoundWindowInMinutesAfterMidnight) {
  FdSysFixture fd;
  fd.SoundStartHour = 0;
  fd.SoundStartMinute = 0;
  fd.SoundEndHour = 0;
  fd.SoundEndMinute = 0;
  ASSERT_EQ(Read(fd), "");
  EXPECT_EQ(FrontDoorSetup.SoundStart, 0);
  EXPECT_EQ(FrontDoorSetup.SoundEnd, 0);
  // A window across midnight: the start is 1335 and the end 419. The end stays below the start,
  // with no day added.
  fd.SoundStartHour = 22;
  fd.SoundStartMinute = 15;
  fd.SoundEndHour = 6;
  fd.SoundEndMinute = 59;
  ASSERT_EQ(Read(fd), "");
  EXPECT_EQ(FrontDoorSetup.SoundStart, 22 * 60 + 15);
  EXPECT_EQ(FrontDoorSetup.SoundEnd, 6 * 60 + 59);
}

TEST_F(FrontDoorTest, SysopNameRules) {
  struct SysopCase {
    std::string InFile;
    const char* Name;
    const char* FirstName;
    bool MarkAllRead;
  };
  // Spaces at the end are dropped, and a name of one word gives no first name. MarkAllRead goes
  // with one name in this table, whatever its case or trailing spaces, but not with a longer name
  // that begins the same way.
  const SysopCase cases[] = {
      {"jan smit   ", "Jan Smit", "Jan", false},
      {"JAN VAN DER BERG", "JAN VAN DER BERG", "JAN", false},
      {"sysop", "Sysop", "", false},
      {"oswin lutte", "Oswin Lutte", "Oswin", true},
      {"OSWIN LUTTE  ", "Oswin Lutte", "Oswin", true},
      {"Oswin Lutter", "Oswin Lutter", "Oswin", false},
      {"", "", "", false},
      // 37 characters are taken, 36 kept.
      {"abcdefghij abcdefghij abcdefghij abcdeXYZ", "Abcdefghij abcdefghij abcdefghij abc", "Abcdefghij", false},
  };
  for (const SysopCase& c : cases) {
    FdSysFixture fd;
    fd.SysopName = c.InFile;
    ASSERT_EQ(Read(fd), "") << c.InFile;
    EXPECT_EQ(FrontDoorSetup.SysopName.View(), c.Name) << c.InFile;
    EXPECT_EQ(FrontDoorSetup.SysopFirstName.View(), c.FirstName) << c.InFile;
    EXPECT_EQ(FrontDoorSetup.MarkAllRead, c.MarkAllRead) << c.InFile;
  }
}

TEST_F(FrontDoorTest, EveryFailureHasItsMessage) {
  // Has to come before the first Read, which writes the setup file that must be missing here.
  EXPECT_EQ(FatalMessageOf([] { ReadFrontDoorSetup(); }), "Unable to open C:\\Fd\\Fd.Sys");

  // A wrong file size and a wrong version number are expected to give the same message.
  FdSysFixture shortFile;
  shortFile.FileSize = 14698;
  FdSysFixture wrongSignature;
  // The length of 5 keeps the NUL in the string, so that the case of the letters is the only thing
  // wrong with this signature.
  wrongSignature.Signature = std::string("JOHO\0", 5);
  FdSysFixture noNul;
  // The four letters match, but the fifth byte is not NUL, and that alone must fail.
  noNul.Signature = "JoHoX";
  FdSysFixture wrongVersion;
  wrongVersion.Version = 0x0101;
  FdSysFixture noBase;
  noBase.QuickBbsPath = "";
  const std::pair<FdSysFixture, const char*> cases[] = {
      {shortFile, "Unsupported version of C:\\Fd\\Fd.Sys in use"},
      {wrongSignature, "Missing the \"JoHo\" signature in C:\\Fd\\Fd.Sys"},
      {noNul, "Missing the \"JoHo\" signature in C:\\Fd\\Fd.Sys"},
      {wrongVersion, "Unsupported version of C:\\Fd\\Fd.Sys in use"},
      {noBase, "The QuickBBS path seems to be not existing"},
  };
  for (const auto& [fd, message] : cases) EXPECT_EQ(Read(fd), message);

  // Set again because each Read above reset the record. This test writes no folder file, so the
  // load cannot succeed.
  FrontDoorSetup.FolderSysPath = "C:\\FD\\FOLDER.SYS";
  EXPECT_EQ(FatalMessageOf([] { LoadBoardFolderMap(); }), "Unable to read C:\\Fd\\Folder.Sys");
}

TEST_F(FrontDoorTest, FolderMapTakesQuickBbsBoardsOnly) {
  BoardFolderMap[9].BoardNumber = 10;  // left from before: the load starts from an empty map
  BoardFolderMap[9].Title = "stale";
  const std::string title41 = "Forty-one characters of a folder title..X";
  // The test needs a title exactly one character longer than the 40 that are kept, so the
  // literal's length is checked first.
  ASSERT_EQ(title41.size(), 41u);
  // Boards 0 and 201 lie just outside the map's range of 1 to 200; they must neither stop the load
  // nor land in an entry.
  ASSERT_EQ(LoadFolders({
                {"General", FolderFlagQuickBbs, 1},
                {"Netmail", FolderFlagEchomail, 2},
                {"Jam area", FolderFlagJam, 3},
                {"Board zero", FolderFlagQuickBbs, 0},
                {"Board 201", FolderFlagQuickBbs, 201},
                {"Last board", FolderFlagQuickBbs | FolderFlagReadOnly, 200},
                {title41, FolderFlagQuickBbs | FolderFlagEchomail, 7},
            }),
            "");
  // Board b is kept at index b - 1, so board 1 is entry 0 and board 200 is entry 199.
  EXPECT_EQ(BoardFolderMap[0].BoardNumber, 1);
  EXPECT_EQ(BoardFolderMap[0].Title.View(), "General");
  EXPECT_FALSE(BoardFolderMap[0].ReadOnly);
  EXPECT_EQ(BoardFolderMap[199].BoardNumber, 200);
  EXPECT_EQ(BoardFolderMap[199].Title.View(), "Last board");
  EXPECT_TRUE(BoardFolderMap[199].ReadOnly);
  EXPECT_EQ(BoardFolderMap[6].Title.View(), title41.substr(0, 40));
  // Boards 2 and 3 were listed without the QuickBbs flag, and 10 is the stale entry set above.
  for (int b : {2, 3, 10}) {
    EXPECT_EQ(BoardFolderMap[b - 1].BoardNumber, 0) << b;
    EXPECT_TRUE(BoardFolderMap[b - 1].Title.Empty()) << b;
  }
}

TEST_F(FrontDoorTest, SecondFolderOfABoardWinsReadOnlyAndAppendsItsTitle) {
  ASSERT_EQ(LoadFolders({
                {"Fidonet Dutch chat", FolderFlagQuickBbs | FolderFlagReadOnly, 5},
                {" / local copy of the chat area", FolderFlagQuickBbs, 5},
                {"Announcements", FolderFlagQuickBbs, 6},
                {" (read only)", FolderFlagQuickBbs | FolderFlagReadOnly, 6},
            }),
            "");
  // The first title has 18 characters, so 22 of the second fit before the limit of 40 cuts it
  // after "the c".
  EXPECT_EQ(BoardFolderMap[4].Title.View(), "Fidonet Dutch chat / local copy of the c");
  // The later folder decides in both directions: board 5 goes from read-only to writable, board 6
  // the other way. Merging the flags would leave both read-only.
  EXPECT_FALSE(BoardFolderMap[4].ReadOnly);
  EXPECT_EQ(BoardFolderMap[5].Title.View(), "Announcements (read only)");
  EXPECT_TRUE(BoardFolderMap[5].ReadOnly);
}

TEST_F(FrontDoorTest, FolderFileWithoutQuickBbsFoldersGivesAnEmptyMap) {
  ASSERT_EQ(LoadFolders({{"Netmail", FolderFlagEchomail, 1}, {"Local", 0x40000000, 2}}), "");
  // Goes through the whole map, so an entry filled under a wrong index would show as well.
  for (const BoardFolderEntry& entry : BoardFolderMap) {
    EXPECT_EQ(entry.BoardNumber, 0);
    EXPECT_TRUE(entry.Title.Empty());
    EXPECT_FALSE(entry.ReadOnly);
  }
  // A folder file without any entries loads without a fatal message, unlike a missing one.
  ASSERT_EQ(LoadFolders({}), "");
  EXPECT_EQ(BoardFolderMap[0].BoardNumber, 0);
}

}  // namespace
