#include "sortphase/text_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/frontdoor_setup.h"
#include "core/run_state.h"
#include "fixtures/dos_sandbox.h"
#include "fixtures/header_fixture.h"
#include "msgbase/message_files.h"
#include "msgbase/records.h"
#include "faultfs/fault_fs.h"
#include "platform/system/work_pool_test_hooks.h"
#include "sortphase/header_norm.h"

namespace {

using Blocks = std::vector<uint8_t>;

// Block i of the old file: every byte differs from the bytes of the other blocks' same position.
// extraBytes make a partial last block.
Blocks OldBlocks(int count, int extraBytes = 0) {
  Blocks bytes(static_cast<size_t>(count) * MsgTxtBlockSize + static_cast<size_t>(extraBytes));
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i / MsgTxtBlockSize * 7 + i % 251 + 1);
  return bytes;
}

// What copying the blocks one by one gives: what the old file holds of them, zero bytes after it.
Blocks Slice(const Blocks& blocks, int first, int count) {
  Blocks part(static_cast<size_t>(count) * MsgTxtBlockSize, 0);
  size_t from = static_cast<size_t>(first) * MsgTxtBlockSize;
  if (from >= blocks.size()) return part;
  size_t present = std::min(part.size(), blocks.size() - from);
  std::copy_n(blocks.begin() + static_cast<long>(from), present, part.begin());
  return part;
}

class TextCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FrontDoorSetup.QuickBbsPath = "C:\\MSGBASE";
    base = sandbox.MakeDirectory(sandbox.DriveC, "MSGBASE");
  }
  void TearDown() override {
    DropGatheredText();
    for (RecordFile* f : {&MessageFiles.OldTxt, &MessageFiles.NewTxt, &MessageFiles.NewHdr})
      if (RecordIsOpen(*f)) RecordClose(*f);
  }

  void OpenFiles(const Blocks& old) {
    std::ofstream(base + "/MSGTXT.BBS", std::ios::binary)
        .write(reinterpret_cast<const char*>(old.data()), static_cast<std::streamsize>(old.size()));
    ASSERT_TRUE(RecordOpen(MessageFiles.OldTxt, "C:\\MSGBASE\\MSGTXT.BBS", MsgTxtBlockSize));
    ASSERT_TRUE(RecordCreate(MessageFiles.NewTxt, "C:\\MSGBASE\\MSGTXT.NEW", MsgTxtBlockSize));
  }

  Blocks NewText() {
    std::ifstream in(base + "/MSGTXT.NEW", std::ios::binary);
    return Blocks(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  struct Text {
    int First;
    int Count;
  };
  // Gathers the texts as a writing pass does, in each way a window can be built: on the pass's
  // own thread, on the text writer's alone, on the writer's with companions, and on the pass's
  // thread with every write in order (traced); the new file must be what copying the texts one by
  // one gives, every time.
  void ExpectGatheredAsCopied(const Blocks& old, const std::vector<Text>& texts) {
    struct Way {
      int Helpers;
      bool Traced;
    };
    for (Way way : {Way{0, false}, Way{1, false}, Way{3, false}, Way{3, true}}) {
      SetHelperThreadsForTest(way.Helpers);
      std::vector<int64_t> starts;
      if (way.Traced) TraceWritesForTest(&starts);
      OpenFiles(old);
      Blocks expected;
      int64_t next = 0;
      BeginTextGathering();
      for (const Text& text : texts) {
        ASSERT_EQ(NextPackedBlock(), next);
        CopyMessageText(static_cast<uint16_t>(text.First), static_cast<uint16_t>(text.Count));
        Blocks part = Slice(old, text.First, text.Count);
        expected.insert(expected.end(), part.begin(), part.end());
        next += text.Count;
      }
      EXPECT_EQ(FatalMessageOf([] { FinishMessageText(); }), "");
      TraceWritesForTest(nullptr);
      EXPECT_EQ(NewText(), expected) << way.Helpers << " helpers" << (way.Traced ? ", traced" : "");
      TearDown();
    }
    SetHelperThreadsForTest(-1);
  }

  DosSandbox sandbox;
  std::string base;
};

TEST_F(TextCopyTest, CopiesTheSameBlocksAsAPlainCopyWhateverTheLength) {
  const Blocks old = OldBlocks(200);
  struct Case {
    int First;
    int Count;
  };
  // 64 blocks go in one transfer, 65 block by block; both must give the plain copy.
  for (Case c : {Case{3, 64}, Case{70, 65}, Case{0, 1}, Case{199, 1}, Case{5, 130}, Case{9, 0}}) {
    OpenFiles(old);
    CopyMessageText(static_cast<uint16_t>(c.First), static_cast<uint16_t>(c.Count));
    EXPECT_EQ(NewText(), Slice(old, c.First, c.Count)) << c.First << "+" << c.Count;
    TearDown();
  }
}

TEST_F(TextCopyTest, BlocksBeyondTheEndBecomeZeroBlocks) {
  const Blocks old = OldBlocks(10);
  struct Case {
    int First;
    int Count;
  };
  for (Case c : {Case{8, 5}, Case{20, 2}, Case{10, 1}, Case{6, 70}, Case{40, 66}}) {
    OpenFiles(old);
    CopyMessageText(static_cast<uint16_t>(c.First), static_cast<uint16_t>(c.Count));
    Blocks copied = NewText();
    EXPECT_EQ(copied.size(), static_cast<size_t>(c.Count) * MsgTxtBlockSize) << c.First << "+" << c.Count;
    EXPECT_EQ(copied, Slice(old, c.First, c.Count)) << c.First << "+" << c.Count;
    TearDown();
  }
}

TEST_F(TextCopyTest, PackedHeadersChainTheirFirstBlocks) {
  const Blocks oldText = OldBlocks(20);
  OpenFiles(oldText);
  ASSERT_TRUE(RecordCreate(MessageFiles.NewHdr, "C:\\MSGBASE\\MSGHDR.NEW", MsgHdrRecordSize));
  RunOptions.PackText = true;
  struct Message {
    uint16_t First;
    uint16_t Count;
    uint16_t NewFirst;
  };
  const Message messages[] = {{5, 2, 0}, {0, 3, 2}, {9, 0, 5}, {1, 1, 5}, {18, 4, 6}};
  uint16_t counter = 0;
  Blocks expected;
  for (const Message& m : messages) {
    MsgHdrRecord old;
    old.FirstBlock = m.First;
    old.BlockCount = m.Count;
    MsgHdrRecord fresh;
    BuildNewHeader(counter, old, fresh);
    CopyMessageText(old.FirstBlock, old.BlockCount);
    EXPECT_EQ(fresh.FirstBlock, m.NewFirst);
    EXPECT_EQ(fresh.BlockCount, m.Count);
    Blocks part = Slice(oldText, m.First, m.Count);
    expected.insert(expected.end(), part.begin(), part.end());
  }
  EXPECT_EQ(NewText(), expected);
  EXPECT_EQ(NextPackedBlock(), 10);
}

// During a writing pass the texts are gathered into windows of several megabytes and read in the
// order of the old file, a stretch of it per reader.
TEST_F(TextCopyTest, GatheredTextsComeOutAsCopiedOneByOne) {
  std::vector<Text> texts;
  // Texts that follow each other in the old file, in and against the new order, far apart, twice
  // the same, of 0 blocks; with the first window full, one that runs over its end; texts that
  // run past the end of the old file (a partial last block) or lie wholly beyond it.
  for (int i = 0; i < 300; ++i) texts.push_back({(i * 7919) % 19000, 1 + i % 70});
  for (int i = 0; i < 40; ++i) texts.push_back({5000 + 10 * i, 10});
  for (int i = 40; i > 0; --i) texts.push_back({9000 + 3 * i, 3});
  texts.insert(texts.end(), {{123, 5}, {123, 5}, {7, 0}, {17000, 9000}, {19990, 20}, {19999, 2},
                             {20000, 1}, {20001, 4}, {30000, 3}, {0, 20001}, {64, 64}});
  int64_t total = 0;
  for (const Text& text : texts) total += text.Count;
  ASSERT_GT(total, 2 * 16384) << "more than two windows";
  ExpectGatheredAsCopied(OldBlocks(20000, 100), texts);  // 20,000 whole blocks and a partial one
}

// Windows of 16,384 blocks: one that ends exactly with a text, one that is a single text (all in
// one reader's share), one whose texts overlap in the old file and whose last text runs on into
// the next window.
TEST_F(TextCopyTest, GatheredWindowsEndAndBeginAtTheirBoundaries) {
  std::vector<Text> texts;
  for (int i = 0; i < 256; ++i) texts.push_back({(i * 97) % 300 * 64, 64});  // exactly one window
  texts.push_back({19000, 16384});  // exactly the next
  for (int i = 0; i < 16; ++i) texts.push_back({3000 + 16 * i, 16});  // all close together
  texts.push_back({100, 16384 - 256 + 5});  // runs 5 blocks into the fourth window
  texts.push_back({50, 1});
  ExpectGatheredAsCopied(OldBlocks(40000), texts);
}

TEST_F(TextCopyTest, UnlocatableBlockIsFatalAndNamesTheOldFile) {
  ASSERT_TRUE(RecordCreate(MessageFiles.NewTxt, "C:\\MSGBASE\\MSGTXT.NEW", MsgTxtBlockSize));
  // MSGTXT.BBS is not open, so it cannot be positioned.
  EXPECT_EQ(FatalMessageOf([] { CopyMessageText(65535, 1); }),
            "Unable to locate record #65535 in file C:\\Msgbase\\Msgtxt.Bbs");
  EXPECT_TRUE(NewText().empty());
}

// While gathering, whichever thread reads, the message names the text that comes first in the
// old file, as a reader that reads the window in that order would find it first.
TEST_F(TextCopyTest, UnlocatableGatheredTextIsFatalFromThePass) {
  for (int helpers : {0, 1, 3}) {
    SetHelperThreadsForTest(helpers);
    ASSERT_TRUE(RecordCreate(MessageFiles.NewTxt, "C:\\MSGBASE\\MSGTXT.NEW", MsgTxtBlockSize));
    BeginTextGathering();
    EXPECT_EQ(FatalMessageOf([] {
                for (uint16_t first : {3000, 100, 2000, 900}) CopyMessageText(first, 2);
                FinishMessageText();
              }),
              "Unable to locate record #100 in file C:\\Msgbase\\Msgtxt.Bbs")
        << helpers << " helpers";
    EXPECT_TRUE(NewText().empty());
    TearDown();
  }
  SetHelperThreadsForTest(-1);
}

TEST_F(TextCopyTest, FullDiskEndsTheRunInEitherTransfer) {
  for (int count : {3, 66}) {
    OpenFiles(OldBlocks(100));
    SetWriteFaultAfterBytes(MsgTxtBlockSize);
    EXPECT_EQ(FatalMessageOf([&] { CopyMessageText(0, static_cast<uint16_t>(count)); }),
              "Unable to write to C:\\Msgbase\\Msgtxt.New")
        << count;
    SetWriteFaultAfterBytes(-1);
    TearDown();
  }
}

// A full disk in the middle of a window's write ends the run just the same, also when the window
// was written by the text writer's thread; what went out before it stays (the write goes past the
// cache, as the window is aligned).
TEST_F(TextCopyTest, FullDiskInTheMiddleOfAGatheredWindowIsFatal) {
  for (int helpers : {0, 1, 3}) {
    SetHelperThreadsForTest(helpers);
    OpenFiles(OldBlocks(20000));
    SetWriteFaultAfterBytes(1 << 20);
    BeginTextGathering();
    EXPECT_EQ(FatalMessageOf([] {
                for (int i = 0; i < 400; ++i) CopyMessageText(static_cast<uint16_t>(i * 41), 41);
                FinishMessageText();
              }),
              "Unable to write to C:\\Msgbase\\Msgtxt.New")
        << helpers << " helpers";
    SetWriteFaultAfterBytes(-1);
    EXPECT_EQ(NewText(), Slice(OldBlocks(20000), 0, 4096)) << helpers << " helpers";
    TearDown();
  }
  SetHelperThreadsForTest(-1);
}

TEST_F(TextCopyTest, NewTextFileBeyondWordBlockNumbersIsFatal) {
  OpenFiles(OldBlocks(1));
  // A sparse file of 65,536 blocks: the next FirstBlock would need 17 bits.
  std::filesystem::resize_file(base + "/MSGTXT.NEW", 65536ull * MsgTxtBlockSize);
  EXPECT_EQ(FatalMessageOf([] { NextPackedBlock(); }), "The packed text file would exceed 65535 blocks");
  std::filesystem::resize_file(base + "/MSGTXT.NEW", 65535ull * MsgTxtBlockSize);
  EXPECT_EQ(NextPackedBlock(), 65535);
}

}  // namespace
