// The two sort variants on small bases: order and numbering, ties, selection, the new MSGINFO,
// MSGTOIDX and text files, the last-read remapping, boards outside the tables, the limits, the
// engine's failures and the date-window count.
#include "sortphase/brief_sort.h"
#include "sortphase/sort_failures.h"
#include "sortphase/verbose_sort.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/frontdoor_setup.h"
#include "core/run_state.h"
#include "dates/date_window.h"
#include "fixtures/fake_terminal.h"
#include "fixtures/sort_phase_fixture.h"
#include "platform/files/break_check.h"
#include "platform/files/dos_fs.h"
#include "faultfs/fault_fs.h"
#include "platform/system/dos_memory.h"
#include "platform/system/work_pool.h"
#include "platform/system/work_pool_test_hooks.h"
#include "sort/sort_engine.h"
#include "sort/sort_engine_test_hooks.h"
#include "sortphase/renumbering.h"
#include "sortphase/sort_item.h"
#include "sortphase/sort_state.h"
#include "support/text_utils.h"
#include "textrules/replacement_list.h"
#include "ui/screen.h"

namespace {

enum class Variant { Brief, Verbose };

std::string VariantName(const testing::TestParamInfo<Variant>& info) {
  return info.param == Variant::Brief ? "Brief" : "Verbose";
}

FixtureMessage Message(int board, std::string date, std::string time, std::string from) {
  FixtureMessage message;
  message.Board = board;
  message.Date = std::move(date);
  message.Time = std::move(time);
  message.From = std::move(from);
  return message;
}

std::vector<std::string> Senders(const BaseContents& base) {
  std::vector<std::string> names;
  for (const MsgHdrRecord& header : base.Headers) names.push_back(header.FromName.Str());
  return names;
}

std::vector<uint8_t> HostBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SortPassesTest : public testing::TestWithParam<Variant> {
 protected:
  void RunVariant() {
    if (GetParam() == Variant::Brief) {
      RunBriefSort();
    } else {
      RunVerboseSort();
    }
  }
  BaseContents Sort(const FixtureBase& base) {
    RunOptions.BriefDisplay = GetParam() == Variant::Brief;
    phase.Prepare(base);
    RunVariant();
    return phase.Finish();
  }
  std::string SortFailure(const FixtureBase& base) {
    RunOptions.BriefDisplay = GetParam() == Variant::Brief;
    phase.Prepare(base);
    return FatalMessageOf([this] { RunVariant(); });
  }

  SortPhaseFixture phase;
};

INSTANTIATE_TEST_SUITE_P(Variants, SortPassesTest, testing::Values(Variant::Brief, Variant::Verbose), VariantName);

TEST_P(SortPassesTest, OrdersByBoardThenTimeAndNumbersFromOne) {
  FixtureBase base;
  base.Messages = {
      Message(2, "01-02-90", "10:00", "B2 second"), Message(1, "01-03-90", "09:00", "B1 late"),
      Message(2, "12-31-89", "23:59", "B2 first"),  // an older year: text order would put it last
      Message(1, "01-03-90", "08:59", "B1 early"),  Message(3, "01-01-90", "00:00", "B3 only"),
  };
  base.Messages[4].Attributes = AttrReceivedBit;
  base.Messages[4].To = "Jan Smit";
  for (FixtureMessage& message : base.Messages) message.ReplyLinks = {7, 9};

  BaseContents out = Sort(base);

  ASSERT_TRUE(out.Errors.empty());
  EXPECT_EQ(Senders(out), (std::vector<std::string>{"B1 early", "B1 late", "B2 first", "B2 second", "B3 only"}));
  const int boards[] = {1, 1, 2, 2, 3};
  ASSERT_EQ(out.Idx.size(), 5u);
  ASSERT_EQ(out.ToIdx.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(out.Headers[i].Number, i + 1);
    EXPECT_EQ(out.Headers[i].ReplyLinks[0], 0);
    EXPECT_EQ(out.Idx[i].Number, i + 1);
    EXPECT_EQ(out.Idx[i].BoardNumber, boards[i]);
  }
  EXPECT_EQ(out.ToIdx[0].ToName.Str(), "All");
  EXPECT_EQ(out.ToIdx[4].ToName.Str(), "* Received *");
  ASSERT_EQ(out.Info.size(), 1u);
  EXPECT_EQ(out.Info[0].LowestNumber, 1);
  EXPECT_EQ(out.Info[0].HighestNumber, 5);
  EXPECT_EQ(out.Info[0].ActiveCount, 5);
  EXPECT_EQ(out.Info[0].BoardCounts[0], 2);
  EXPECT_EQ(out.Info[0].BoardCounts[1], 2);
  EXPECT_EQ(out.Info[0].BoardCounts[2], 1);
  EXPECT_EQ(RunCounters.SelectedCount, 5);
  EXPECT_EQ(RunCounters.MessagesWritten, 5);
}

// The writing pass takes the old headers from what pass 1 read: a second sort must not see the
// headers of the first.
TEST_P(SortPassesTest, ASecondSortWritesTheHeadersOfItsOwnBase) {
  FixtureBase first;
  first.Messages = {Message(1, "01-02-90", "10:00", "first late"), Message(1, "01-01-90", "10:00", "first early"),
                    Message(2, "01-01-90", "10:00", "first other board")};
  Sort(first);
  std::filesystem::remove(phase.NewDirectory + "/MSGTXT.BBS");  // the copy that Finish made
  FixtureBase second;
  second.Messages = {Message(1, "01-02-90", "10:00", "second late"), Message(1, "01-01-90", "10:00", "second early")};
  BaseContents out = Sort(second);
  EXPECT_EQ(Senders(out), (std::vector<std::string>{"second early", "second late"}));
}

TEST_P(SortPassesTest, MessagesOfOneBoardAndMinuteFollowTheVariantsTieRule) {
  FixtureBase base;
  for (const char* subject : {"RE: Hello", "Hello", "hello world", "Abc"}) {
    FixtureMessage message = Message(4, "03-04-90", "05:06", subject);
    message.Subject = subject;
    base.Messages.push_back(message);
  }
  BaseContents out = Sort(base);
  if (GetParam() == Variant::Brief) {
    // Keys ABC < HELLO < HELLO WORL < RE: HELLO.
    EXPECT_EQ(Senders(out), (std::vector<std::string>{"Abc", "Hello", "hello world", "RE: Hello"}));
  } else {
    EXPECT_EQ(Senders(out), (std::vector<std::string>{"RE: Hello", "Hello", "hello world", "Abc"}));
  }
}

TEST_P(SortPassesTest, LeavesOutWhatIsNoMessageOrTooOld) {
  RunOptions.PurgeBefore = MinuteStampOf("01-10-90", "12:00");
  FixtureBase base;
  base.Messages = {
      Message(1, "01-11-90", "12:00", "kept"),
      Message(1, "01-11-90", "12:00", "index number 0"),
      Message(1, "01-11-90", "12:00", "index number -1"),
      Message(1, "01-11-90", "12:00", "deleted"),
      Message(1, "ab-cd-ef", "12:00", "letters in the date"),
      Message(1, "01-11-90", "12:5 ", "unreadable time"),
      Message(1, "01-10-90", "12:00", "stamped at the limit"),
      Message(1, "01-10-90", "11:59", "one minute too old"),
  };
  base.Messages[1].IdxNumber = 0;
  base.Messages[2].IdxNumber = -1;
  base.Messages[3].Attributes = AttrDeletedBit;
  ASSERT_TRUE(WriteFixtureBase(phase.BaseDirectory, base));
  // One index entry more than there are headers: its header cannot be read.
  std::ofstream(phase.BaseDirectory + "/MSGIDX.BBS", std::ios::binary | std::ios::app).write("\x09\x00\x01", 3);
  RunOptions.BriefDisplay = GetParam() == Variant::Brief;
  phase.Open();
  RunVariant();
  BaseContents out = phase.Finish();

  EXPECT_EQ(Senders(out), (std::vector<std::string>{"stamped at the limit", "kept"}));
  EXPECT_EQ(out.Idx.size(), 2u);
  EXPECT_EQ(out.ToIdx.size(), 2u);
  EXPECT_EQ(out.Info[0].HighestNumber, 2);
  EXPECT_EQ(out.Info[0].BoardCounts[0], 2);
  EXPECT_EQ(RunCounters.SelectedCount, 2);
}

TEST_P(SortPassesTest, AnEmptyResultStillGetsItsMsgInfoRecord) {
  FixtureBase base;
  for (int i = 0; i < 3; ++i) {
    base.Messages.push_back(Message(i + 1, "01-01-90", "12:00", "gone"));
    base.Messages.back().Attributes = AttrDeletedBit;
  }
  BaseContents out = Sort(base);
  EXPECT_TRUE(out.Headers.empty());
  EXPECT_TRUE(out.Idx.empty());
  EXPECT_TRUE(out.ToIdx.empty());
  ASSERT_EQ(out.Info.size(), 1u);
  MsgInfoRecord empty;
  empty.LowestNumber = 1;
  EXPECT_EQ(std::memcmp(&out.Info[0], &empty, sizeof empty), 0);
}

// Pointers of two users over a base with deleted messages, in several boards; the pointers that
// PointerBase's sort gives them are in PointersAfterSort.
FixtureBase PointerBase() {
  FixtureBase base;
  base.Messages = {
      Message(2, "01-01-90", "12:00", "old 1"), Message(2, "01-02-90", "12:00", "old 2"),
      Message(1, "01-05-90", "12:00", "old 3"), Message(2, "01-03-90", "12:00", "old 4"),
      Message(1, "01-06-90", "12:00", "old 5"), Message(3, "01-07-90", "12:00", "old 6"),
      Message(6, "01-08-90", "12:00", "old 7"), Message(6, "01-09-90", "12:00", "old 8"),
      Message(2, "01-04-90", "12:00", "old 9"),
  };
  base.Messages[5].Attributes = AttrDeletedBit;
  base.Messages[7].Attributes = AttrDeletedBit;
  base.Messages[8].Attributes = AttrDeletedBit;
  // New numbers: old 3 -> 1, old 5 -> 2 (board 1); old 1 -> 3, old 2 -> 4, old 4 -> 5 (board 2);
  // old 7 -> 6 (board 6).
  LastReadTable first;
  first.LastRead[0] = 0;   // board 1: nothing read, stays 0
  first.LastRead[1] = 2;   // board 2, in its middle: -> 4, and not on to 5 when old 4 is written
  first.LastRead[2] = 6;   // board 3: its message is not written and none below it: -> 0
  first.LastRead[3] = 9;   // board 4: no such message, no message at all: -> 0
  first.LastRead[4] = 3;   // board 5: old 3 exists, but in board 1: -> 0
  first.LastRead[5] = 8;   // board 6: old 8 is deleted, old 7 below it is written: -> 6
  first.LastRead[6] = -1;  // negative: stays
  LastReadTable second = first;
  second.LastRead[1] = 9;  // board 2: old 9 deleted, old 4 is the highest written below it: -> 5
  base.LastReadUsers = std::vector<LastReadTable>{first, second};
  return base;
}
const std::vector<int16_t> PointersAfterSort = {0, 4, 0, 0, 0, 6, -1};

TEST_P(SortPassesTest, LastReadPointersStayOnTheSameMessages) {
  FixtureBase base = PointerBase();
  const LastReadTable second = base.LastReadUsers->at(1);
  BaseContents out = Sort(base);

  ASSERT_EQ(Senders(out), (std::vector<std::string>{"old 3", "old 5", "old 1", "old 2", "old 4", "old 7"}));
  for (size_t slot = 0; slot < PointersAfterSort.size(); ++slot)
    EXPECT_EQ(LastReadPointers.LastRead[slot], PointersAfterSort[slot]) << "board " << slot + 1;
  // The other users' tables follow the same rule.
  LastReadTable remapped = second;
  RemapLastRead(remapped);
  const std::vector<int16_t> expectedSecond = {0, 5, 0, 0, 0, 6, -1};
  for (size_t slot = 0; slot < expectedSecond.size(); ++slot)
    EXPECT_EQ(remapped.LastRead[slot], expectedSecond[slot]) << "board " << slot + 1;
}

// The list, its order and the renumbering record reuse the memory of the sort before: a larger
// base with pointers of its own, sorted first, must leave nothing that moves the second's.
TEST_P(SortPassesTest, ASecondSortMovesPointersByItsOwnRecordOnly) {
  FixtureBase first;
  for (int i = 0; i < 300; ++i) {
    const std::string day = std::to_string(10 + (i * 7) % 18);
    first.Messages.push_back(Message(1 + i % 6, "02-" + day + "-90", "12:00", "first " + std::to_string(i)));
  }
  LastReadTable firstPointers;
  for (int slot = 0; slot < 6; ++slot) firstPointers.LastRead[slot] = static_cast<int16_t>(40 + slot);
  first.LastReadUsers = std::vector<LastReadTable>{firstPointers};
  Sort(first);
  std::filesystem::remove(phase.NewDirectory + "/MSGTXT.BBS");  // the copy that Finish made

  BaseContents out = Sort(PointerBase());

  ASSERT_EQ(Senders(out), (std::vector<std::string>{"old 3", "old 5", "old 1", "old 2", "old 4", "old 7"}));
  for (size_t slot = 0; slot < PointersAfterSort.size(); ++slot)
    EXPECT_EQ(LastReadPointers.LastRead[slot], PointersAfterSort[slot]) << "board " << slot + 1;
}

TEST_P(SortPassesTest, BoardsOutsideTheTablesAreWrittenWithoutTouchingThem) {
  FixtureBase base;
  base.Messages = {Message(201, "01-01-90", "12:00", "board 201"), Message(1, "01-01-90", "12:00", "board 1"),
                   Message(255, "01-01-90", "12:00", "board 255"), Message(0, "01-01-90", "12:00", "board 0")};
  LastReadTable pointers;
  pointers.LastRead[0] = 2;      // board 1's message: moves to 2
  pointers.LastRead[199] = 1;    // names board 201's old number: board 200 holds nothing, so 0
  base.LastReadUsers = std::vector<LastReadTable>{pointers};

  BaseContents out = Sort(base);

  EXPECT_EQ(Senders(out), (std::vector<std::string>{"board 0", "board 1", "board 201", "board 255"}));
  EXPECT_EQ(out.Idx.size(), 4u);
  EXPECT_EQ(out.Idx[3].BoardNumber, 255);
  EXPECT_EQ(out.Info[0].HighestNumber, 4);
  int counted = 0;
  for (int16_t count : out.Info[0].BoardCounts) counted += count;
  EXPECT_EQ(counted, 1);
  EXPECT_EQ(out.Info[0].BoardCounts[0], 1);
  EXPECT_EQ(LastReadPointers.LastRead[0], 2);
  EXPECT_EQ(LastReadPointers.LastRead[199], 0);
}

TEST_P(SortPassesTest, PackedTextFollowsTheNewOrder) {
  RunOptions.PackText = true;
  FixtureBase base;
  base.Messages = {Message(1, "01-03-90", "12:00", "third"), Message(1, "01-01-90", "12:00", "first"),
                   Message(1, "01-02-90", "12:00", "dropped"), Message(1, "01-02-90", "12:00", "second"),
                   Message(1, "01-04-90", "12:00", "no text")};
  base.Messages[0].Text = std::string(600, 'c');  // three blocks
  base.Messages[1].Text = "a short one";
  base.Messages[2].Text = std::string(300, 'x');
  base.Messages[2].Attributes = AttrDeletedBit;
  base.Messages[3].Text = std::string(255, 'b');  // exactly one block
  base.Messages[3].UnusedBlocksBefore = 2;

  BaseContents out = Sort(base);

  ASSERT_EQ(Senders(out), (std::vector<std::string>{"first", "second", "third", "no text"}));
  const uint16_t firstBlocks[] = {0, 1, 2, 5};
  const uint16_t blockCounts[] = {1, 1, 3, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(out.Headers[i].FirstBlock, firstBlocks[i]) << i;
    EXPECT_EQ(out.Headers[i].BlockCount, blockCounts[i]) << i;
  }
  EXPECT_EQ(out.Text.size(), 5u);
  EXPECT_EQ(MessageText(out, out.Headers[0]), "a short one");
  EXPECT_EQ(MessageText(out, out.Headers[1]), std::string(255, 'b'));
  EXPECT_EQ(MessageText(out, out.Headers[2]), std::string(600, 'c'));
}

TEST_P(SortPassesTest, WithoutPackingTheTextFileIsLeftAlone) {
  FixtureBase base;
  base.Messages = {Message(1, "01-03-90", "12:00", "later"), Message(1, "01-01-90", "12:00", "earlier")};
  base.Messages[0].Text = std::string(400, 'l');
  base.Messages[1].Text = "e";
  ASSERT_TRUE(WriteFixtureBase(phase.BaseDirectory, base));
  std::vector<uint8_t> before = HostBytes(phase.BaseDirectory + "/MSGTXT.BBS");
  RunOptions.BriefDisplay = GetParam() == Variant::Brief;
  phase.Open();
  RunVariant();
  BaseContents out = phase.Finish();

  EXPECT_EQ(HostBytes(phase.BaseDirectory + "/MSGTXT.BBS"), before);
  ASSERT_EQ(Senders(out), (std::vector<std::string>{"earlier", "later"}));
  EXPECT_EQ(out.Headers[0].FirstBlock, 2);  // as the old header had it
  EXPECT_EQ(out.Headers[1].FirstBlock, 0);
  EXPECT_EQ(MessageText(out, out.Headers[0]), "e");
}

// The old base holds more messages than the new one can number.
FixtureBase ManyMessages(int count) {
  FixtureBase base;
  base.Messages.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    FixtureMessage message;
    message.Board = i % 50 + 1;
    // Later index entries are older, so that the sort has to move nearly everything; many share
    // board and minute, and the sender names the index position.
    int minutes = (count - i) % 60;
    message.Date = (i % 2 ? "01-02-90" : "01-01-90");
    message.Time = "00:" + NumberText(minutes, 2).Str();
    message.Number = i % 32767 + 1;
    message.From = std::to_string(i);
    base.Messages.push_back(message);
  }
  return base;
}

