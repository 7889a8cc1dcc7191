/*
 * Drives the step that puts a freshly sorted message base in place of the old one: .NEW files take
 * the .BBS names, and the old files become .BAK or are deleted. The fixture lays both bases out on
 * a sandbox drive and sets the global records that the rotation reads, then the tests compare
 * directory snapshots from before and after. Further tests break single steps, resume a rotation
 * that was cut off half way, and run sort and rotation again in the same process after a fatal
 * error. NewFiles.Disposable runs through most of them: it tells whether the .NEW files may be
 * deleted, which must not hold while they are the only whole base.
 */
#include "msgbase/new_files.h"
#include "rotation/rotation.h"
#include "sortphase/sort_phase.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/frontdoor_setup.h"
#include "core/run_state.h"
#include "fixtures/dir_snapshot.h"
#include "fixtures/dos_sandbox.h"
#include "fixtures/fake_terminal.h"
#include "fixtures/frontdoor_fixture.h"
#include "fixtures/installation_fixture.h"
#include "fixtures/msgbase_fixture.h"
#include "fixtures/temp_dir.h"
#include "msgbase/export_lists.h"
#include "msgbase/file_set_names.h"
#include "platform/system/dos_clock.h"
#include "platform/files/dos_fs.h"
#include "faultfs/fault_fs.h"
#include "platform/system/dos_memory.h"
#include "rotation/interrupted_rotation.h"
#include "run/fatal_test_hooks.h"
#include "sort/sort_engine.h"
#include "sort/sort_engine_test_hooks.h"
#include "sortphase/sort_item.h"

namespace fs = std::filesystem;

namespace {

// The message files proper. MSGTXT is the special one: it is replaced only when the text is
// packed, and otherwise the old text file goes on serving the new base.
const char* const AllStems[] = {"MSGHDR", "MSGIDX", "MSGINFO", "MSGTOIDX", "MSGTXT"};
// The export lists are rotated in every case, packed or not. LASTREAD stands in neither array, and
// the tests that need it write it themselves.
const char* const ListStems[] = {"ECHOMAIL", "NETMAIL"};

std::string Spelled(const std::string& upper, FixtureNameCase nameCase) {
  return FixtureFileName(upper, nameCase);
}


// Both bases carry export lists; the new ones name the new base's one header.
FixtureBase OldBase() {
  FixtureBase base;
  base.EchoMailList = std::vector<uint16_t>{0, 2};
  // The two lists together name each of the three headers once: 0 and 2 as echomail, 1 as netmail.
  base.NetMailList = std::vector<uint16_t>{1};
  for (int i = 0; i < 3; ++i) {
    FixtureMessage message;
    message.Subject = "Old " + std::to_string(i);
    // Each text is 300 bytes of its own letter, against five bytes in the new base, so old and new
    // files cannot be mistaken for each other and a packed base comes out smaller.
    message.Text = std::string(300, static_cast<char>('a' + i));
    base.Messages.push_back(message);
  }
  return base;
}

FixtureBase NewBase() {
  FixtureBase base;
  base.EchoMailList = std::vector<uint16_t>{0};
  // An empty list is still set, so that a list file exists; WriteBases renames NETMAIL.BBS and
  // would throw if it were missing.
  base.NetMailList = std::vector<uint16_t>{};
  FixtureMessage message;
  message.Subject = "New";
  message.Text = "short";
  base.Messages.push_back(message);
  return base;
}

// C:\MSGBASE holding an old base under .BBS names and the new one of a finished sort phase under
// .NEW names (MSGTXT.NEW only when packed, export lists always), all in one spelling; FrontDoor in
// C:\FD.
class FileSetTest : public ::testing::Test {
 protected:
  // The global records outlive a single test, so the ones used here are filled anew. Disposable
  // starts as true, the state in which the rotation finds a whole old base with new files beside
  // it.
  void SetUp() override {
    baseDir = sandbox.MakeDirectory(sandbox.DriveC, "MSGBASE");
    fdDir = sandbox.MakeDirectory(sandbox.DriveC, "FD");
    FrontDoorSetup = FrontDoorSetupRecord();
    FrontDoorSetup.QuickBbsPath = "C:\\MSGBASE";
    FrontDoorSetup.QuickBbsDrive = 'C';
    FrontDoorSetup.SystemPath = "C:\\FD";
    RunState.StartDrive = 'C';
    RunState.StartDirectory = "C:\\";
    NewFiles.Disposable = true;
  }

