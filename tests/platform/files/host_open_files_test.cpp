// Finding another process that holds a file open, on a process table laid out like /proc.
#include "platform/files/dos_file_io.h"
#include "platform/files/host_open_files.h"
#include "platform/files/host_open_files_test_hooks.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "fixtures/dos_sandbox.h"

namespace fs = std::filesystem;

namespace {

class HostOpenFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base = sandbox.MakeDirectory(sandbox.DriveC, "BASE");
    for (const char* name : {"MSGHDR.BBS", "MSGIDX.BBS"}) std::ofstream(base + "/" + name) << name;
    table = sandbox.MakeDirectory(sandbox.DriveC, "PROC");
    SetProcessTableForTest(table);
  }
  void TearDown() override { SetProcessTableForTest(""); }

  // A process of the table with a command name and descriptors that name these host files.
  void Process(const std::string& pid, const std::string& command, const std::vector<std::string>& files) const {
    fs::create_directories(table + "/" + pid + "/fd");
    std::ofstream(table + "/" + pid + "/comm") << command << "\n";
    int fd = 3;
    for (const std::string& file : files) fs::create_symlink(file, table + "/" + pid + "/fd/" + std::to_string(fd++));
  }

  DosSandbox sandbox;
  std::string base;
  std::string table;
  const std::vector<std::string> files = {"C:\\BASE\\MSGHDR.BBS", "C:\\BASE\\MSGIDX.BBS", "C:\\BASE\\LASTREAD.BBS"};
};

TEST_F(HostOpenFilesTest, NamesTheOtherProcessThatHoldsAFileOfTheSet) {
  Process(std::to_string(getpid()), "zelvora", {base + "/MSGHDR.BBS"});  // this process
  Process("17", "tosser", {"/dev/null", base + "/../BASE"});            // not one of the files
  fs::create_directories(table + "/18");                                 // descriptors not readable
  std::ofstream(table + "/18/fd") << "not a directory";
  fs::create_directories(table + "/self/fd");
  Process("4242", "gedlnx", {"/dev/null", base + "/../BASE/MSGIDX.BBS"});
  OpenFileHolder holder;
  ASSERT_TRUE(FindOtherHolder(files, holder));
  EXPECT_EQ(holder.Pid, 4242);
  EXPECT_EQ(holder.Program, "gedlnx");
  EXPECT_EQ(holder.DosPath, "C:\\BASE\\MSGIDX.BBS");
}

TEST_F(HostOpenFilesTest, NothingHeldOrNoProcessTableFindsNone) {
  Process(std::to_string(getpid()), "zelvora", {base + "/MSGHDR.BBS"});
  Process("17", "tosser", {"/dev/null"});
  OpenFileHolder holder;
  EXPECT_FALSE(FindOtherHolder(files, holder));
  Process("4242", "gedlnx", {base + "/MSGHDR.BBS"});
  EXPECT_TRUE(FindOtherHolder(files, holder));
  SetProcessTableForTest(table + "/missing");
  EXPECT_FALSE(FindOtherHolder(files, holder)) << "a system without /proc";
}

// A table of hundreds of processes is looked through in shares side by side; a holder in any
// share is found, and of two holders the one the table lists first counts.
TEST_F(HostOpenFilesTest, FindsTheHolderAmongManyProcesses) {
  for (int pid = 100; pid < 400; ++pid) Process(std::to_string(pid), "other", {"/dev/null"});
  OpenFileHolder holder;
  for (int holderPid : {100, 257, 398}) {
    Process(std::to_string(holderPid) + "0", "gedlnx", {base + "/MSGHDR.BBS"});
    ASSERT_TRUE(FindOtherHolder(files, holder)) << holderPid;
    EXPECT_EQ(holder.Pid, holderPid * 10);
    fs::remove_all(table + "/" + std::to_string(holderPid) + "0");
  }
  EXPECT_FALSE(FindOtherHolder(files, holder));
  Process("5000", "gedlnx", {base + "/MSGHDR.BBS"});
  Process("6000", "golded", {base + "/MSGIDX.BBS"});
  std::string first;
  for (const auto& entry : fs::directory_iterator(table)) {
    std::string name = entry.path().filename().string();
    if (name == "5000" || name == "6000") {
      first = name;
      break;
    }
  }
  ASSERT_TRUE(FindOtherHolder(files, holder));
  EXPECT_EQ(std::to_string(holder.Pid), first) << "the table's first holder";
}

