#include "sortphase/header_norm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/frontdoor_setup.h"
#include "core/run_state.h"
#include "fixtures/dos_sandbox.h"
#include "msgbase/message_files.h"
#include "platform/dos_fs_test_hooks.h"

namespace {

std::vector<uint8_t> HostFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Puts a ShortString field into raw record bytes, filling its padding with a marker byte.
void PutField(uint8_t* record, int offset, int capacity, const std::string& text, uint8_t padding) {
  std::memset(record + offset + 1, padding, static_cast<size_t>(capacity));
  record[offset] = static_cast<uint8_t>(text.size());
  std::memcpy(record + offset + 1, text.data(), text.size());
}

// An old header whose every byte is non-zero, so that carried and cleared bytes both show.
std::vector<uint8_t> OldHeaderBytes(const std::string& to, const std::string& from, const std::string& subject) {
  std::vector<uint8_t> bytes(MsgHdrRecordSize);
  for (int i = 0; i < MsgHdrRecordSize; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(0x40 + i % 61);
  PutField(bytes.data(), 42, 35, to, 0xEE);
  PutField(bytes.data(), 78, 35, from, 0xEE);
  PutField(bytes.data(), 114, 72, subject, 0xEE);
  return bytes;
}

MsgHdrRecord Decoded(const std::vector<uint8_t>& bytes) {
  MsgHdrRecord record;
  DecodeMsgHdr(bytes.data(), record);
  return record;
}

class HeaderNormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FrontDoorSetup.QuickBbsPath = "C:\\MSGBASE";
    sandbox.MakeDirectory(sandbox.DriveC, "MSGBASE");
    ReplacementList = ReplacementListRecord();
    ASSERT_TRUE(RecordCreate(MessageFiles.NewHdr, "C:\\MSGBASE\\MSGHDR.NEW", MsgHdrRecordSize));
    ASSERT_TRUE(RecordCreate(MessageFiles.NewToIdx, "C:\\MSGBASE\\MSGTOIDX.NEW", MsgToIdxRecordSize));
  }
  void TearDown() override {
    RecordClose(MessageFiles.NewHdr);
    RecordClose(MessageFiles.NewToIdx);
  }

  // Builds one header from the old fields; returns the new header as written to MSGHDR.NEW.
  MsgHdrRecord Build(const std::string& to, const std::string& from, const std::string& subject) {
    uint16_t counter = 0;
    MsgHdrRecord fresh;
    BuildNewHeader(counter, Decoded(OldHeaderBytes(to, from, subject)), fresh);
    std::vector<uint8_t> written = HostFileBytes(sandbox.DriveC + "/MSGBASE/MSGHDR.NEW");
    written.erase(written.begin(), written.end() - MsgHdrRecordSize);
    return Decoded(written);
  }

  void AddPair(const char* from, const char* to) {
    ReplacementPair& pair = ReplacementList.Pairs[ReplacementList.Count++];
    pair.From = from;
    pair.To = to;
  }

  DosSandbox sandbox;
};

TEST_F(HeaderNormTest, NewHeaderCarriesEveryOtherByteAndZeroesTextPadding) {
  std::vector<uint8_t> old = OldHeaderBytes("  joe_bloggs ", "ANN SMITH", "RE: WHERE IS THE BBS?   ");
  uint16_t counter = 41;
  MsgHdrRecord fresh;
  BuildNewHeader(counter, Decoded(old), fresh);
  EXPECT_EQ(counter, 42);

  std::vector<uint8_t> written = HostFileBytes(sandbox.DriveC + "/MSGBASE/MSGHDR.NEW");
  ASSERT_EQ(written.size(), static_cast<size_t>(MsgHdrRecordSize));
  EXPECT_EQ(written[0], 42);  // the new number
  EXPECT_EQ(written[1], 0);
  for (int i = 2; i < 6; ++i) EXPECT_EQ(written[i], 0) << "reply link byte " << i;
  for (int i = 6; i < 42; ++i) EXPECT_EQ(written[i], old[i]) << "carried byte " << i;

  auto expectField = [&](int offset, int capacity, const std::string& text) {
    EXPECT_EQ(written[offset], text.size()) << "length at " << offset;
    EXPECT_EQ(std::string(written.begin() + offset + 1, written.begin() + offset + 1 + text.size()), text);
    for (int i = offset + 1 + static_cast<int>(text.size()); i <= offset + capacity; ++i)
      EXPECT_EQ(written[i], 0) << "padding byte " << i;
  };
  expectField(42, 35, "Joe Bloggs");
  expectField(78, 35, "Ann Smith");
  expectField(114, 72, "Where is the BBS?");

  // The record handed back is the one written.
  uint8_t encoded[MsgHdrRecordSize];
  EncodeMsgHdr(fresh, encoded);
  EXPECT_EQ(std::vector<uint8_t>(encoded, encoded + MsgHdrRecordSize), written);
}