  // Builds the new base under .BBS names in a scratch directory, then moves it in as .NEW, since
  // the fixture writer knows only .BBS names. The move is a plain rename, so the scratch directory
  // must be on the same file system as the sandbox. It may be called again in one test to lay out
  // a fresh pair of bases.
  void WriteBases(FixtureNameCase nameCase, bool packed) {
    FixtureBase old = OldBase();
    old.NameCase = nameCase;
    ASSERT_TRUE(WriteFixtureBase(baseDir, old));
    TempDir scratch;
    FixtureBase fresh = NewBase();
    fresh.NameCase = nameCase;
    ASSERT_TRUE(WriteFixtureBase(scratch.Path, fresh));
    for (const char* stem : AllStems) {
      // Without packing there is no new text file, and the rotation has to leave MSGTXT.BBS where
      // it is.
      if (std::string(stem) == "MSGTXT" && !packed) continue;
      fs::rename(fs::path(scratch.Path) / Spelled(std::string(stem) + ".BBS", nameCase),
                 fs::path(baseDir) / Spelled(std::string(stem) + ".NEW", nameCase));
    }
    for (const char* stem : ListStems) {
      fs::rename(fs::path(scratch.Path) / Spelled(std::string(stem) + ".BBS", nameCase),
                 fs::path(baseDir) / Spelled(std::string(stem) + ".NEW", nameCase));
    }
    for (int slot = 0; slot < ExportListKinds; ++slot) NewFiles.Ready[FirstExportListKind + slot] = true;
    // Both snapshots are taken before the rotation and keyed by stem without extension. What was
    // MSGHDR.NEW can therefore be compared directly with the later MSGHDR.BBS. Files a test adds
    // after this call are not in them.
    oldFiles = FilesWithExtension(TakeSnapshot(baseDir), ".BBS");
    newFiles = FilesWithExtension(TakeSnapshot(baseDir), ".NEW");
    RunOptions.PackText = packed;
    LearnFileSetNames("C:\\MSGBASE");
  }

  std::string Host(const std::string& name) const { return (fs::path(baseDir) / name).string(); }

