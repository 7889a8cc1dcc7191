// A run on a host that is not kind to it: symbolic links planted where the program makes its
// files, a run as root on a base that belongs to another user, a standard error that is closed, a
// file size limit, few descriptors, no helper threads. Each ends in a good run or a clear line,
// with every message kept, nothing written where a link points and nothing left behind.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/dir_snapshot.h"
#include "fixtures/installation_fixture.h"
#include "fixtures/msgbase_fixture.h"
#include "fixtures/temp_dir.h"
#include "msgbase/records.h"
#include "platform/system/helper_thread_test_hooks.h"
#include "platform/system/work_pool_test_hooks.h"

namespace fs = std::filesystem;

namespace {

const char LinkRefused[] = "a symbolic link stands in its place";
const char Reclaimed[] = "zelvora: Deleted what an earlier run left behind: ";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Unsorted, with two badly dated messages to warn about and one long text (some 20 KB), so that
// a run writes every kind of file there is.
FixtureBase NeighbourBase() {
  FixtureBase base;
  base.Messages = {
      DatedMessage(2, "01-03-90", "10:00", "Late", std::string(20000, 'l')),
      BadlyDatedMessage(1, "piet jansen", "2:2401/17"),
      DatedMessage(1, "01-01-90", "09:00", "Early", "early"),
      BadlyDatedMessage(2, "klaas de vries", "2:2401/18"),
      DatedMessage(1, "01-02-90", "09:00", "Middle", std::string(300, 'm')),
  };
  LastReadTable pointers;
  for (int16_t& entry : pointers.LastRead) entry = 3;
  base.LastReadUsers = std::vector<LastReadTable>{pointers};
  base.EchoMailList = std::vector<uint16_t>{0, 2, 4};
  base.NetMailList = std::vector<uint16_t>{1};
  return base;
}

struct Neighbourhood {
  Installation Fido;
  std::string Netmail;
  Neighbourhood() {
    Netmail = Fido.Sandbox.MakeDirectory(Fido.Sandbox.DriveC, "FD/NETMAIL");
    Fido.Write(NeighbourBase());
  }
  std::string In(const std::string& dir) const {
    return dir == "MSGBASE" ? Fido.BaseDir : dir == "FD" ? Fido.FdDir : Netmail;
  }
};

// What a run must never leave: a .NEW file, the sort's work file, a netmail draft.
void ExpectNothingLeft(const Neighbourhood& place) {
  EXPECT_TRUE(FilesWithExtension(TakeSnapshot(place.Fido.BaseDir), ".NEW").empty());
  EXPECT_FALSE(fs::exists(place.Fido.BaseDir + "/SOWRK.$$$"));
  EXPECT_FALSE(fs::exists(place.Netmail + "/ZELVORA.TMP"));
}

// MSGINFO.BBS is one record, whatever the run did: nothing of standard error ever lands in it.
void ExpectMsgInfoIsARecord(const Neighbourhood& place) {
  EXPECT_EQ(fs::file_size(place.Fido.BaseDir + "/MSGINFO.BBS"), static_cast<uintmax_t>(MsgInfoRecordSize));
}

struct PlantedCase {
  const char* Dir;   // "MSGBASE", "FD" or "NETMAIL"
  const char* Name;  // the file the run would make there
  int ExitCode;
  const char* Said;  // what standard error must hold
  bool LinkStays;    // a refusal keeps the link; a leftover goes
};

}  // namespace

