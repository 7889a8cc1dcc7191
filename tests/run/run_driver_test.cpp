// The start-up checks of the run driver, run in the test process on a sandboxed installation: where
// FD.SYS is found, the fakenet refusal, FOLDER.SYS, the temporary directory, the memory rule and the
// search for the reply linker.
#include "run/run_driver.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "core/frontdoor_setup.h"
#include "core/run_state.h"
#include "fixtures/fake_terminal.h"
#include "fixtures/installation_fixture.h"
#include "platform/files/dos_fs.h"
#include "platform/system/dos_memory.h"

namespace {

class RunDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallFakeTerminal(false);
    ResetRunRecords();
    installation.Write(ThreeUnsortedMessages());
    for (const char* name : {"FD", "TMP", "TEMP", "COMSPEC"}) unsetenv(name);
    setenv("PATH", "/nonexistent", 1);
  }
  void TearDown() override {
    SetHeapArenaForTest(0);
    RemoveFakeTerminal();
  }
  // Starts in a host directory of drive C:, as a sysop's shell would.
  void StartIn(const std::string& hostDirectory) {
    ASSERT_EQ(chdir(hostDirectory.c_str()), 0);
    DosInitDrives();
  }
  std::string Prepare() {
    return FatalMessageOf([] { PrepareRun(); });
  }

  Installation installation;
};

TEST_F(RunDriverTest, FdSysInTheStartDirectoryWinsOverTheFdVariable) {
  setenv("FD", "C:\\NOWHERE", 1);
  StartIn(installation.FdDir);
  EXPECT_EQ(Prepare(), "");
  EXPECT_EQ(FrontDoorSetup.FolderSysPath, "C:\\FD\\FOLDER.SYS");
  EXPECT_EQ(RunCounters.MessageCount, 3);
}

TEST_F(RunDriverTest, TheFdVariableLocatesFdSys) {
  struct Case {
    const char* Fd;
    const char* Message;
  };
  for (Case c : {Case{nullptr, "No FD.SYS in C:\\: cd to the FrontDoor directory or set FD"},
                 Case{"", "No FD.SYS in C:\\: cd to the FrontDoor directory or set FD"},
                 Case{"\\FD\\", ""}, Case{"C:\\FD", ""}, Case{"c:\\fd\\", ""},
                 Case{"C:\\ELSEWHERE", "Unable to open C:\\Elsewhere\\Fd.Sys"}}) {
    if (c.Fd) setenv("FD", c.Fd, 1); else unsetenv("FD");
    StartIn(installation.Sandbox.DriveC);
    EXPECT_EQ(Prepare(), c.Message) << (c.Fd ? c.Fd : "(unset)");
  }
}

TEST_F(RunDriverTest, FakenetAddressesAreRefused) {
  struct Case {
    uint16_t Zone, Net;
    bool Refused;
  };
  for (Case c : {Case{2, 699, false}, Case{2, 700, true}, Case{2, 65535, true}, Case{1, 700, false}}) {
    installation.Fd.Zone = c.Zone;
    installation.Fd.Net = c.Net;
    installation.Write(ThreeUnsortedMessages());
    StartIn(installation.FdDir);
    EXPECT_EQ(Prepare(), c.Refused ? "Sorry, this program doesn't support fakenet addresses" : "")
        << c.Zone << ":" << c.Net;
  }
}

TEST_F(RunDriverTest, MissingFolderSysIsNamed) {
  ASSERT_EQ(unlink((installation.FdDir + "/FOLDER.SYS").c_str()), 0);
  StartIn(installation.FdDir);
  EXPECT_EQ(Prepare(), "Unable to locate C:\\Fd\\Folder.Sys");
}

TEST_F(RunDriverTest, TemporaryDirectoryFallsBackFromTmpToTempToTheStartDirectory) {
  struct Case {
    const char* Tmp;
    const char* Temp;
    const char* Expected;
  };
  for (Case c : {Case{"C:\\TMP\\", "C:\\TEMP", "C:\\TMP"}, Case{nullptr, "D:\\TEMP\\", "D:\\TEMP"},
                 Case{nullptr, nullptr, "C:\\FD"}}) {
    if (c.Tmp) setenv("TMP", c.Tmp, 1); else unsetenv("TMP");
    if (c.Temp) setenv("TEMP", c.Temp, 1); else unsetenv("TEMP");
    StartIn(installation.FdDir);
    ASSERT_EQ(Prepare(), "");
    EXPECT_EQ(RunState.TempDirectory, c.Expected);
  }
}

// The verbose sort needs 15 bytes a message beyond 4096 held back; capacity equal to the count is
// not enough and forces the brief display.
TEST_F(RunDriverTest, MemoryCapacityEqualToTheMessageCountIsNotEnough) {
  for (int spare : {0, 1}) {
    StartIn(installation.FdDir);
    // The start-up screen takes its two screen images from the arena first.
    SetHeapArenaForTest(2 * 4000 + 4096 + 15 * (3 + spare));
    RunOptions = RunOptionsRecord();
    ASSERT_EQ(Prepare(), "");
    EXPECT_EQ(RunCounters.MemoryCapacity, 3 + spare);
    EXPECT_EQ(RunState.EnoughMemory, spare == 1);
    EXPECT_EQ(RunOptions.BriefDisplay, spare == 0);
  }
}

// What the sort phase takes for the export lists (a byte per list for three messages) is held back
// as well.
TEST_F(RunDriverTest, TheExportListsAreHeldBackFromTheVerboseSort) {
  FixtureBase base = ThreeUnsortedMessages();
  base.EchoMailList = std::vector<uint16_t>{0};
  base.NetMailList = std::vector<uint16_t>{};
  installation.Write(base);
  for (int listBytes : {1, 2}) {
    StartIn(installation.FdDir);
    SetHeapArenaForTest(2 * 4000 + 4096 + 15 * 4 + listBytes);
    RunOptions = RunOptionsRecord();
    ASSERT_EQ(Prepare(), "");
    EXPECT_EQ(RunState.EnoughMemory, listBytes == 2) << listBytes;
  }
}

TEST_F(RunDriverTest, TheReplyLinkerIsFoundInTheBaseDirectoryOrOnThePath) {
  std::string bin = installation.Sandbox.MakeDirectory(installation.Sandbox.DriveC, "BIN");
  std::ofstream(bin + "/tsutil.exe") << "MZ";
  StartIn(installation.FdDir);
  ASSERT_EQ(Prepare(), "");
  EXPECT_TRUE(RunState.LinkerPath.Empty());
  EXPECT_FALSE(RunOptions.RunLinker);

  for (const char* path : {"/usr/bin:BIN_HOST", "C:\\DOS;C:\\BIN\\"}) {
    std::string value = path;
    size_t at = value.find("BIN_HOST");
    if (at != std::string::npos) value.replace(at, 8, bin);
    setenv("PATH", value.c_str(), 1);
    StartIn(installation.FdDir);
    ASSERT_EQ(Prepare(), "");
    EXPECT_EQ(RunState.LinkerPath, "C:\\BIN\\TSUTIL.EXE") << path;
    EXPECT_TRUE(RunOptions.RunLinker);
  }

  // The current directory (the message base directory by then) is searched first.
  std::ofstream(installation.BaseDir + "/TSUTIL.EXE") << "MZ";
  StartIn(installation.FdDir);
  ASSERT_EQ(Prepare(), "");
  EXPECT_EQ(RunState.LinkerPath, "C:\\MSGBASE\\TSUTIL.EXE");
}

}  // namespace
