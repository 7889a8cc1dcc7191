// What a newcomer types first, run as cron runs the program on a test installation: every form of
// a help or version request, every long switch typed with one dash, every parameter that selects
// nothing and every long switch given twice ends before anything is read or written. The base,
// FD.LOG and the netmail folder stay as they were, byte for byte. -Brief is -b all the same.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/dir_snapshot.h"
#include "fixtures/installation_fixture.h"
#include "fixtures/msgbase_fixture.h"

namespace {

// Out of order, with a deleted message: any run would sort it, renumber it and drop one message.
FixtureBase UnsortedBase() {
  FixtureBase base;
  base.Messages = {DatedMessage(1, "01-03-90", "12:00", "Third", "c"),
                   DatedMessage(1, "01-01-90", "12:00", "First", "a"),
                   DatedMessage(1, "01-02-90", "12:00", "Deleted", "b")};
  base.Messages[2].Attributes = AttrDeletedBit;
  return base;
}

enum class Answer { Usage, Version, Refusal };

struct CommandLineCase {
  std::vector<std::string> Args;
  Answer Expected;
  const char* Refusal;  // the first line on standard error, for Answer::Refusal
};

TEST(CommandLine, HelpVersionAndOneDashLongSwitchesTouchNothing) {
  Installation installation;
  std::string netmail = installation.Sandbox.MakeDirectory(installation.Sandbox.DriveC, "FD/NETMAIL");
  installation.Write(UnsortedBase());
  std::ofstream(installation.FdDir + "/FD.LOG", std::ios::binary) << "+ 01 Jan 09:00:00 FD  begin\r\n";
  std::ofstream(netmail + "/1.msg", std::ios::binary) << "a netmail";
  auto everything = [&] {
    DirSnapshot all;
    for (const std::string& dir : {installation.FdDir, netmail, installation.BaseDir})
      for (const auto& [name, bytes] : TakeSnapshot(dir)) all[dir + "/" + name] = bytes;
    return all;
  };
  const DirSnapshot before = everything();

  const CommandLineCase cases[] = {
      {{"-h"}, Answer::Usage, ""},
      {{"-H"}, Answer::Usage, ""},
      {{"/h"}, Answer::Usage, ""},
      {{"/H"}, Answer::Usage, ""},
      {{"-?"}, Answer::Usage, ""},
      {{"/?"}, Answer::Usage, ""},
      {{"-help"}, Answer::Usage, ""},
      {{"--help"}, Answer::Usage, ""},
      {{"-HELP"}, Answer::Usage, ""},
      {{"-b", "-help"}, Answer::Usage, ""},
      {{"-b", "-f", "-j", "-l", "-n", "--help"}, Answer::Usage, ""},
      {{"-version"}, Answer::Version, ""},
      {{"--version"}, Answer::Version, ""},
      {{"-V"}, Answer::Version, ""},
      {{"-b", "--Version"}, Answer::Version, ""},
      {{"-pack"}, Answer::Refusal, "zelvora: -pack is not a switch; did you mean --pack?"},
      {{"-b", "/Pack"}, Answer::Refusal, "zelvora: /Pack is not a switch; did you mean --pack?"},
      {{"-purge-days=30"}, Answer::Refusal, "zelvora: -purge-days=30 is not a switch; did you mean --purge-days=30?"},
      {{"-b", "-f", "-j", "-l", "-n", "-pack"}, Answer::Refusal, "zelvora: -pack is not a switch; did you mean --pack?"},
      // Stray words and unknown letters select nothing: refused, not taken for a run of the defaults.
      {{"pack"}, Answer::Refusal, "zelvora: pack is not a switch"},
      {{"-x"}, Answer::Refusal, "zelvora: -x is not a switch"},
      {{"-"}, Answer::Refusal, "zelvora: \"-\" is not a switch"},
      {{"-b", "extra", "words"}, Answer::Refusal, "zelvora: extra is not a switch"},
      {{"--dry-run", "pack", "-x", "extra"}, Answer::Refusal, "zelvora: pack is not a switch"},
      {{"--pack", "--pack"}, Answer::Refusal, "zelvora: --pack is given twice"},
      {{"--purge-days=30", "-b", "--purge-days=60"}, Answer::Refusal, "zelvora: --purge-days is given twice"},
      {{"--dry-run", "-b", "--dry-run"}, Answer::Refusal, "zelvora: --dry-run is given twice"},
  };
  for (const CommandLineCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Args));
    RunOutcome outcome = RunProgram(ZELVORA_BINARY, c.Args);
    switch (c.Expected) {
      case Answer::Usage:
        EXPECT_EQ(outcome.ExitCode, 0);
        EXPECT_EQ(outcome.Output.rfind("Zelvora [2.2]  Chronological message sort\n", 0), 0u) << outcome.Output;
        EXPECT_NE(outcome.Output.find("--purge-days=N"), std::string::npos);
        EXPECT_EQ(outcome.Errors, "");
        break;
      case Answer::Version:
        EXPECT_EQ(outcome.ExitCode, 0);
        EXPECT_EQ(outcome.Output, "Zelvora [2.2]\n");
        EXPECT_EQ(outcome.Errors, "");
        break;
      case Answer::Refusal:
        EXPECT_EQ(outcome.ExitCode, 1);
        EXPECT_EQ(outcome.Output, "");
        EXPECT_EQ(outcome.Errors, std::string(c.Refusal) + "\nzelvora --help lists the switches.\n");
        break;
    }
    EXPECT_EQ(everything(), before);
  }
}

