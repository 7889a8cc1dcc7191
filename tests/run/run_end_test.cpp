// The end of whole runs as cron starts them: the reply linker found on PATH in either spelling
// runs after the new base is in place, in the start directory; one that cannot be started ends
// the run with its message and exit code 1, the new base whole; a good run prints nothing and
// leaves its report in FrontDoor's log.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "check/base_check.h"
#include "fixtures/fake_linker.h"
#include "fixtures/host_file.h"
#include "fixtures/installation_fixture.h"
#include "fixtures/msgbase_fixture.h"
#include "platform/system/dos_clock.h"
#include "platform/files/dos_env.h"
#include "platform/files/dos_fs.h"
#include "run/run_driver.h"

namespace fs = std::filesystem;

namespace {

class RunEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = getenv("PATH");
    savedPath = path ? path : "";
    bin = installation.Sandbox.MakeDirectory(installation.Sandbox.DriveC, "BIN");
    record = installation.Sandbox.Root.File("record");
    setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
    installation.Write(ThreeUnsortedMessages());
  }
  void TearDown() override { setenv("PATH", savedPath.c_str(), 1); }

  void ExpectWholeSortedBase() {
    BaseCheckReport report = CheckBase(installation.BaseDir);
    EXPECT_EQ(report.ExitCode, 0);
    EXPECT_TRUE(report.Sorted);
    EXPECT_EQ(report.MessageCount, 3);
    for (const auto& entry : fs::directory_iterator(installation.BaseDir))
      EXPECT_NE(entry.path().extension(), ".NEW") << entry.path();
  }

  Installation installation;
  std::string savedPath;
  std::string bin;
  std::string record;
};

TEST_F(RunEndTest, TheLinkerOnThePathRunsAfterTheSortInEitherSpelling) {
  for (const char* name : {"tsutil.exe", "TSUTIL.EXE", "Tsutil.Exe"}) {
    SCOPED_TRACE(name);
    fs::remove(record);
    installation.Write(ThreeUnsortedMessages());
    WriteFakeLinker(bin + "/" + name, record);
    RunOutcome outcome = RunProgram(ZELVORA_BINARY, {"-b"});
    EXPECT_EQ(outcome.ExitCode, 0);
    EXPECT_EQ(outcome.Errors, "");
    EXPECT_EQ(FakeLinkerRecord(record),
              (std::vector<std::string>{"arg:link", "arg:-t", "arg:-a", "cwd:" + fs::canonical(installation.Sandbox.DriveC).string(),
                                        "stdin:none", "stdout:none"}));
    ExpectWholeSortedBase();
    fs::remove(bin + "/" + name);
  }
}

TEST_F(RunEndTest, ALinkerThatCannotStartEndsTheRunWithItsMessageAfterTheNewBaseIsInPlace) {
  struct Case {
    const char* Name;
    std::function<void(const std::string&)> Spoil;
    const char* HostName;  // of the linker, as the line names it
    const char* Message;   // what the start gave
  };
  const std::vector<Case> cases = {
      {"gone since the start", [](const std::string& path) { fs::remove(path); }, "TSUTIL.EXE", "File not found"},
      {"not executable", [](const std::string& path) { fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write); },
       "tsutil.exe", "it is not executable for this user"},
      {"a script without an interpreter line",
       [](const std::string& path) { std::ofstream(path, std::ios::trunc) << "tsutil link -t -a\n"; }, "tsutil.exe",
       "it has no interpreter line (#!) and is no program for this system"},
      {"a script whose interpreter is missing",
       [](const std::string& path) { std::ofstream(path, std::ios::trunc) << "#!/nonexistent/tsutil-shell -e\n"; },
       "tsutil.exe", "its interpreter /nonexistent/tsutil-shell is missing"},
      {"a directory now",
       [](const std::string& path) {
         fs::remove(path);
         fs::create_directory(path);
       },
       "tsutil.exe", "File access denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    installation.Write(ThreeUnsortedMessages());
    std::string linker = bin + "/tsutil.exe";
    fs::remove_all(linker);
    WriteFakeLinker(linker, record);
    RunOutcome outcome = RunInChild([&] {
      std::vector<std::string> args = {"zelvora", "-b"};
      std::vector<char*> argv = {args[0].data(), args[1].data(), nullptr};
      DosSetCommandLine(2, argv.data());
      DosInitDrives();
      PrepareRun();
      ChooseOptions();
      c.Spoil(linker);
      SortAndFinish();
    });
    EXPECT_EQ(outcome.ExitCode, 1);
    EXPECT_EQ(outcome.Errors, "zelvora: the message base is sorted; the reply linker " + bin + "/" + c.HostName +
                                  " could not be run: " + c.Message + "\n");
    EXPECT_FALSE(fs::exists(record));
    ExpectWholeSortedBase();
    EXPECT_NE(ReadHostFile(installation.FdDir + "/FD.LOG").find("messages sorted .... 3\r\n"), std::string::npos);
  }
}