  DosSandbox sandbox;
  std::string baseDir;
  std::string fdDir;
  DirSnapshot oldFiles;  // by stem, as spelt on the disk
  DirSnapshot newFiles;
};

// PackText decides whether MSGTXT takes part, KeepBackups whether the old files stay as .BAK, and
// NameCase how every name on the disk is spelt.
struct RotationCase {
  const char* Name;
  bool KeepBackups;
  bool PackText;
  FixtureNameCase NameCase;
};

class RotationTest : public FileSetTest, public ::testing::WithParamInterface<RotationCase> {};

// Each case starts with stale backups on the disk, so that it also shows that backups of two
// different runs are never left mixed.
TEST_P(RotationTest, NewFilesTakeTheOldNamesAndOldFilesBecomeBackupsOrGo) {
  const RotationCase& c = GetParam();
  WriteBases(c.NameCase, c.PackText);
  // Backups of an earlier run, MSGTXT.BAK among them also when the text is not rotated.
  for (const char* stem : AllStems) {
    std::ofstream(Host(Spelled(std::string(stem) + ".BAK", c.NameCase))) << "earlier backup";
  }
  std::ofstream(Host(Spelled("NETMAIL.BAK", c.NameCase))) << "earlier backup";
  // There is no LASTREAD.NEW here, so the pointers must keep both name and content, and no backup
  // of them is expected.
  std::ofstream(Host(Spelled("LASTREAD.BBS", c.NameCase))) << "pointers";
  RunOptions.KeepBackups = c.KeepBackups;

  ASSERT_EQ(FatalMessageOf([] { RotateFileSet(); }), "");

  DirSnapshot after = TakeSnapshot(baseDir);
  DirSnapshot expectedBbs = newFiles;
  std::string textStem = Spelled("MSGTXT", c.NameCase);
  // An unpacked run expects the old text under its old name beside the new headers and indexes.
  if (!c.PackText) expectedBbs[textStem] = oldFiles[textStem];
  expectedBbs[Spelled("LASTREAD", c.NameCase)] = "pointers";
  EXPECT_EQ(FilesWithExtension(after, ".BBS"), expectedBbs);
  EXPECT_TRUE(FilesWithExtension(after, ".NEW").empty());
  DirSnapshot expectedBak;
  if (c.KeepBackups) {
    expectedBak = oldFiles;
    // The text was not rotated, so it has no backup, and the earlier MSGTXT.BAK must be gone as
    // well: it would not belong to the other backups.
    if (!c.PackText) expectedBak.erase(textStem);
  }
  EXPECT_EQ(FilesWithExtension(after, ".BAK"), expectedBak);
  EXPECT_TRUE(NamesInOneCase(after, c.NameCase == FixtureNameCase::Lower));
  // Once the new files carry the .BBS names they are the base, and nothing may delete them as
  // leftovers any more.
  EXPECT_FALSE(NewFiles.Disposable);
}

INSTANTIATE_TEST_SUITE_P(Cases, RotationTest,
                         ::testing::Values(RotationCase{"Delete", false, false, FixtureNameCase::Upper},
                                           RotationCase{"Keep", true, false, FixtureNameCase::Upper},
                                           RotationCase{"DeletePacked", false, true, FixtureNameCase::Lower},
                                           RotationCase{"KeepPackedLower", true, true, FixtureNameCase::Lower},
                                           RotationCase{"KeepLower", true, false, FixtureNameCase::Lower}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A failed step of the rotation: the message says where the base is, and the .NEW files are
// released for deletion only while the old base is still whole.
struct RotationFailure {
  const char* Name;
  bool KeepBackups;
  const char* Prepare;  // what goes wrong: "ro:<file>" made read-only, "rm:<file>" removed, "dir:<file>" a directory
  const char* Message;
  bool StillDisposable;
};

class RotationFailureTest : public FileSetTest, public ::testing::WithParamInterface<RotationFailure> {};

// Prepare is split at the colon into an action and a file name. The damage is done before the
// first snapshot, so a case that must change nothing can compare whole directories.
TEST_P(RotationFailureTest, EndsWithTheMessageThatNamesTheBase) {
  const RotationFailure& f = GetParam();
  WriteBases(FixtureNameCase::Upper, false);
  std::string prepare = f.Prepare;
  std::string what = prepare.substr(0, prepare.find(':'));
  std::string file = Host(prepare.substr(prepare.find(':') + 1));
  if (what == "ro") {
    if (!fs::exists(file)) std::ofstream(file) << "earlier backup";
    // On the host the mode of a file does not stop its removal, only that of its directory does.
    // The expected failure thus depends on the rotation's delete honouring the read-only attribute
    // as DOS does.
    chmod(file.c_str(), 0444);
  }
  if (what == "rm") fs::remove(file);
  if (what == "dir") fs::create_directory(file);
  RunOptions.KeepBackups = f.KeepBackups;
  DirSnapshot before = TakeSnapshot(baseDir);

  EXPECT_EQ(FatalMessageOf([] { RotateFileSet(); }), f.Message);
  EXPECT_EQ(NewFiles.Disposable, f.StillDisposable);
  DirSnapshot after = TakeSnapshot(baseDir);
  // Disposable may stay true only if the failure came before the first change to the old base;
  // then both bases are still complete.
  if (f.StillDisposable) {
    EXPECT_EQ(after, before) << "nothing of the base was touched";
  } else {
    // Every message is still on the disk: the new base whole under .NEW and new .BBS names.
    for (const auto& [stem, bytes] : newFiles) {
      if (what == "rm" && prepare.find(stem) != std::string::npos) continue;  // taken away by the test
      // A new file may have been stopped on either side of its rename, so it is looked up as .NEW
      // first and as .BBS otherwise. An old .BBS file left under that name would fail the
      // comparison by its content.
      std::string found = after.count(stem + ".NEW") ? after[stem + ".NEW"] : after[stem + ".BBS"];
      EXPECT_EQ(found, bytes) << stem;
    }
  }
  chmod(file.c_str(), 0644);
}

// The cases follow the order of the steps. The stale MSGTXT.BAK goes before any old file, and
// MSGHDR is the first old file, so both failures leave the old base whole; at MSGIDX it no longer
// is. A missing NETMAIL.NEW or MSGHDR.NEW stops the run while the new message files are all still
// .NEW, but at MSGTOIDX some already bear .BBS names, and the message says so.
INSTANTIATE_TEST_SUITE_P(
    Cases, RotationFailureTest,
    ::testing::Values(
        RotationFailure{"OldBackupStays", false, "ro:MSGTXT.BAK", "Unable to delete C:\\Msgbase\\Msgtxt.Bak", true},
        RotationFailure{"FirstOldFileStays", false, "ro:MSGHDR.BBS", "Unable to delete the old QuickBBS message files",
                        true},
        RotationFailure{"LaterOldFileStays", false, "ro:MSGIDX.BBS",
                        "Unable to delete the old QuickBBS message files; the new base is in MSG*.NEW", false},
        RotationFailure{"BackupNameTaken", true, "dir:MSGINFO.BAK",
                        "Unable to rename the old QuickBBS message files; the new base is in MSG*.NEW", false},
        RotationFailure{"ListBackupNameTaken", true, "dir:ECHOMAIL.BAK",
                        "Unable to rename the old QuickBBS message files; the new base is in MSG*.NEW", false},
        RotationFailure{"NewListMissing", false, "rm:NETMAIL.NEW",
                        "Unable to rename the new QuickBBS message files; the new base is in MSG*.NEW", false},
        RotationFailure{"FirstNewFileMissing", false, "rm:MSGHDR.NEW",
                        "Unable to rename the new QuickBBS message files; the new base is in MSG*.NEW", false},
        RotationFailure{"LaterNewFileMissing", false, "rm:MSGTOIDX.NEW",
                        "Unable to rename the new QuickBBS message files; base in MSG*.BBS and MSG*.NEW", false}),
    [](const auto& info) { return std::string(info.param.Name); });

// Covers the figures for the closing summary and the request file for FrontDoor. The base size is
// set by hand because no sort phase runs here to count it.
TEST_F(FileSetTest, SpaceSavedAndRescanRequestAfterTheRotation) {
  WriteBases(FixtureNameCase::Upper, true);
  // The size of the base counts the MSG*.BBS files only.
  auto messageFileBytes = [](const DirSnapshot& files) {
    int32_t total = 0;
    for (const auto& [stem, bytes] : files)
      if (stem.rfind("MSG", 0) == 0) total += static_cast<int32_t>(bytes.size());
    return total;
  };
  RunCounters.MessageBaseSize = messageFileBytes(oldFiles);
  int32_t after = messageFileBytes(newFiles);

  RunCounters.WarningsSent = 0;
  ASSERT_EQ(FatalMessageOf([] { RotateFileSet(); }), "");
  EXPECT_EQ(RunCounters.MessageBaseSizeAfter, after);
  // The share is 100 minus the new size in percent of the old: 1000 bytes shrunk to 250 would give
  // 75.
  EXPECT_DOUBLE_EQ(static_cast<double>(RunCounters.SpacePercentSaved),
                   static_cast<double>(100.0L - after * 100.0L / RunCounters.MessageBaseSize));
  EXPECT_EQ(RunCounters.SummaryLastRow, 14);
  EXPECT_FALSE(fs::exists(fs::path(fdDir) / "FDRESCAN.NOW"));

  // A second rotation of a base that did not shrink: no share saved, but the warnings are announced.
  WriteBases(FixtureNameCase::Upper, true);
  // The old size is set to the new one, so the saving is 0 percent. With two warnings sent,
  // FDRESCAN.NOW must still appear, in FrontDoor's system directory and not in the message base.
  RunCounters.MessageBaseSize = after;
  RunCounters.SpacePercentSaved = 0;
  RunCounters.SummaryLastRow = 13;
  RunCounters.WarningsSent = 2;
  ASSERT_EQ(FatalMessageOf([] { RotateFileSet(); }), "");
  EXPECT_EQ(RunCounters.SpacePercentSaved, 0);
  EXPECT_EQ(RunCounters.SummaryLastRow, 14);
  EXPECT_TRUE(fs::exists(fs::path(fdDir) / "FDRESCAN.NOW"));
  EXPECT_FALSE(fs::exists(fs::path(baseDir) / "FDRESCAN.NOW"));
}

TEST_F(FileSetTest, SortPhaseNeedsTheOldFilesItReads) {
  WriteBases(FixtureNameCase::Upper, false);
  // An empty folder file is supplied so that the missing MSGHDR.BBS is what ends the sort phase.
  ASSERT_TRUE(WriteFolderSys({}, fdDir));
  FrontDoorSetup.FolderSysPath = "C:\\FD\\FOLDER.SYS";
  fs::remove(Host("MSGHDR.BBS"));
  EXPECT_EQ(FatalMessageOf([] { SortMessageBase(); }), "Unable to open the QuickBBS message files");
}

// ---- An unfinished rotation found at start-up ----

TEST_F(FileSetTest, LeftoverNewFilesBesideAWholeOldBaseAreNoUnfinishedRotation) {
  WriteBases(FixtureNameCase::Upper, true);
  // The shortened header makes the new set unusable, yet this must not matter: with every old file
  // in place the call returns false, reports nothing and leaves the disk as it is.
  fs::resize_file(Host("MSGHDR.NEW"), 100);
  DirSnapshot before = TakeSnapshot(baseDir);
  // Starts as false so that the call itself has to set it.
  NewFiles.Disposable = false;
  EXPECT_FALSE(SettleInterruptedRotation("C:\\MSGBASE"));
  EXPECT_EQ(TakeSnapshot(baseDir), before);
  EXPECT_TRUE(NewFiles.Disposable) << "beside a whole old base the .NEW files may go";
}

// Stops a rotation by hand after one rename and lets the start-up check carry it to its end.
// MSGHDR then exists only as .BAK and .NEW, which shows that the rotation had begun and that old
// files are being kept.
TEST_F(FileSetTest, UnfinishedRotationIsFinishedInTheSpellingOfTheBase) {
  WriteBases(FixtureNameCase::Lower, false);
  std::ofstream(Host("lastread.bbs"), std::ios::binary) << std::string(LastReadTableSize, 'o');
  std::ofstream(Host("lastread.new"), std::ios::binary) << std::string(LastReadTableSize, 'n');
  // The pointer tables were written after WriteBases took its snapshots, so they are added to both
  // by hand. Here LASTREAD has a .NEW file and is rotated with the rest.
  oldFiles["lastread"] = std::string(LastReadTableSize, 'o');
  newFiles["lastread"] = std::string(LastReadTableSize, 'n');
  // Stopped after the first old file had moved to its backup.
  fs::rename(Host("msghdr.bbs"), Host("msghdr.bak"));
  NewFiles.Disposable = true;
  bool finished = false;
  EXPECT_EQ(FatalMessageOf([&] { finished = SettleInterruptedRotation("C:\\MSGBASE"); }), "");
  EXPECT_TRUE(finished);
  EXPECT_TRUE(NewFiles.Disposable) << "the run goes on with a whole base";
  DirSnapshot after = TakeSnapshot(baseDir);
  DirSnapshot expected = newFiles;
  expected["msgtxt"] = oldFiles["msgtxt"];
  EXPECT_EQ(FilesWithExtension(after, ".BBS"), expected);
  // The backups are the whole old base, its pointers included.
  DirSnapshot backups = oldFiles;
  backups.erase("msgtxt");
  EXPECT_EQ(FilesWithExtension(after, ".BAK"), backups);
  EXPECT_TRUE(FilesWithExtension(after, ".NEW").empty());
  EXPECT_TRUE(NamesInOneCase(after, true));
}

// Files that a rotation cannot have left: nothing is changed, the sysop is told where the base is.
TEST_F(FileSetTest, FilesThatDoNotMakeOneNewBaseAreLeftToTheSysop) {
  struct Damage {
    const char* Name;
    void (*Apply)(const fs::path& dir);
  };
  // Each entry breaks one rule that a half-finished rotation keeps. The new base has the single
  // header 0, so a list of 0 and 1 names one too many; 0 twice does not ascend; and one byte
  // cannot hold a 16-bit entry.
  const Damage damages[] = {
      {"new header file cut short", [](const fs::path& dir) { fs::resize_file(dir / "MSGHDR.NEW", 100); }},
      {"new info file of another base",
       [](const fs::path& dir) {
         // The old info file describes three messages where the new base has one, so it
         // contradicts the other .NEW files.
         fs::copy_file(dir / "MSGINFO.BBS", dir / "MSGINFO.NEW", fs::copy_options::overwrite_existing);
       }},
      {"backup beside an old and a new file",
       [](const fs::path& dir) { fs::copy_file(dir / "MSGIDX.BBS", dir / "MSGIDX.BAK"); }},
      {"text file gone", [](const fs::path& dir) { fs::remove(dir / "MSGTXT.BBS"); }},
      {"new list names a header the new base lacks",
       [](const fs::path& dir) { std::ofstream(dir / "ECHOMAIL.NEW", std::ios::binary) << ExportListBytes({0, 1}); }},
      {"new list out of order",
       [](const fs::path& dir) { std::ofstream(dir / "ECHOMAIL.NEW", std::ios::binary) << ExportListBytes({0, 0}); }},
      {"new list with an odd byte", [](const fs::path& dir) { std::ofstream(dir / "NETMAIL.NEW") << "x"; }},
      {"list backup beside an old and a new list",
       [](const fs::path& dir) { fs::copy_file(dir / "NETMAIL.BBS", dir / "NETMAIL.BAK"); }},
      {"pointer backup beside an old and a new table",
       [](const fs::path& dir) {
         // All three tables have the right size, so only their presence together is wrong: a
         // rotation moves .BBS to .BAK before .NEW takes its name, and so never leaves all three.
         for (const char* name : {"LASTREAD.BBS", "LASTREAD.NEW", "LASTREAD.BAK"})
           std::ofstream(dir / name, std::ios::binary) << std::string(LastReadTableSize, 'p');
       }},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.Name);
    // The directory is emptied first, as the previous entry's damage is still in it.
    for (const fs::directory_entry& entry : fs::directory_iterator(baseDir)) fs::remove(entry.path());
    WriteBases(FixtureNameCase::Upper, false);
    // Without this removal the old base would be whole, and the .NEW files would count as mere
    // leftovers whatever state they are in.
    fs::remove(Host("MSGHDR.BBS"));  // the rotation had begun
    damage.Apply(baseDir);
    DirSnapshot before = TakeSnapshot(baseDir);
    // Set to true so that the refusal has to withdraw it; otherwise the .NEW files could be
    // deleted although no whole old base is left.
    NewFiles.Disposable = true;
    EXPECT_EQ(FatalMessageOf([] { SettleInterruptedRotation("C:\\MSGBASE"); }),
              "Unfinished rotation: the base is in MSG*.BBS, MSG*.BAK and MSG*.NEW; see README");
    EXPECT_FALSE(NewFiles.Disposable);
    EXPECT_EQ(TakeSnapshot(baseDir), before);
  }
}

// ---- A fatal error that comes back to a caller in the same process ----

// The descriptors of the process that name a file below root.
int FilesOpenBelow(const std::string& root) {
  // Counts by resolving the links in /proc/self/fd. A link that cannot be read gives an empty
  // target and is not counted, and the iterator's own descriptor points into /proc, so it does not
  // match either.
  int open = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    std::string target = fs::read_symlink(entry.path(), error).string();
    if (target.compare(0, root.size(), root) == 0) ++open;
  }
  return open;
}

// Sorts and rotates in one process, first with a write that fails and then without. Whatever a
// process exit would have cleaned up has to be given back by the error path itself: descriptors,
// accounted heap, .NEW files and the sort's work file.
TEST(SortPhaseInProcessTest, AFatalErrorGivesBackFilesMemoryAndWorkFileForTheNextRun) {
  FixtureBase base;
  for (int i = 0; i < 400; ++i) {
    FixtureMessage message;
    // Boards cycle through 1 to 3 and dates alternate, so the messages are not in order and the
    // sort has real work.
    message.Board = i % 3 + 1;
    message.Date = i % 2 ? "01-02-90" : "01-01-90";
    message.Text = std::string(1000, 'a');  // the text buffer is written out in the middle of pass 2
    base.Messages.push_back(message);
  }
  Installation installation;
  FakeClock clock;
  clock.Current = DosDateTime{1990, 1, 15, 1, 12, 0, 0, 0};
  UseClock(&clock);
  InstallFakeTerminal();
  FatalErrorHook = nullptr;
  // From here on a fatal error returns to the caller; otherwise the first failing run would end
  // the test program.
  EndRunsInProcess(true);
  for (bool brief : {true, false}) {
    SCOPED_TRACE(brief ? "brief" : "verbose");
    installation.Write(base);
    SetHeapArenaForTest(0);
    // The brief variant's engine spills to its work file before pass 2 starts writing.
    SetSortMemoryForTest(brief ? 2 * SortItemSize + 2000 + 3 * SortRecordBytes : 0);
    // The 400 texts come to 400000 bytes, so a limit of 100000 is certain to be hit while the new
    // base is being written.
    SetWriteFaultAfterBytes(100000);
    RunOptionsRecord options;
    options.BriefDisplay = brief;
    options.PackText = true;
    // Only the first 18 characters are compared, which leaves out the file name that follows them.
    EXPECT_EQ(FatalMessageOf([&] { SortAndRotate(options); }).substr(0, 18), "Unable to write to");
    EXPECT_EQ(FilesOpenBelow(installation.Sandbox.Root.Path), 0);
    EXPECT_EQ(HeapFreeBytes(), HeapArenaBytes);
    EXPECT_TRUE(FilesWithExtension(TakeSnapshot(installation.BaseDir), ".NEW").empty());
    EXPECT_FALSE(fs::exists(fs::path(installation.BaseDir) / SortWorkFileName));
    // The next run in the same process does its job.
    SetWriteFaultAfterBytes(-1);
    EXPECT_EQ(FatalMessageOf([&] { SortAndRotate(options); }), "");
    // All 400 headers are still there, so the failed run before this one cost the old base
    // nothing.
    EXPECT_EQ(ReadBase(installation.BaseDir).Headers.size(), base.Messages.size());
    EXPECT_EQ(HeapFreeBytes(), HeapArenaBytes);
  }
  // A fatal error in the rotation, while the sort phase's reader lock on MSGINFO.BBS is held: a
  // directory stands where the backup of MSGIDX.BBS would go.
  installation.Write(base);
  // The directory is given an entry of its own, so it cannot be removed like an empty one to make
  // room for the backup.
  fs::create_directories(fs::path(installation.BaseDir) / "MSGIDX.BAK" / "in-the-way");
  RunOptionsRecord backups;
  backups.KeepBackups = true;
  EXPECT_EQ(FatalMessageOf([&] { SortAndRotate(backups); }).substr(0, 16), "Unable to rename");
  EXPECT_EQ(FilesOpenBelow(installation.Sandbox.Root.Path), 0);
  // These settings hold for the whole process and are undone for later tests; the clock in
  // particular is a local and must not stay in use.
  EndRunsInProcess(false);
  SetSortMemoryForTest(0);
  RemoveFakeTerminal();
  UseClock(nullptr);
}

}  // namespace
