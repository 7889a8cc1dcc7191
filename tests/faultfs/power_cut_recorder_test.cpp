// The power-cut recorder: what a cut takes back and what it leaves, on a scratch drive.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "fixtures/dir_snapshot.h"
#include "fixtures/dos_sandbox.h"
#include "platform/files/dos_file_io.h"
#include "platform/files/dos_fs.h"
#include "faultfs/fault_fs.h"

namespace {

const char Base[] = "C:\\BASE";

class PowerCutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = sandbox.MakeDirectory(sandbox.DriveC, "BASE");
    for (const auto& [name, bytes] : DirSnapshot{{"KEEP.BBS", "kept"}, {"GONE.BBS", "gone"}, {"MOVED.BBS", "moved"}})
      std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
    // Comes after the three files are written, so that they count as synced.
    RecordForPowerCut();
  }
  // Ends the recording before the sandbox member is destroyed; after a test that has made its own
  // cut this does nothing.
  void TearDown() override { CutPower(); }

  static std::string In(const std::string& name) { return std::string(Base) + "\\" + name; }
  // Creates or opens the file, writes bytes at its end and flushes it when asked.
  static void Write(const std::string& name, const std::string& bytes, bool create, bool flush) {
    RecordFile file;
    ASSERT_TRUE(create ? RecordCreate(file, In(name), 1) : RecordOpen(file, In(name), 1));
    // With records of one byte the record count is the file's length, so this moves to the end.
    ASSERT_TRUE(RecordSeek(file, RecordCount(file)));
    ASSERT_EQ(RecordWrite(file, bytes.data(), static_cast<int>(bytes.size())), static_cast<int>(bytes.size()));
    if (flush) {
      ASSERT_TRUE(RecordFlush(file));
    }
    ASSERT_TRUE(RecordClose(file));
  }

  DosSandbox sandbox;
  std::string dir;
};

TEST_F(PowerCutTest, EverythingSinceTheLastSyncsIsTakenBack) {
  DirSnapshot before = TakeSnapshot(dir);
  Write("FRESH.NEW", "synced, but its name is not", true, true);
  Write("KEEP.BBS", " and more", false, false);
  ASSERT_TRUE(DosDeleteFile(In("GONE.BBS")));
  // Replaces a file that has unsynced text: the cut must bring back both names, each with its own
  // content.
  ASSERT_TRUE(DosRenameFile(In("MOVED.BBS"), In("KEEP.BBS")));
  TextFile log;
  ASSERT_TRUE(TextAppend(log, In("RUN.LOG")));
  ASSERT_TRUE(TextWriteLine(log, "a line"));
  ASSERT_TRUE(TextClose(log));
  // Without this the last check would also pass if none of the changes had reached the disk.
  ASSERT_NE(TakeSnapshot(dir), before);
  CutPower();
  EXPECT_EQ(TakeSnapshot(dir), before);
}

TEST_F(PowerCutTest, WhatWasSyncedStays) {
  Write("FIRST.NEW", "first", true, true);
  Write("EMPTY.NEW", "never flushed", true, false);
  ASSERT_TRUE(DosSyncDirectory(Base));
  // Not flushed, so the cut drops it, although the rename that follows is made lasting by a
  // directory sync.
  Write("FIRST.NEW", ", then more", false, false);
  ASSERT_TRUE(DosRenameFile(In("FIRST.NEW"), In("KEEP.BBS")));
  ASSERT_TRUE(DosDeleteFile(In("GONE.BBS")));
  ASSERT_TRUE(DosSyncDirectory(Base));
  // After the last sync of the directory: taken back, the content flushed before stays.
  ASSERT_TRUE(DosRenameFile(In("KEEP.BBS"), In("KEEP.BAK")));
  ASSERT_TRUE(DosRenameNoReplace(In("MOVED.BBS"), In("MOVED.MSG")));
  // Flushed under the new name. The cut takes the name back but keeps the text, so MOVED.BBS holds
  // "moved twice".
  Write("MOVED.MSG", " twice", false, true);
  CutPower();
  // EMPTY.NEW keeps its name through the directory sync but not its text, which was never flushed.
  EXPECT_EQ(TakeSnapshot(dir), (DirSnapshot{{"EMPTY.NEW", ""}, {"KEEP.BBS", "first"}, {"MOVED.BBS", "moved twice"}}));
}

}  // namespace