// A link at each name the program makes a file under, pointing at a file elsewhere or at nothing:
// a leftover the run may delete goes (the link, never its target); any other is refused with a
// line that names it. The target is never touched and a dangling link never becomes a file.
TEST(PlantedLinks, AreDeletedOrRefusedAndWhatTheyPointAtStaysAsItWas) {
  const PlantedCase cases[] = {
      {"MSGBASE", "MSGHDR.NEW", 0, "MSGHDR.NEW", false},
      {"MSGBASE", "MSGTXT.NEW", 0, "MSGTXT.NEW", false},
      {"MSGBASE", "MSGIDX.NEW", 0, "MSGIDX.NEW", false},
      {"MSGBASE", "LASTREAD.NEW", 0, "LASTREAD.NEW", false},
      {"MSGBASE", "ECHOMAIL.NEW", 0, "ECHOMAIL.NEW", false},
      {"MSGBASE", "NETMAIL.NEW", 0, "NETMAIL.NEW", false},
      {"MSGBASE", "SOWRK.$$$", 0, "SOWRK.$$$", false},
      {"NETMAIL", "ZELVORA.TMP", 0, "ZELVORA.TMP", false},
      {"MSGBASE", "ZELVORA.DAT", 1, "Zelvora.Dat: a symbolic link stands in its place", true},
      {"FD", "FDRESCAN.NOW", 0, "Fdrescan.Now: a symbolic link stands in its place", true},
      {"FD", "FD.LOG", 0, "Fd.Log: a symbolic link stands in its place", true},
  };
  for (bool dangling : {false, true}) {
    for (const PlantedCase& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + (dangling ? " -> nowhere" : " -> a file elsewhere"));
      Neighbourhood place;
      TempDir elsewhere;
      const std::string target = elsewhere.File("target");
      if (!dangling) std::ofstream(target, std::ios::binary) << "someone else's file";
      const DirSnapshot before = TakeTreeSnapshot(elsewhere.File(""));
      const DirSnapshot oldBase = FilesWithExtension(TakeSnapshot(place.Fido.BaseDir), ".BBS");
      const std::string link = place.In(c.Dir) + "/" + c.Name;
      fs::create_symlink(target, link);

      RunOutcome run = RunProgram(ZELVORA_BINARY, {"-n"});
      EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Errors;
      EXPECT_TRUE(Contains(run.Errors, c.Said)) << run.Errors;
      if (!c.LinkStays) {
        EXPECT_TRUE(Contains(run.Errors, Reclaimed)) << run.Errors;
      }
      EXPECT_EQ(TakeTreeSnapshot(elsewhere.File("")), before) << "the target as it was, nothing made where it points";
      EXPECT_EQ(fs::is_symlink(fs::symlink_status(link)), c.LinkStays);
      ExpectNothingLeft(place);
      ExpectMsgInfoIsARecord(place);
      const DirSnapshot base = FilesWithExtension(TakeSnapshot(place.Fido.BaseDir), ".BBS");
      if (c.ExitCode != 0) {
        EXPECT_TRUE(base == oldBase) << "a refused run changes nothing";
        EXPECT_TRUE(FilesWithExtension(TakeSnapshot(place.Netmail), ".MSG").empty()) << "no warning without its record";
      } else {
        EXPECT_TRUE(base != oldBase) << "the run went through";
        EXPECT_EQ(base.size(), oldBase.size());
      }
    }
  }
}