// Ordered by board and stamp, numbered 1..count; with inIndexOrder, equal board and stamp also
// keep the order of the old index.
void ExpectInOrder(const BaseContents& out, size_t count, bool inIndexOrder) {
  ASSERT_EQ(out.Headers.size(), count);
  for (size_t i = 1; i < out.Headers.size(); ++i) {
    const MsgHdrRecord& a = out.Headers[i - 1];
    const MsgHdrRecord& b = out.Headers[i];
    MinuteStamp stampA = MinuteStampOf(a.DateText.View(), a.TimeText.View());
    MinuteStamp stampB = MinuteStampOf(b.DateText.View(), b.TimeText.View());
    ASSERT_EQ(b.Number, static_cast<int16_t>(i + 1));
    ASSERT_LE(a.BoardNumber, b.BoardNumber) << "at " << i;
    if (a.BoardNumber != b.BoardNumber) continue;
    ASSERT_LE(stampA, stampB) << "at " << i;
    if (inIndexOrder && stampA == stampB) {
      ASSERT_LT(std::stoi(a.FromName.Str()), std::stoi(b.FromName.Str())) << "at " << i;
    }
  }
}

TEST_P(SortPassesTest, SortsTheLargestBaseItCanNumber) {
  RunOptions.BriefDisplay = GetParam() == Variant::Brief;
  phase.Prepare(ManyMessages(MostSortedMessages));
  auto start = std::chrono::steady_clock::now();
  RunVariant();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  BaseContents out = phase.Finish();
  ExpectInOrder(out, MostSortedMessages, GetParam() == Variant::Verbose);
  EXPECT_EQ(out.Info[0].HighestNumber, MostSortedMessages);
  EXPECT_EQ(HeapFreeBytes(), HeapArenaBytes);
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
  // A walk-from-head insertion would take far longer than this.
  if (GetParam() == Variant::Verbose) {
    EXPECT_LT(seconds, 1.5);
  }
#else
  (void)seconds;
#endif
}

