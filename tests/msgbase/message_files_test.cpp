#include "msgbase/message_files.h"
#include "msgbase/message_files_test_hooks.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/frontdoor_setup.h"
#include "fixtures/dos_sandbox.h"
#include "msgbase/file_set_names.h"
#include "faultfs/fault_fs.h"
#include "platform/system/work_pool.h"
#include "platform/system/work_pool_test_hooks.h"
#include "support/file_failure.h"
#include "support/text_utils.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct NewFileCase {
  RecordFile* File;
  const char* Name;
  int RecordSize;
};

// Three new files of the writing pass, each with its own record size.
const NewFileCase Files[] = {{&MessageFiles.NewHdr, "MSGHDR.NEW", 187},
                             {&MessageFiles.NewToIdx, "MSGTOIDX.NEW", 36},
                             {&MessageFiles.NewIdx, "MSGIDX.NEW", 3}};
constexpr int FileCount = 3;

// Record number n of a file: bytes that differ from those of its neighbours, so that a record
// written twice, lost or out of place shows.
Bytes RecordOf(int file, int n, int recordSize) {
  Bytes record(static_cast<size_t>(recordSize));
  for (int i = 0; i < recordSize; ++i) record[static_cast<size_t>(i)] = static_cast<uint8_t>(n * 7 + i * 13 + file * 101);
  return record;
}

class MessageFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FrontDoorSetup.QuickBbsPath = "C:\\MSGBASE";
    base = sandbox.MakeDirectory(sandbox.DriveC, "MSGBASE");
  }
  void TearDown() override {
    ReleaseMessageFiles();
    SetWriteFaultAfterBytes(-1);
    SetHelperThreadsForTest(-1);
  }

  void CreateFiles() {
    for (const NewFileCase& file : Files) ASSERT_TRUE(RecordCreate(*file.File, InBase(file.Name), file.RecordSize));
  }

  // The appends of a writing pass of messages messages: a record to each file in turn, with
  // longRuns every 1,000th message a run of records larger than any buffer to the first instead.
  // What each file must hold afterwards goes to expected.
  void AppendPass(int messages, bool longRuns, Bytes (&expected)[FileCount]) {
    for (int n = 0; n < messages; ++n) {
      for (int f = 0; f < FileCount; ++f) {
        const int count = longRuns && f == 0 && n % 1000 == 999 ? 2000 : 1;
        Bytes records;
        for (int k = 0; k < count; ++k) {
          Bytes record = RecordOf(f, n + k, Files[f].RecordSize);
          records.insert(records.end(), record.begin(), record.end());
        }
        AppendRecords(*Files[f].File, records.data(), count, Files[f].Name);
        expected[f].insert(expected[f].end(), records.begin(), records.end());
        const int64_t appended = static_cast<int64_t>(expected[f].size()) / Files[f].RecordSize;
        if (n % 97 == 0) {
          ASSERT_EQ(AppendedRecordCount(*Files[f].File), appended) << Files[f].Name;
        }
      }
    }
  }

  Bytes HostFile(const char* name) {
    std::ifstream in(base + "/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  DosSandbox sandbox;
  std::string base;
};

// The buffers come fresh or made ready ahead, with helpers or without; the files are the same.
// Each file takes the one buffer made for it, where there are helpers to make it ready.
TEST_F(MessageFilesTest, BufferedAppendsWriteEveryRecordOnceInOrderWithOrWithoutHelpers) {
  struct Case {
    int Helpers;
    bool Prepared;
    int ReadyTaken;
  };
  for (const Case& c : {Case{0, false, 0}, Case{2, false, 0}, Case{0, true, 0}, Case{1, true, 3}, Case{2, true, 3}}) {
    SCOPED_TRACE(std::to_string(c.Helpers) + " helpers" + (c.Prepared ? ", prepared" : ""));
    SetHelperThreadsForTest(c.Helpers);
    CreateFiles();
    Bytes expected[FileCount];
    if (c.Prepared) {
      for (const NewFileCase& file : Files) PrepareAppendBuffers(*file.File, 6000);
      WaitForWork();
    }
    const int takenBefore = ReadyBuffersTakenForTest();
    BeginBufferedAppends();
    AppendPass(6000, true, expected);
    FlushAppendedRecords();
    EXPECT_EQ(ReadyBuffersTakenForTest() - takenBefore, c.ReadyTaken);
    for (int f = 0; f < FileCount; ++f) {
      EXPECT_EQ(AppendedRecordCount(*Files[f].File), static_cast<int64_t>(expected[f].size()) / Files[f].RecordSize);
      EXPECT_TRUE(HostFile(Files[f].Name) == expected[f]) << Files[f].Name;
    }
    ASSERT_GT(expected[0].size(), 3u << 20) << "many buffers of the first file";
    ReleaseMessageFiles();
  }
}

// A disk that fills in the middle of a buffered pass, or at its last writes, ends the run from the
// program's thread with the message and the reason of the write that failed; what reached the
// files is their records in order, up to what the disk took.
TEST_F(MessageFilesTest, AFullDiskDuringABufferedPassIsFatalWithTheFailedWritesMessage) {
  struct Case {
    int64_t Budget;
    const char* Name;
  };
  // 3,000 messages make 678,000 bytes: the first budget ends inside the second or third buffer of
  // MSGHDR.NEW, before any other file's first one; the second in the closing flush, at the last
  // file it writes.
  for (Case c : {Case{300000, "MSGHDR.NEW"}, Case{678000 - 100, "MSGIDX.NEW"}}) {
    for (int helpers : {0, 2}) {
      SCOPED_TRACE(std::string(c.Name) + ", " + std::to_string(helpers) + " helpers");
      SetHelperThreadsForTest(helpers);
      CreateFiles();
      SetWriteFaultAfterBytes(c.Budget);
      Bytes expected[FileCount];
      BeginBufferedAppends();
      EXPECT_EQ(FatalMessageOf([&] {
                  AppendPass(3000, false, expected);
                  FlushAppendedRecords();
                }),
                "Unable to write to " + DisplayPath(InBase(c.Name)).Str());
      EXPECT_EQ(FailureReason(InBase(c.Name)), ": the disk is full");
      int64_t written = 0;
      for (int f = 0; f < FileCount; ++f) {
        const Bytes onDisk = HostFile(Files[f].Name);
        written += static_cast<int64_t>(onDisk.size());
        ASSERT_LE(onDisk.size(), expected[f].size()) << Files[f].Name;
        EXPECT_TRUE(std::equal(onDisk.begin(), onDisk.end(), expected[f].begin())) << Files[f].Name;
      }
      EXPECT_EQ(written, c.Budget);
      SetWriteFaultAfterBytes(-1);
      ReleaseMessageFiles();
    }
  }
}

}  // namespace
