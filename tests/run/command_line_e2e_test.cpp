// What a newcomer types first, run as cron runs the program on a test installation: every form of
// a help or version request, and every long switch typed with one dash, ends before anything is
// read or written. The base, FD.LOG and the netmail folder stay as they were, byte for byte.
#include <gtest/gtest.h>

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

}  // namespace