// Headers that give the normalisation work (names in any case, reply prefixes, subjects in
// capitals, replacements), ties in board and minute, unsorted last-read pointers, and texts that
// fill more than one window when packed.
FixtureBase BusyBase() {
  const char* names[] = {"  john_smith ", "MARY-ANN O'NEIL", "jan van der berg", "Ivo Tarn", "sysop"};
  const char* subjects[] = {"Re: re:(r) Hello", "ANSWER TO YOUR CPU QUESTION", "fido_net news", "RE:", "W95 help  "};
  FixtureBase base;
  for (int i = 0; i < 3000; ++i) {
    FixtureMessage message;
    message.Board = i % 7 + 1;
    message.Date = "01-" + NumberText(1 + i % 5, 2).Str() + "-90";
    message.Time = "12:" + NumberText(i % 3, 2).Str();
    message.From = names[i % 5];
    message.To = names[(i / 5) % 5];
    message.Subject = std::string(subjects[i % 5]) + (i % 11 == 0 ? "" : " " + std::to_string(i % 13));
    message.Text = std::string(static_cast<size_t>(255 * (1 + i % 12)), static_cast<char>('a' + i % 26));
    base.Messages.push_back(message);
  }
  base.Messages[10].Attributes = AttrDeletedBit;
  std::vector<LastReadTable> users(2);
  for (int board = 1; board <= 7; ++board) users[1].LastRead[board - 1] = static_cast<int16_t>(board * 300);
  base.LastReadUsers = users;
  return base;
}