// The host's own process table: a child process that holds a file open is found among all the
// host's processes (most of which, the kernel's threads, hold nothing), and once it has ended the
// file is free again.
TEST_F(HostOpenFilesTest, FindsARealProcessThatHoldsTheFileOpen) {
  if (!fs::is_directory("/proc/self/fd")) GTEST_SKIP() << "no /proc on this host";
  SetProcessTableForTest("");
  int ready[2];
  int release[2];
  ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(release, O_CLOEXEC), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    close(release[1]);
    int fd = open((base + "/MSGIDX.BBS").c_str(), O_RDONLY);
    char opened = fd >= 0 ? 'y' : 'n';
    if (write(ready[1], &opened, 1) != 1) _exit(1);
    char none;
    while (read(release[0], &none, 1) > 0) {
    }
    _exit(0);
  }
  close(ready[1]);
  close(release[0]);
  char opened = 'n';
  ASSERT_EQ(read(ready[0], &opened, 1), 1);
  EXPECT_EQ(opened, 'y');
  OpenFileHolder holder;
  EXPECT_TRUE(FindOtherHolder(files, holder));
  EXPECT_EQ(holder.Pid, child);
  EXPECT_EQ(holder.DosPath, "C:\\BASE\\MSGIDX.BBS");
  EXPECT_FALSE(holder.Program.empty());
  close(release[1]);
  close(ready[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_FALSE(FindOtherHolder(files, holder)) << "held by nobody once the child has ended";
}

// No program ever waits on this one: every look goes through the table and takes no lease, so a
// lease is still to be had on each file the look was about (the kernel refuses one to a file
// that any other descriptor holds), also right after a look with a file of its own open. A child
// holding a file is found and named.
TEST_F(HostOpenFilesTest, TheLookTakesNoLeaseAndGoesThroughTheTable) {
  if (!fs::is_directory("/proc/self/fd")) GTEST_SKIP() << "no /proc on this host";
  SetProcessTableForTest("");
  OpenFileHolder holder;
  int looks = ProcessTableLooksForTest();
  EXPECT_FALSE(FindOtherHolder(files, holder));
  EXPECT_EQ(ProcessTableLooksForTest(), looks + 1);

  RecordFile mine;
  ASSERT_TRUE(RecordOpen(mine, "C:\\BASE\\MSGHDR.BBS", 1));
  EXPECT_FALSE(FindOtherHolder(files, holder)) << "this process's own descriptor is no other holder";
  EXPECT_EQ(ProcessTableLooksForTest(), looks + 2);
  const bool leaseAfterLook = fcntl(mine.Fd, F_SETLEASE, F_WRLCK) == 0 || errno != EAGAIN;
  EXPECT_TRUE(leaseAfterLook) << "a descriptor of the look is still open";
  static_cast<void>(fcntl(mine.Fd, F_SETLEASE, F_UNLCK));
  RecordClose(mine);
  looks = ProcessTableLooksForTest();

  int ready[2];
  ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
  const pid_t holderPid = fork();
  ASSERT_GE(holderPid, 0);
  if (holderPid == 0) {
    close(ready[0]);
    int fd = open((base + "/MSGIDX.BBS").c_str(), O_RDWR);
    char opened = fd >= 0 ? 'y' : 'n';
    if (write(ready[1], &opened, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char opened = 'n';
  ASSERT_EQ(read(ready[0], &opened, 1), 1);
  close(ready[0]);
  EXPECT_EQ(opened, 'y');
  EXPECT_TRUE(FindOtherHolder(files, holder));
  EXPECT_EQ(holder.Pid, holderPid);
  EXPECT_EQ(ProcessTableLooksForTest(), looks + 1);
  kill(holderPid, SIGKILL);
  waitpid(holderPid, nullptr, 0);
}

}  // namespace
