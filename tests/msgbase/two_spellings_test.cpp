// Runs on a directory where a file stands in two spellings (a DOS emulator's MSGHDR.BBS beside a
// Linux reader's msghdr.bbs): the run refuses before it touches anything. And the plain line that
// carries a message built from file contents.
#include "msgbase/two_spellings.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/frontdoor_setup.h"
#include "core/run_state.h"
#include "fixtures/dir_snapshot.h"
#include "fixtures/dos_sandbox.h"
#include "fixtures/installation_fixture.h"
#include "fixtures/msgbase_fixture.h"
#include "msgbase/new_files.h"
#include "platform/files/dos_fs.h"
#include "run/fatal_test_hooks.h"

namespace fs = std::filesystem;

namespace {

FixtureMessage Message(int board, const char* date, const char* subject) {
  FixtureMessage message;
  message.Board = board;
  message.Date = date;
  message.Subject = subject;
  message.Text = std::string("text of ") + subject;
  return message;
}

// A small upper-case base out of order, with a last-read table and a subject replacement list.
FixtureBase DosBase() {
  FixtureBase base;
  base.Messages = {Message(2, "01-03-90", "late"), Message(1, "01-02-90", "second"),
                   Message(1, "01-01-90", "first")};
  LastReadTable table;
  table.LastRead[0] = 2;
  base.LastReadUsers = std::vector<LastReadTable>{table};
  return base;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

// What a Linux reader leaves when it finds no lower-case files: an empty base of its own.
void AddEmptyLowerCaseBase(const fs::path& dir) {
  for (const char* name : {"msghdr.bbs", "msgidx.bbs", "msgtoidx.bbs", "msgtxt.bbs", "lastread.bbs"})
    WriteFile(dir / name, "");
  WriteFile(dir / "msginfo.bbs", std::string(406, '\0'));
}

std::string Refusal(const std::string& directory, const std::string& pairs) {
  return "zelvora: Two spellings of the same file in " + directory + ": " + pairs +
         "; keep one spelling (see README)\n";
}

class TwoSpellingsRunTest : public ::testing::Test {
 protected:
  RunOutcome Run(const std::vector<std::string>& args) { return RunProgram(ZELVORA_BINARY, args); }
  fs::path Base() const { return installation.BaseDir; }
  fs::path Fd() const { return installation.FdDir; }
  // The run ends with the message and leaves both directories byte for byte as they were.
  void ExpectRefusal(const std::vector<std::string>& args, const std::string& errors) {
    DirSnapshot base = TakeSnapshot(Base());
    DirSnapshot fd = TakeSnapshot(Fd());
    RunOutcome outcome = Run(args);
    EXPECT_EQ(outcome.ExitCode, 1);
    EXPECT_EQ(outcome.Errors, errors);
    EXPECT_EQ(TakeSnapshot(Base()), base);
    EXPECT_EQ(TakeSnapshot(Fd()), fd);
  }

  Installation installation;
};

TEST_F(TwoSpellingsRunTest, AnEmptyLowerCaseBaseBesideTheUpperCaseOneIsRefused) {
  installation.Write(DosBase());
  WriteFile(Base() / "ZELVORA.TXT", "RE:\r\n");
  AddEmptyLowerCaseBase(Base());
  for (const char* switches : {"-b", "-f"}) {
    SCOPED_TRACE(switches);
    ExpectRefusal({switches}, Refusal("C:\\Msgbase",
                                      "MSGHDR.BBS and msghdr.bbs, MSGIDX.BBS and msgidx.bbs, MSGINFO.BBS and "
                                      "msginfo.bbs, MSGTOIDX.BBS and msgtoidx.bbs, MSGTXT.BBS and msgtxt.bbs, "
                                      "LASTREAD.BBS and lastread.bbs"));
  }
}

struct SingleCase {
  const char* Name;
  const char* Directory;  // "base" or "fd"
  std::vector<std::string> Extra;  // written beside the installation
  const char* Shown;       // the directory in the message
  const char* Pairs;
};

class SingleDuplicateTest : public TwoSpellingsRunTest, public ::testing::WithParamInterface<SingleCase> {};

TEST_P(SingleDuplicateTest, OneFileInTwoSpellingsIsEnough) {
  const SingleCase& c = GetParam();
  installation.Write(DosBase());
  WriteFile(Base() / "ZELVORA.TXT", "RE:\r\n");
  fs::path dir = std::string(c.Directory) == "fd" ? Fd() : Base();
  for (const std::string& name : c.Extra) WriteFile(dir / name, "");
  ExpectRefusal({"-b"}, Refusal(c.Shown, c.Pairs));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SingleDuplicateTest,
    ::testing::Values(
        SingleCase{"LastRead", "base", {"lastread.bbs"}, "C:\\Msgbase", "LASTREAD.BBS and lastread.bbs"},
        SingleCase{"ReplacementList", "base", {"zelvora.txt"}, "C:\\Msgbase", "ZELVORA.TXT and zelvora.txt"},
        // Three spellings of one file, and the export lists of an editor in both spellings.
        SingleCase{"ThreeSpellingsAndExportLists",
                   "base",
                   {"Msghdr.Bbs", "msghdr.bbs", "ECHOMAIL.BBS", "echomail.bbs", "NETMAIL.BBS", "netmail.BBS"},
                   "C:\\Msgbase",
                   "MSGHDR.BBS, Msghdr.Bbs and msghdr.bbs, ECHOMAIL.BBS and echomail.bbs, NETMAIL.BBS and "
                   "netmail.BBS"},
        SingleCase{"WarningFiles", "base", {"ZELVORA.MSG", "zelvora.msg", "zelvora.dat", "ZELVORA.DAT"},
                   "C:\\Msgbase", "ZELVORA.MSG and zelvora.msg, ZELVORA.DAT and zelvora.dat"},
        SingleCase{"FdSys", "fd", {"fd.sys"}, "C:\\Fd", "FD.SYS and fd.sys"},
        SingleCase{"FolderSys", "fd", {"folder.sys"}, "C:\\Fd", "FOLDER.SYS and folder.sys"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The refusal comes before an unfinished rotation is settled: with lastread.bbs beside
// LASTREAD.BBS, finishing it would give the new pointers to one of two bases. Nor is a rotation
// finished from .NEW files in two spellings.
TEST_F(TwoSpellingsRunTest, AnUnfinishedRotationIsNotSettledBesideASecondSpelling) {
  installation.Write(DosBase());
  RunOutcome sorted = Run({"-b"});
  ASSERT_EQ(sorted.ExitCode, 0) << sorted.Errors;
  // The state of a rotation stopped after the old files became backups: the new base under .NEW.
  for (const char* stem : {"MSGHDR", "MSGIDX", "MSGINFO", "MSGTOIDX"})
    fs::rename(Base() / (std::string(stem) + ".BBS"), Base() / (std::string(stem) + ".NEW"));
  WriteFile(Base() / "lastread.bbs", "");
  ExpectRefusal({"-b"}, Refusal("C:\\Msgbase", "LASTREAD.BBS and lastread.bbs"));

  // A .NEW file in two spellings: which one is the new base is not for the run to guess.
  fs::remove(Base() / "lastread.bbs");
  WriteFile(Base() / "msghdr.new", "");
  ExpectRefusal({"-b"}, "zelvora: Unfinished rotation: the base is in MSG*.BBS, MSG*.BAK and MSG*.NEW; see README\n");

  // Without the second spellings the same files are a rotation to finish.
  fs::remove(Base() / "msghdr.new");
  RunOutcome settled = Run({"-b"});
  EXPECT_EQ(settled.ExitCode, 0);
  EXPECT_EQ(settled.Errors, "zelvora: An interrupted rotation was finished: the new base is in MSG*.BBS\n");
}

// Leftovers of an earlier run in another spelling than the base, two of them symbolic links to
// files of the base: clearing them removes the leftovers (the links themselves), never a .BBS file.
TEST_F(TwoSpellingsRunTest, ClearingStaleNewAndBakFilesNeverTouchesABbsFile) {
  FixtureBase base = DosBase();
  base.NameCase = FixtureNameCase::Lower;
  installation.Write(base);
  DirSnapshot clean = TakeSnapshot(Base());
  RunOutcome first = Run({"-b"});
  ASSERT_EQ(first.ExitCode, 0) << first.Errors;
  DirSnapshot expected = TakeSnapshot(Base());
  RestoreSnapshot(clean, Base());

  WriteFile(Base() / "MSGHDR.BAK", "stale");
  WriteFile(Base() / "MsgIdx.New", "stale");
  ASSERT_EQ(symlink("msgtxt.bbs", (Base() / "MSGTXT.NEW").c_str()), 0);
  ASSERT_EQ(symlink("msginfo.bbs", (Base() / "MSGINFO.BAK").c_str()), 0);
  RunOutcome second = Run({"-b"});
  ASSERT_EQ(second.ExitCode, 0) << second.Errors;
  EXPECT_EQ(TakeSnapshot(Base()), expected);
  EXPECT_FALSE(fs::is_symlink(Base() / "MSGTXT.NEW"));
  EXPECT_FALSE(fs::is_symlink(Base() / "MSGINFO.BAK"));
}

// The deletion of half-written files after a fatal error takes a link for what it is: one the run
// did not make itself stays, and so does its target (the reclaim at the start of a run, under the
// lock, is where such a link goes).
TEST(HalfWrittenLinksTest, ALinkNamedLikeANewFileStaysWithItsTarget) {
  DosSandbox sandbox;
  std::string dir = sandbox.MakeDirectory(sandbox.DriveC, "MSGBASE");
  WriteFile(fs::path(dir) / "msghdr.bbs", "the base");
  ASSERT_EQ(symlink("msghdr.bbs", (fs::path(dir) / "MSGHDR.NEW").c_str()), 0);
  ASSERT_EQ(symlink("msghdr.bbs", (fs::path(dir) / "lastread.new").c_str()), 0);
  FrontDoorSetup.QuickBbsPath = "C:\\MSGBASE";
  NewFiles.Disposable = true;
  DeleteHalfWrittenFiles();
  EXPECT_EQ(TakeSnapshot(dir), (DirSnapshot{{"msghdr.bbs", "the base"}, {"MSGHDR.NEW", "the base"}, {"lastread.new", "the base"}}));
  FrontDoorSetup = FrontDoorSetupRecord();
}

TEST(TwoSpellingsMessageTest, NamesEveryGroupInTheDisplayFormOfTheDirectory) {
  EXPECT_EQ(TwoSpellingsMessage("C:\\MSGBASE", {{"MSGHDR.BBS", "msghdr.bbs"}}),
            "Two spellings of the same file in C:\\Msgbase: MSGHDR.BBS and msghdr.bbs; keep one spelling (see README)");
  EXPECT_EQ(TwoSpellingsMessage("D:\\BBS\\MSG_BASE", {{"A", "a"}, {"B", "b", "bB"}}),
            "Two spellings of the same file in D:\\Bbs\\Msg_Base: A and a, B, b and bB; keep one spelling (see "
            "README)");
}

// A path from FD.SYS with control characters and code page 437 letters in the message: one line,
// the control characters as "?", the letters in UTF-8 under a UTF-8 locale.
TEST_F(TwoSpellingsRunTest, AMessageFromFileContentsIsOneCleanLine) {
  installation.Fd.SystemPath = "C:\\FD\\\x84rger\x01\r\n\x1B[2J\x7F";
  installation.Write(DosBase());
  const char* saved = getenv("LC_ALL");
  std::string keep = saved ? saved : "";
  setenv("LC_ALL", "C.UTF-8", 1);
  RunOutcome outcome = Run({"-b"});
  if (saved) {
    setenv("LC_ALL", keep.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
  EXPECT_EQ(outcome.ExitCode, 1);
  const std::string start = "zelvora: Unable to locate C:\\Fd\\\xC3\xA4rger????[2j?\\Folder.Sys (looked for ";
  EXPECT_EQ(outcome.Errors.substr(0, start.size()), start);
  EXPECT_NE(outcome.Errors.find("\xC3\xA4rger????[2J?/FOLDER.SYS; ZELVORA_DRIVES maps C: to "), std::string::npos)
      << outcome.Errors;
  EXPECT_EQ(outcome.Errors.find('\n'), outcome.Errors.size() - 1) << "one line";
}

}  // namespace