// Every new file and the counts of the changes, from one sort of the busy base.
struct SortOutcome {
  std::vector<std::vector<uint8_t>> Files;
  uint16_t CaseChanges = 0;
  uint16_t SubjectChanges = 0;
  uint16_t NameChanges = 0;
  std::vector<int16_t> Pointers;  // the first user's, moved by the pass
  bool operator==(const SortOutcome&) const = default;
};

// The headers normalised on the program's thread or on helpers, taken from a view of MSGHDR.BBS
// or from the headers pass 1 read and kept: the same files and counts every time.
TEST_P(SortPassesTest, WritesTheSameFilesWhateverTheThreadsAndTheWayOfReading) {
  struct Way {
    int Helpers;
    bool ViewRefused;
  };
  const Way ways[] = {{0, false}, {MostHelperThreads, false}, {MostHelperThreads, true}, {0, true}, {1, false}};
  for (bool pack : {false, true}) {
    std::vector<SortOutcome> outcomes;
    for (const Way& way : ways) {
      SetHelperThreadsForTest(way.Helpers);
      SortPhaseFixture fixture;
      RefuseRecordViewsForTest(way.ViewRefused);
      RunOptions.BriefDisplay = GetParam() == Variant::Brief;
      RunOptions.PackText = pack;
      RunOptions.FixNames = true;
      RunOptions.CleanSubjects = true;
      RunCounters.CaseChanges = 0;
      RunCounters.SubjectChanges = 0;
      RunCounters.NameChanges = 0;
      ReplacementList.Count = 2;
      ReplacementList.Pairs[0] = ReplacementPair{"fido net", "FidoNet"};
      ReplacementList.Pairs[1] = ReplacementPair{"w95", "Windows 95"};
      fixture.Prepare(BusyBase());
      RunVariant();
      fixture.Finish();
      SortOutcome outcome;
      for (const char* name : {"MSGINFO.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"})
        outcome.Files.push_back(HostBytes(fixture.NewDirectory + "/" + name));
      outcome.CaseChanges = RunCounters.CaseChanges;
      outcome.SubjectChanges = RunCounters.SubjectChanges;
      outcome.NameChanges = RunCounters.NameChanges;
      outcome.Pointers.assign(LastReadPointers.LastRead, LastReadPointers.LastRead + BoardCount);
      outcomes.push_back(outcome);
    }
    ASSERT_EQ(outcomes[0].Files[3].size(), 2999u * MsgHdrRecordSize) << "every message not deleted";
    EXPECT_GT(outcomes[0].CaseChanges, 0);
    EXPECT_GT(outcomes[0].SubjectChanges, 0);
    EXPECT_GT(outcomes[0].NameChanges, 0);
    for (size_t i = 1; i < outcomes.size(); ++i)
      EXPECT_TRUE(outcomes[0] == outcomes[i]) << (pack ? "packed, " : "not packed, ") << "way " << i;
  }
  SetHelperThreadsForTest(-1);
  RunOptions.PackText = false;
}