TEST_F(HeaderNormTest, NamesWithAndWithoutFixNames) {
  struct NameCase {
    const char* Old;
    const char* Fixed;
    const char* Unfixed;
  };
  const NameCase cases[] = {
      {"  john_smith ", "John Smith", "john smith"},
      // Underscores at the ends become blanks, which are trimmed too.
      {"pieter _bakker_", "Pieter  bakker", "pieter  bakker"},
      {"_Anna_", "Anna", "Anna"},
      {" _ _ ", "", ""},
      {"jan van der berg", "Jan van der berg", "jan van der berg"},
      {"mary-ann o'neil", "Mary-Ann O'Neil", "mary-ann o'neil"},
      {"ivo tarn", "ivo tarn", "ivo tarn"},
      {"Ivo tarn", "ivo tarn", "Ivo tarn"},
      {"IVO TARN", "ivo tarn", "IVO TARN"},
      {"Ivo Tarnowski", "Ivo Tarnowski", "Ivo Tarnowski"},
      {"", "", ""},
  };
  for (const NameCase& c : cases) {
    RunOptions.FixNames = true;
    MsgHdrRecord fixed = Build(c.Old, c.Old, "x");
    EXPECT_EQ(fixed.ToName.View(), c.Fixed) << c.Old;
    EXPECT_EQ(fixed.FromName.View(), c.Fixed) << c.Old;
    RunOptions.FixNames = false;
    EXPECT_EQ(Build(c.Old, c.Old, "x").ToName.View(), c.Unfixed) << c.Old;
  }
}

TEST_F(HeaderNormTest, SubjectsWithAndWithoutCleanSubjects) {
  struct SubjectCase {
    const char* Old;
    const char* Cleaned;
    const char* Uncleaned;
  };
  const SubjectCase cases[] = {
      {"RE: HELLO", "Hello", "RE: HELLO"},
      {"RE:", "", "RE:"},
      {"", "", ""},
      {"re: lower case   ", "Lower case", "Re: lower case"},
      {"   leading", "Leading", "   leading"},  // leading blanks go only with the prefixes
      {"\x82t\x82", "\x90t\x82", "\x90t\x82"},
  };
  for (const SubjectCase& c : cases) {
    RunOptions.CleanSubjects = true;
    EXPECT_EQ(Build("a", "b", c.Old).Subject.View(), c.Cleaned) << c.Old;
    RunOptions.CleanSubjects = false;
    EXPECT_EQ(Build("a", "b", c.Old).Subject.View(), c.Uncleaned) << c.Old;
  }
  EXPECT_EQ(RunCounters.CaseChanges, 0);
  RunOptions.CleanSubjects = true;
  EXPECT_EQ(Build("a", "b", "ANSWER TO YOUR CPU QUESTION").Subject.View(), "Answer to your CPU question");
  EXPECT_EQ(RunCounters.CaseChanges, 1);
}

