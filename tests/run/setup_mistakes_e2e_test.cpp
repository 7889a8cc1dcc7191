// Setup mistakes a sysop makes on a first run, each refused with a line that says what to fix and
// nothing of the installation touched: a drive map without its letter or with a missing
// directory, FD given as a host path, FD.SYS or the base not where the setup says.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/dir_snapshot.h"
#include "fixtures/installation_fixture.h"
#include "fixtures/msgbase_fixture.h"

namespace {

FixtureBase SmallBase() {
  FixtureBase base;
  base.Messages = {DatedMessage(1, "01-02-90", "12:00", "Second", "b"),
                   DatedMessage(1, "01-01-90", "12:00", "First", "a")};
  return base;
}

class SetupMistakeTest : public ::testing::Test {
 protected:
  // Every file of the installation: the FrontDoor directory, its netmail folder and the base.
  DirSnapshot Everything() const {
    DirSnapshot all;
    for (const std::string dir : {"FD", "FD/NETMAIL", "MSGBASE"})
      for (const auto& [name, bytes] : TakeSnapshot(installation.Sandbox.DriveC + "/" + dir)) all[dir + "/" + name] = bytes;
    return all;
  }
  // The text with every "{C}" replaced by the host directory of drive C:.
  std::string WithDriveC(std::string text) const {
    for (size_t at; (at = text.find("{C}")) != std::string::npos;) text.replace(at, 3, installation.Sandbox.DriveC);
    return text;
  }

  Installation installation;
};

struct MistakeCase {
  const char* Name;
  std::vector<EnvironmentChange> Changes;  // values with "{C}" for drive C:'s host directory
  const char* QuickBbsPath;                // of FD.SYS
  const char* Line;                        // on standard error, with "{C}"
};

TEST_F(SetupMistakeTest, EachMistakeIsNamedAndNothingIsTouched) {
  const MistakeCase cases[] = {
      {"a map without the drive letter", {{"ZELVORA_DRIVES", "{C}"}}, "C:\\MSGBASE",
       "zelvora: ZELVORA_DRIVES entry \"{C}\" is not a drive and a directory such as C=/srv/fido\n"},
      {"a drive mapped to a missing directory", {{"ZELVORA_DRIVES", "C={C}/fido"}}, "C:\\MSGBASE",
       "zelvora: ZELVORA_DRIVES entry \"C={C}/fido\" maps C: to {C}/fido, which does not exist\n"},
      {"FD as a host path on no drive", {{"FD", "/opt/frontdoor"}}, "C:\\MSGBASE",
       "zelvora: FD names the host directory /opt/frontdoor, which is on no drive; FD takes a DOS path such "
       "as C:\\FD\n"},
      {"no FD and no FD.SYS in the start directory", {{"FD", ""}}, "C:\\MSGBASE",
       "zelvora: No FD.SYS in C:\\: cd to the FrontDoor directory or set FD (looked for {C}/FD.SYS; ZELVORA_DRIVES "
       "maps C: to {C})\n"},
      {"FD.SYS not where FD says", {{"FD", "C:\\FIDO"}}, "C:\\MSGBASE",
       "zelvora: Unable to open C:\\Fido\\Fd.Sys (looked for {C}/FIDO/FD.SYS; ZELVORA_DRIVES maps C: to {C})\n"},
      {"FD on a drive that is not mapped", {{"FD", "D:\\FD"}}, "C:\\MSGBASE",
       "zelvora: Unable to open D:\\Fd\\Fd.Sys: drive D: is not mapped (ZELVORA_DRIVES=C={C})\n"},
      {"the base not where FD.SYS says", {}, "C:\\MSGBASES",
       "zelvora: Unable to open the QuickBBS files in C:\\Msgbases (looked for {C}/MSGBASES; ZELVORA_DRIVES maps "
       "C: to {C})\n"},
  };
  installation.Sandbox.MakeDirectory(installation.Sandbox.DriveC, "FD/NETMAIL");
  for (const MistakeCase& c : cases) {
    SCOPED_TRACE(c.Name);
    installation.Fd.QuickBbsPath = c.QuickBbsPath;
    installation.Write(SmallBase());
    DirSnapshot before = Everything();
    std::vector<EnvironmentChange> changes;
    for (const EnvironmentChange& change : c.Changes) changes.push_back({change.Name, WithDriveC(change.Value)});
    RunOutcome outcome = RunProgram(ZELVORA_BINARY, {"-b"}, changes);
    EXPECT_EQ(outcome.ExitCode, 1);
    EXPECT_EQ(outcome.Errors, WithDriveC(c.Line));
    EXPECT_EQ(Everything(), before);
  }
}

// A host path in FD that lies on a mapped drive is the sysop's FrontDoor directory all the same.
TEST_F(SetupMistakeTest, FdAsAHostPathOnADriveIsUsed) {
  installation.Write(SmallBase());
  RunOutcome outcome = RunProgram(ZELVORA_BINARY, {"-b"}, {{"FD", installation.FdDir + "/"}});
  EXPECT_EQ(outcome.ExitCode, 0) << outcome.Errors;
  EXPECT_EQ(outcome.Errors, "");
  EXPECT_TRUE(std::filesystem::exists(installation.BaseDir + "/MSGHDR.BAK"));
}

}  // namespace