// A header file that ends inside a record, or holds none at all: a message whose header is not
// there in whole is dropped as unreadable, whether the file is viewed or read.
TEST_P(SortPassesTest, AHeaderFileCutShortDropsTheMessagesItLacks) {
  struct Cut {
    uintmax_t Bytes;
    std::vector<std::string> Kept;
  };
  const Cut cuts[] = {{3 * MsgHdrRecordSize + 100, {"one", "two", "three"}}, {MsgHdrRecordSize - 1, {}}, {0, {}}};
  for (const Cut& cut : cuts) {
    for (bool refused : {false, true}) {
      SortPhaseFixture fixture;
      RefuseRecordViewsForTest(refused);
      FixtureBase base;
      base.Messages = {Message(1, "01-01-90", "12:00", "one"), Message(1, "01-02-90", "12:00", "two"),
                       Message(2, "01-01-90", "12:00", "three"), Message(2, "01-02-90", "12:00", "four"),
                       Message(3, "01-01-90", "12:00", "five")};
      ASSERT_TRUE(WriteFixtureBase(fixture.BaseDirectory, base));
      std::filesystem::resize_file(fixture.BaseDirectory + "/MSGHDR.BBS", cut.Bytes);
      RunOptions.BriefDisplay = GetParam() == Variant::Brief;
      fixture.Open();
      RunVariant();
      BaseContents out = fixture.Finish();
      EXPECT_EQ(Senders(out), cut.Kept) << cut.Bytes << (refused ? " read" : " viewed");
      EXPECT_EQ(RunCounters.DroppedUnreadable, static_cast<int32_t>(5 - cut.Kept.size()));
      EXPECT_EQ(out.Info[0].HighestNumber, static_cast<int16_t>(cut.Kept.size()));
    }
  }
}