// A root run with umask 077 on a base of another user, mode 0664: every file of the base keeps
// that owner, group and mode; files that had no predecessor take the owner and group of their
// directory.
TEST(RootRun, LeavesTheBaseToItsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: only root can give files to another user";
  constexpr uid_t Owner = 4242;
  constexpr gid_t Group = 4343;
  Neighbourhood place;
  for (const std::string& dir : {place.Fido.FdDir, place.Netmail, place.Fido.BaseDir}) {
    ASSERT_EQ(chown(dir.c_str(), Owner, Group), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0775), 0);
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
      if (!entry.is_regular_file()) continue;
      ASSERT_EQ(chown(entry.path().c_str(), Owner, Group), 0);
      ASSERT_EQ(chmod(entry.path().c_str(), 0664), 0);
    }
  }
  const auto underUmask = [] { umask(077); };
  const auto expectOwned = [&](const std::string& dir, bool modeToo) {
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
      if (!entry.is_regular_file()) continue;
      struct stat st {};
      ASSERT_EQ(stat(entry.path().c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, Owner) << entry.path();
      EXPECT_EQ(st.st_gid, Group) << entry.path();
      if (modeToo) {
        EXPECT_EQ(st.st_mode & 07777, 0664u) << entry.path();
      }
    }
  };

  RunOutcome sorted = RunProgramPrepared(ZELVORA_BINARY, {"-b"}, underUmask);
  ASSERT_EQ(sorted.ExitCode, 0) << sorted.Errors;
  EXPECT_EQ(FilesWithExtension(TakeSnapshot(place.Fido.BaseDir), ".BAK").size(), 7u);
  expectOwned(place.Fido.BaseDir, true);

  // Warnings make files with no predecessor: the offender database, netmails, FDRESCAN.NOW.
  RunOutcome warned = RunProgramPrepared(ZELVORA_BINARY, {"-b", "-n"}, underUmask);
  ASSERT_EQ(warned.ExitCode, 0) << warned.Errors;
  ASSERT_TRUE(fs::exists(place.Fido.BaseDir + "/ZELVORA.DAT"));
  ASSERT_EQ(FilesWithExtension(TakeSnapshot(place.Netmail), ".MSG").size(), 2u);
  ASSERT_TRUE(fs::exists(place.Fido.FdDir + "/FDRESCAN.NOW"));
  expectOwned(place.Fido.BaseDir, false);
  expectOwned(place.Netmail, false);
  expectOwned(place.Fido.FdDir, false);
  for (const auto& [name, bytes] : TakeSnapshot(place.Fido.BaseDir)) {
    if (name == "ZELVORA.DAT") continue;
    struct stat st {};
    ASSERT_EQ(stat((place.Fido.BaseDir + "/" + name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0664u) << name;
  }
}

// ---- Limits of the process ----

class ProcessLimits : public ::testing::Test {
 protected:
  void ExpectUnchanged() const {
    EXPECT_TRUE(FilesWithExtension(TakeSnapshot(place.Fido.BaseDir), ".BBS") == oldBase) << "the base as it was";
    ExpectNothingLeft(place);
    ExpectMsgInfoIsARecord(place);
  }

  Neighbourhood place;
  DirSnapshot oldBase = FilesWithExtension(TakeSnapshot(place.Fido.BaseDir), ".BBS");
};

// A file size limit is a write that fails with its reason; with standard error closed the line
// goes nowhere, and never into a file of the base.
TEST_F(ProcessLimits, AFileSizeLimitIsAFailedWriteAndAClosedStandardErrorTakesNothing) {
  const auto limited = [] {
    struct rlimit limit {512, 512};  // less than the new MSGHDR.NEW takes
    setrlimit(RLIMIT_FSIZE, &limit);
  };
  RunOutcome run = RunProgramPrepared(ZELVORA_BINARY, {"-b"}, limited);
  EXPECT_EQ(run.ExitCode, 1) << run.Errors;
  EXPECT_TRUE(Contains(run.Errors, "file too large")) << run.Errors;
  ExpectUnchanged();

  RunOutcome silent = RunProgramPrepared(ZELVORA_BINARY, {"-b"}, [&limited] {
    limited();
    close(STDERR_FILENO);
  });
  EXPECT_EQ(silent.ExitCode, 1);
  EXPECT_TRUE(silent.Errors.empty());
  ExpectUnchanged();

  RunOutcome good = RunProgramPrepared(ZELVORA_BINARY, {"-b"}, [] { close(STDERR_FILENO); });
  EXPECT_EQ(good.ExitCode, 0);
  ExpectNothingLeft(place);
  ExpectMsgInfoIsARecord(place);
  EXPECT_TRUE(FilesWithExtension(TakeSnapshot(place.Fido.BaseDir), ".BBS") != oldBase) << "the run went through";
}

// Whatever the number of descriptors the run may open, it goes through or ends with a line, and
// leaves no file of its own behind.
TEST_F(ProcessLimits, FewDescriptorsEndInAGoodRunOrALineWithNothingLeft) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' run time needs descriptors of its own and fails in its own way without them";
#endif
  const DirSnapshot original = TakeSnapshot(place.Fido.BaseDir);
  int failed = 0;
  for (rlim_t descriptors = 4; descriptors <= 24; ++descriptors) {
    SCOPED_TRACE(std::to_string(descriptors) + " descriptors");
    RestoreSnapshot(original, place.Fido.BaseDir);
    RunOutcome run = RunProgramPrepared(ZELVORA_BINARY, {"-b", "-n"}, [descriptors] {
      struct rlimit limit {descriptors, descriptors};
      setrlimit(RLIMIT_NOFILE, &limit);
    });
    // With the fewest the dynamic loader cannot open the program's libraries: it never starts.
    if (run.ExitCode == 127 && Contains(run.Errors, "error while loading shared libraries")) {
      EXPECT_TRUE(TakeSnapshot(place.Fido.BaseDir) == original);
      continue;
    }
    EXPECT_TRUE(FilesWithExtension(TakeSnapshot(place.Fido.BaseDir), ".NEW").empty() &&
                !fs::exists(place.Fido.BaseDir + "/SOWRK.$$$") && !fs::exists(place.Netmail + "/ZELVORA.TMP"))
        << "left behind after: " << run.Errors;
    ExpectMsgInfoIsARecord(place);
    if (run.ExitCode == 0) continue;
    ++failed;
    EXPECT_EQ(run.ExitCode, 1) << run.Errors;
    EXPECT_TRUE(Contains(run.Errors, "zelvora: ")) << "a line says why";
    EXPECT_TRUE(FilesWithExtension(TakeSnapshot(place.Fido.BaseDir), ".BBS") == oldBase) << "the base as it was";
  }
  EXPECT_GT(failed, 0) << "some limit is too low for a run";
}

// Helper threads that cannot start leave their work to the program's own thread: the run writes
// the same base as with them.
TEST_F(ProcessLimits, NoHelperThreadsGiveTheSameBase) {
  const DirSnapshot original = TakeSnapshot(place.Fido.BaseDir);
  auto runWith = [](bool refused) {
    return RunInChild([refused] {
      SetHelperThreadsForTest(3);
      RefuseHelperThreadsForTest(refused);
      RunWholeRun({"-b"});
    });
  };
  RunOutcome helped = runWith(false);
  ASSERT_EQ(helped.ExitCode, 0) << helped.Errors;
  const DirSnapshot expected = TakeSnapshot(place.Fido.BaseDir);
  RestoreSnapshot(original, place.Fido.BaseDir);
  RunOutcome alone = runWith(true);
  EXPECT_EQ(alone.ExitCode, 0) << alone.Errors;
  EXPECT_TRUE(TakeSnapshot(place.Fido.BaseDir) == expected) << "the base differs";
}