TEST_F(RunEndTest, ANonExecutableLinkerFoundAtStartIsReportedAtTheEnd) {
  WriteFakeLinker(bin + "/TSUTIL.EXE", record, false);
  RunOutcome outcome = RunProgram(ZELVORA_BINARY, {"-b"});
  EXPECT_EQ(outcome.ExitCode, 1);
  // The box says what the start gave; the line for the shell that the base is done and whose failure it is.
  EXPECT_EQ(outcome.Errors, "zelvora: the message base is sorted; the reply linker " + bin +
                                "/TSUTIL.EXE could not be run: it is not executable for this user\n");
  ExpectWholeSortedBase();
}

TEST_F(RunEndTest, AGoodRunWithoutATerminalPrintsNothingAndReportsToTheLog) {
  WriteFakeLinker(bin + "/tsutil.exe", record);
  std::ofstream(installation.FdDir + "/FD.LOG", std::ios::binary) << "+ earlier line\r\n";
  std::string out = installation.Sandbox.Root.File("out");
  std::string err = installation.Sandbox.Root.File("err");
  std::string command = "cd '" + installation.Sandbox.DriveC + "' && FD='C:\\FD' '" + ZELVORA_BINARY + "' -b </dev/null >'" +
                        out + "' 2>'" + err + "'";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadHostFile(out), "");
  EXPECT_EQ(ReadHostFile(err), "");
  EXPECT_EQ(FakeLinkerRecord(record).size(), 6u);
  ExpectWholeSortedBase();

  std::string log = ReadHostFile(installation.FdDir + "/FD.LOG");
  ASSERT_EQ(log.rfind("+ earlier line\r\n\r\n----------  ", 0), 0u) << log;
  EXPECT_NE(log.find(", Zelvora [2.2]\r\n"), std::string::npos);
  for (const char* label : {"program run time ... ", "messages sorted .... 3\r\n", "performance ........ "})
    EXPECT_NE(log.find(label), std::string::npos) << label;
  EXPECT_EQ(log.back(), '\n');
}

// A fixed clock whose monotonic reading moves on by Step at every reading: the sort phase, timed by
// one reading at each end and nothing between them in a run without a terminal, takes Step.
struct SteppingClock : FakeClock {
  int64_t Step = 0;
  int64_t MonotonicNanoseconds() override {
    int64_t now = Monotonic;
    Monotonic += Step;
    return now;
  }
};

TEST_F(RunEndTest, TheLogReportsTheSortPhaseTimeAndRateAndTheDroppedMessages) {
  struct Case {
    const char* What;
    int64_t Step;
    bool Deleted;  // a fourth message, deleted
    const char* Report;
  };
  const Case cases[] = {
      {"under 0.05 seconds", 20'000'000, false,
       "# 12:00:00  program run time ... 0.0 seconds\r\n"
       "  12:00:00  messages sorted .... 3\r\n"
       "  12:00:00  performance ........ 150.00 messages per second\r\n"},
      {"with a dropped message", 2'500'000'000, true,
       "# 12:00:00  program run time ... 2.5 seconds\r\n"
       "  12:00:00  messages sorted .... 3\r\n"
       "  12:00:00  messages dropped ... 1\r\n"
       "  12:00:00  performance ........ 1.20 messages per second\r\n"
       "# 12:00:00  diskspace saved .... 9.68 percent\r\n"},  // the deleted message's index and header
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    FixtureBase base = ThreeUnsortedMessages();
    if (c.Deleted) {
      base.Messages.push_back(base.Messages[0]);
      base.Messages.back().Attributes = AttrDeletedBit;
    }
    installation.Write(base);
    fs::remove(installation.FdDir + "/FD.LOG");
    RunOutcome outcome = RunInChild([&] {
      SteppingClock clock;
      clock.Current = DosDateTime{2030, 6, 15, 6, 12, 0, 0, 0};  // a Saturday, after the program was built
      clock.Step = c.Step;
      UseClock(&clock);
      RunWholeRun({"-b"});
    });
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Errors;
    EXPECT_EQ(ReadHostFile(installation.FdDir + "/FD.LOG"),
              std::string("\r\n----------  Sat 15 Jun 30, Zelvora [2.2]\r\n") + c.Report);
  }
}

// The report is the run's last word to FrontDoor, not part of the base: a log that cannot be
// written leaves a successful run, with one warning line that says which file and why.
TEST_F(RunEndTest, AReportThatCannotBeWrittenIsOneWarningOfASuccessfulRun) {
  std::string log = installation.FdDir + "/FD.LOG";
  std::ofstream(log, std::ios::binary) << "+ earlier line\r\n";
  chmod(log.c_str(), 0444);
  RunOutcome outcome = RunProgram(ZELVORA_BINARY, {"-b"});
  EXPECT_EQ(outcome.ExitCode, 0);
  EXPECT_EQ(outcome.Errors, "zelvora: warning: Unable to write the report to C:\\Fd\\Fd.Log: permission denied; it must be writable for this user\n");
  EXPECT_EQ(ReadHostFile(log), "+ earlier line\r\n");
  ExpectWholeSortedBase();
}

}  // namespace