int BreaksHandled = 0;
// Acts on the break and records it again, so that every later safe point acts once more.
void HandleAndRaiseAgain(int) {
  ++BreaksHandled;
  RaiseBreak();
}

// Reading the headers through a view is no safe point of the file seam: pass 1 acts on a pending
// break as often as when it reads them.
TEST_P(SortPassesTest, APendingBreakIsActedOnAsOftenWithTheViewAsWhenReading) {
  int handled[2] = {0, 0};
  for (bool refused : {false, true}) {
    SortPhaseFixture fixture;
    RefuseRecordViewsForTest(refused);
    RunOptions.BriefDisplay = GetParam() == Variant::Brief;
    fixture.Prepare(ManyMessages(3000));
    InstallFaultTraps(HandleAndRaiseAgain);
    SetBreakCheck(true);
    BreaksHandled = 0;
    RaiseBreak();
    RunVariant();
    SetBreakCheck(false);
    RemoveFaultTraps();
    fixture.Finish();
    handled[refused ? 1 : 0] = BreaksHandled;
  }
  EXPECT_EQ(handled[0], handled[1]);
  // The verbose variant checks breaks all through: at least one safe point per 256 headers.
  if (GetParam() == Variant::Verbose) {
    EXPECT_GT(handled[0], 3000 / 256);
  }
}