TEST_F(HeaderNormTest, ReplacementsComeAfterTheCapitalAndAreCounted) {
  AddPair("hello", "hi");
  EXPECT_EQ(Build("a", "b", "Hello, HELLO!").Subject.View(), "hi, hi!");
  EXPECT_EQ(RunCounters.SubjectChanges, 2);

  ReplacementList = ReplacementListRecord();
  RunCounters.SubjectChanges = 0;
  AddPair("aa", "b");
  EXPECT_EQ(Build("a", "b", "aaaa").Subject.View(), "baa");
  EXPECT_EQ(RunCounters.SubjectChanges, 1);
}

// Each pair works on what the pairs before it left, in file order.
TEST_F(HeaderNormTest, LaterPairsSeeTheResultOfEarlierOnes) {
  AddPair("w95", "Windows_95");  // underscores stay: the list loader turns them into blanks
  AddPair("WINDOWS_95", "Win95");
  AddPair("cat", "dog");
  AddPair("DOG", "");
  EXPECT_EQ(Build("a", "b", "w95 and a cat").Subject.View(), "Win95 and a");
  EXPECT_EQ(RunCounters.SubjectChanges, 4);
}

TEST_F(HeaderNormTest, ShorteningReplacementLeavesNoOldBytesInThePadding) {
  AddPair("a long phrase", "x");
  Build("a", "b", "A long phrase here");
  std::vector<uint8_t> written = HostFileBytes(sandbox.DriveC + "/MSGBASE/MSGHDR.NEW");
  EXPECT_EQ(written[114], 6);
  EXPECT_EQ(std::string(written.begin() + 115, written.begin() + 121), "x here");
  for (int i = 121; i < MsgHdrRecordSize; ++i) EXPECT_EQ(written[i], 0) << i;
}

TEST_F(HeaderNormTest, SubjectGrowingPastItsFieldIsCutAt72) {
  AddPair("end", "finish");
  std::string subject = std::string(68, 'y') + " end";
  EXPECT_EQ(Build("a", "b", subject).Subject.View(), "Y" + std::string(67, 'y') + " fin");
  EXPECT_EQ(RunCounters.SubjectChanges, 1);
}

// Neither a cut at 72 nor a replacement leaves a blank at the end, for the next run to remove.
TEST_F(HeaderNormTest, SubjectEndsWithoutABlank) {
  AddPair("end", "to end");
  EXPECT_EQ(Build("a", "b", std::string(68, 'y') + " end").Subject.View(), "Y" + std::string(67, 'y') + " to");
  AddPair("ignore", "");
  EXPECT_EQ(Build("a", "b", "Test, please ignore").Subject.View(), "Test, please");
}

TEST_F(HeaderNormTest, FirstBlockComesFromTheNewTextFileOnlyWhenPacking) {
  uint16_t counter = 0;
  MsgHdrRecord old = Decoded(OldHeaderBytes("a", "b", "c"));
  old.FirstBlock = 777;
  MsgHdrRecord fresh;
  BuildNewHeader(counter, old, fresh);
  EXPECT_EQ(fresh.FirstBlock, 777);

  ASSERT_TRUE(RecordCreate(MessageFiles.NewTxt, "C:\\MSGBASE\\MSGTXT.NEW", MsgTxtBlockSize));
  uint8_t blocks[3 * MsgTxtBlockSize] = {};
  AppendRecords(MessageFiles.NewTxt, blocks, 3, "MSGTXT.NEW");
  RunOptions.PackText = true;
  BuildNewHeader(counter, old, fresh);
  EXPECT_EQ(fresh.FirstBlock, 3);
  EXPECT_EQ(fresh.Number, 2);
  RecordClose(MessageFiles.NewTxt);
}