// The two-character rule still holds: -Brief is -b, and the run sorts with backups.
TEST(CommandLine, BriefWordStillSortsWithBackups) {
  Installation installation;
  installation.Sandbox.MakeDirectory(installation.Sandbox.DriveC, "FD/NETMAIL");
  installation.Write(UnsortedBase());
  DirSnapshot before = TakeSnapshot(installation.BaseDir);
  RunOutcome outcome = RunProgram(ZELVORA_BINARY, {"-Brief"});
  EXPECT_EQ(outcome.ExitCode, 0) << outcome.Errors;
  EXPECT_EQ(outcome.Errors, "");
  DirSnapshot after = TakeSnapshot(installation.BaseDir);
  for (const char* stem : {"MSGHDR", "MSGIDX", "MSGINFO", "MSGTOIDX"}) {
    SCOPED_TRACE(stem);
    ASSERT_TRUE(after.count(std::string(stem) + ".BAK"));
    EXPECT_EQ(after.at(std::string(stem) + ".BAK"), before.at(std::string(stem) + ".BBS"));
  }
  EXPECT_NE(after.at("MSGHDR.BBS"), before.at("MSGHDR.BBS")) << "the base is sorted anew";
}

// Output that cannot be written (a full device) ends what only prints with exit code 1.
TEST(CommandLine, PrintingToAFullDeviceEndsWithExitOne) {
  Installation installation;
  installation.Sandbox.MakeDirectory(installation.Sandbox.DriveC, "FD/NETMAIL");
  installation.Write(UnsortedBase());
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--help"}, {"--version"}, {"--dry-run", "-b"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    std::string command = "FD='C:\\FD' '" + std::string(ZELVORA_BINARY) + "'";
    for (const std::string& arg : args) command += " '" + arg + "'";
    int written = std::system((command + " >/dev/null 2>/dev/null").c_str());
    ASSERT_TRUE(WIFEXITED(written) && WEXITSTATUS(written) == 0) << "it runs where it can write; " << written;
    int full = std::system((command + " >/dev/full 2>/dev/null").c_str());
    EXPECT_TRUE(WIFEXITED(full) && WEXITSTATUS(full) == 1) << full;
    // A reader that goes away at once: the write fails with EPIPE, not the process with SIGPIPE.
    int closed = std::system(("(sleep 0.3; " + command + " 2>/dev/null; echo $? >'" + installation.Sandbox.DriveC +
                              "/rc') | true").c_str());
    EXPECT_TRUE(WIFEXITED(closed)) << closed;
    std::ifstream rc(installation.Sandbox.DriveC + "/rc");
    std::string code;
    std::getline(rc, code);
    EXPECT_EQ(code, "1");
  }
}

}  // namespace