TEST_P(SortPassesTest, OneMessageMoreThanCanBeNumberedEndsTheRun) {
  EXPECT_EQ(SortFailure(ManyMessages(MostSortedMessages + 1)), "Unable to sort more than 32767 messages");
}

TEST_P(SortPassesTest, WarnsAboutMessagesOutsideTheWindowOnlyInTheVerboseVariant) {
  RunOptions.SendWarnings = true;
  RunCounters.WarningsSent = 0;
  FrontDoorSetup.OwnAddress = NetAddress{2, 280, 1, 0};
  FrontDoorSetup.OwnAddressText = "2:280/1";
  FrontDoorSetup.NetmailPath = "C:\\NETMAIL";
  std::string netmail = phase.Sandbox.MakeDirectory(phase.Sandbox.DriveC, "NETMAIL");
  DateWindow.EarliestStamp = MinuteStampOf("01-01-90", "00:00");
  DateWindow.LatestStamp = MinuteStampOf("12-31-90", "23:59");
  BoardFolderMap[1].BoardNumber = 2;
  BoardFolderMap[1].ReadOnly = true;
  FixtureBase base;
  base.Messages = {Message(1, "01-01-90", "00:00", "at the earliest: dubious"),
                   Message(1, "01-01-90", "00:01", "plausible"),
                   Message(1, "12-31-90", "23:59", "at the latest: plausible"),
                   Message(1, "01-01-91", "00:00", "after the latest: dubious"),
                   Message(2, "01-01-80", "00:00", "read-only folder: never")};
  for (FixtureMessage& message : base.Messages) message.Text = MsgIdKludge("2:280/5", "0badc0de") + "Hello";
  BaseContents out = Sort(base);
  EXPECT_EQ(out.Headers.size(), 5u);  // the test removes nothing
  int expected = GetParam() == Variant::Verbose ? 2 : 0;
  EXPECT_EQ(RunCounters.WarningsSent, expected);
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(netmail)) ++files;
  EXPECT_EQ(files, expected);
}

TEST_P(SortPassesTest, AFullDiskEndsTheRun) {
  FixtureBase base;
  base.Messages = {Message(1, "01-01-90", "12:00", "one"), Message(1, "01-02-90", "12:00", "two")};
  RunOptions.BriefDisplay = GetParam() == Variant::Brief;
  phase.Prepare(base);
  SetWriteFaultAfterBytes(MsgHdrRecordSize + MsgToIdxRecordSize + MsgIdxRecordSize + 10);
  EXPECT_EQ(FatalMessageOf([this] { RunVariant(); }).rfind("Unable to write to C:\\Msgbase\\Msghdr.New", 0), 0u);
}

TEST(BriefSortTest, AnEngineFailureEndsTheRunWithItsMessage) {
  SortPhaseFixture phase;
  RunOptions.BriefDisplay = true;
  phase.Prepare(ManyMessages(500));
  SetSortMemoryForTest(2 * SortItemSize + 1000);  // not one page
  SetBreakCheck(true);
  EXPECT_EQ(FatalMessageOf([] { RunBriefSort(); }), "Not enough memory available for sorting");
  EXPECT_TRUE(BreakCheckOn());  // on again, as the run had it
  SetBreakCheck(false);
}