TEST_F(HeaderNormTest, ToIndexEntryNamesTheRecipientOrReceived) {
  MsgHdrRecord fresh = Build("john smith", "b", "c");
  fresh.Attributes = static_cast<uint8_t>(~AttrReceivedBit);
  WriteToIndexEntry(fresh);
  fresh.Attributes |= AttrReceivedBit;
  WriteToIndexEntry(fresh);
  fresh.ToName.ZeroFill();
  WriteToIndexEntry(fresh);

  std::vector<uint8_t> written = HostFileBytes(sandbox.DriveC + "/MSGBASE/MSGTOIDX.NEW");
  ASSERT_EQ(written.size(), 3u * MsgToIdxRecordSize);
  auto expectRecord = [&](int index, const std::string& text) {
    std::vector<uint8_t> expected(MsgToIdxRecordSize, 0);
    expected[0] = static_cast<uint8_t>(text.size());
    std::memcpy(expected.data() + 1, text.data(), text.size());
    std::vector<uint8_t> record(written.begin() + index * MsgToIdxRecordSize,
                                written.begin() + (index + 1) * MsgToIdxRecordSize);
    EXPECT_EQ(record, expected) << "record " << index;
  };
  expectRecord(0, "John Smith");
  expectRecord(1, "* Received *");
  expectRecord(2, "* Received *");
}

TEST_F(HeaderNormTest, ShortWriteToTheNewHeaderFileIsFatal) {
  SetWriteFaultAfterBytes(0);
  uint16_t counter = 0;
  MsgHdrRecord fresh;
  EXPECT_EQ(FatalMessageOf([&] { BuildNewHeader(counter, Decoded(OldHeaderBytes("a", "b", "c")), fresh); }),
            "Unable to write to C:\\Msgbase\\Msghdr.New");
}

// ---- ZELVORA.TXT ----

class ReplacementListTest : public HeaderNormTest {
 protected:
  void WriteList(const std::string& content) {
    std::ofstream out(sandbox.DriveC + "/MSGBASE/ZELVORA.TXT", std::ios::binary);
    out << content;
  }
  std::string Pair(int i) {
    const ReplacementPair& p = ReplacementList.Pairs[i];
    return "[" + p.From.Str() + "|" + p.To.Str() + "]";
  }
};

TEST_F(ReplacementListTest, LinesBecomePairsInFileOrder) {
  WriteList(
      "% a comment\r\n"
      "; another comment\r\n"
      "hello hi\r\n"
      "   aa    b   \r\n"
      "under_score x_y\n"
      "nospacehere\r\n"
      "\r\n"
      "tab\tto\r\n"
      "gone \r\n"
      "\tfromtab\r\n"
      "0123456789012345678901234567890123456789TOOLONG 0123456789012345678901234567890123456789ALSO\r\n");
  LoadReplacementList();
  ASSERT_EQ(ReplacementList.Count, 7);
  EXPECT_EQ(Pair(0), "[hello|hi]");
  EXPECT_EQ(Pair(1), "[aa|b]");
  EXPECT_EQ(Pair(2), "[under score|x y]");
  EXPECT_EQ(Pair(3), "[tab|to]");
  EXPECT_EQ(Pair(4), "[gone|]");
  EXPECT_EQ(Pair(5), "[|fromtab]");
  EXPECT_EQ(Pair(6), "[0123456789012345678901234567890123456789|0123456789012345678901234567890123456789]");
}

TEST_F(ReplacementListTest, PairWithEmptyFromTextChangesNoSubject) {
  WriteList("\tinserted\r\n");
  LoadReplacementList();
  ASSERT_EQ(ReplacementList.Count, 1);
  EXPECT_EQ(Build("a", "b", "Some subject").Subject.View(), "Some subject");
  EXPECT_EQ(Build("a", "b", "").Subject.View(), "");
  EXPECT_EQ(RunCounters.SubjectChanges, 0);
}

TEST_F(ReplacementListTest, StopsAfter200PairsAndStartsEmpty) {
  std::string content;
  for (int i = 1; i <= 205; ++i) content += "from" + std::to_string(i) + " to" + std::to_string(i) + "\r\n";
  WriteList(content);
  AddPair("stale", "pair");
  LoadReplacementList();
  ASSERT_EQ(ReplacementList.Count, 200);
  EXPECT_EQ(Pair(0), "[from1|to1]");
  EXPECT_EQ(Pair(199), "[from200|to200]");
}

TEST_F(ReplacementListTest, MissingFileLeavesTheListEmpty) {
  AddPair("stale", "pair");
  LoadReplacementList();
  EXPECT_EQ(ReplacementList.Count, 0);
}

}  // namespace