// Messages that tie on board, minute and subject, many more than the page slots hold: they keep
// the old index's order, and nothing goes through the work file.
TEST(BriefSortTest, SpillingKeepsTheOrderWithoutTheWorkFile) {
  SortPhaseFixture phase;
  RunOptions.BriefDisplay = true;
  phase.Prepare(ManyMessages(500));
  SetSortMemoryForTest(2 * SortItemSize + 2000 + 3 * SortRecordBytes);
  SetSortPageFaultForTest(1, 1);
  RunBriefSort();
  SetSortPageFaultForTest(0, 0);
  EXPECT_EQ(SortPageTransfersForTest().Writes, 0);
  ExpectInOrder(phase.Finish(), 500, true);
  EXPECT_FALSE(std::filesystem::exists(phase.BaseDirectory + "/SOWRK.$$$"));
}

TEST(BriefSortTest, ThePassWindowShowsWhatWasWritten) {
  SortPhaseFixture phase;
  RunOptions.BriefDisplay = true;
  FixtureBase base;
  base.Messages = {Message(1, "01-01-90", "12:00", "one"), Message(1, "01-02-90", "12:00", "two"),
                   Message(1, "01-02-90", "12:00", "gone")};
  base.Messages[2].Attributes = AttrDeletedBit;
  phase.Prepare(base);
  RunBriefSort();
  EXPECT_EQ(ScreenText(47, 17, 21), "total   adding   time");
  EXPECT_EQ(ScreenText(6, 19, 30), "reading C:\\Msgbase\\Msgidx.Bbs ");
  EXPECT_EQ(ScreenText(47, 19, 14), "    2        3");
  EXPECT_EQ(ScreenText(6, 21, 10), "writing...");
  EXPECT_EQ(ScreenText(47, 21, 14), "    2        2");
  EXPECT_EQ(ScreenText(63, 21, 13), "  0.0 seconds");
  EXPECT_EQ(ScreenText(2, 25, 4), "done");
  EXPECT_EQ(RunCounters.ProgressBarLength, 68);
}

TEST(VerboseSortTest, TheBoardTableHasARowPerBoard) {
  SortPhaseFixture phase;
  RunOptions.BriefDisplay = false;
  BoardFolderMap[6].BoardNumber = 7;
  BoardFolderMap[6].Title = "Seven";
  FixtureBase base;
  base.Messages = {Message(7, "01-01-90", "12:00", "a"), Message(3, "01-01-90", "12:00", "b"),
                   Message(7, "01-02-90", "12:00", "c"), Message(7, "01-02-90", "12:00", "deleted")};
  base.Messages[3].Attributes = AttrDeletedBit;
  // MSGINFO as a program that leaves deleted messages in the counts keeps it: the table shows
  // what MSGINFO says beside what was written.
  MsgInfoRecord info;
  info.LowestNumber = 1;
  info.HighestNumber = 4;
  info.ActiveCount = 4;
  info.BoardCounts[2] = 1;
  info.BoardCounts[6] = 3;
  base.Info = info;
  phase.Prepare(base);
  RunVerboseSort();
  ASSERT_EQ(OldMsgInfo.BoardCounts[6], 3);
  EXPECT_EQ(ScreenText(14, 6, 54), "003  \xB3    1 message  \xB3    1 message  \xB3    0.0  \xB3  done");
  EXPECT_EQ(ScreenText(14, 7, 54), "007  \xB3    3 messages \xB3    2 messages \xB3    0.0  \xB3  done");
  EXPECT_EQ(AttributeAt(14, 7), AttrWindow);
  EXPECT_NE(ScreenText(1, 22, 80).find("processing \"Seven\""), std::string::npos);
  EXPECT_EQ(AttributeAt(77, 25), AttrStatus);  // the clock stopped blinking
  EXPECT_EQ(RunCounters.MessagesWritten, 3);
}

TEST(VerboseSortTest, EveryListNodeIsAccountedInTheHeap) {
  SortPhaseFixture phase;
  RunOptions.BriefDisplay = false;
  FixtureBase base;
  for (int i = 0; i < 5; ++i) base.Messages.push_back(Message(1, "01-01-90", "12:00", "m"));
  phase.Prepare(base);
  SetHeapArenaForTest(4 * 15);
  EXPECT_EQ(FatalMessageOf([] { RunVerboseSort(); }), "No more heap memory available");
  EXPECT_EQ(HeapFreeBytes(), 4 * 15);  // released before the end
}

}  // namespace
