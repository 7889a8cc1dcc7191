#include "sortphase/header_norm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "core/frontdoor_setup.h"
#include "core/run_state.h"
#include "fixtures/dos_sandbox.h"
#include "msgbase/message_files.h"
#include "faultfs/fault_fs.h"
#include "support/text_utils.h"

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

// ---- The encoded routine against a record-based one ----

// This test's oracle only: the record-based routine that the one on encoded headers replaced
// (decode, copy the record, normalise the fields as ShortStrings, encode), written over the public
// text rules.
namespace oracle {

std::string_view WithoutTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string_view WithoutBlanksAtEnds(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return WithoutTrailingBlanks(text);
}

template <int N>
void AssignZeroPadded(ShortString<N>& field, std::string_view text) {
  field.ZeroFill();
  field = text;
}

ShortString<SubjectCapacity> CleanSubject(std::string_view subject, uint16_t& caseChanges) {
  std::string_view t = subject.substr(0, SubjectCapacity);
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  for (int i = 0; i < ReplyPrefixCount;) {
    const std::string_view prefix = ReplyPrefixes[i].View();
    if (t.size() >= prefix.size() && UpperText(t.substr(0, prefix.size())).View() == prefix) {
      t.remove_prefix(prefix.size());
      while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
      i = 0;
    } else {
      ++i;
    }
  }
  if (!HasNoLowerCase(t)) return ShortString<SubjectCapacity>(t);
  CaseBlindText lowered;
  StartCaseBlind(lowered, LowerText(t).View(), SubjectCapacity);
  for (const ShortString<6>& acronym : KeptAcronyms) ReplaceAllIn(lowered, acronym.View(), acronym.View(), caseChanges);
  return ShortString<SubjectCapacity>(lowered.View());
}

void NormaliseName(const ShortString<35>& oldName, ShortString<35>& name, HeaderChanges& changes) {
  std::string blanked(WithoutBlanksAtEnds(oldName.View()));
  for (char& c : blanked) {
    if (c == '_' || static_cast<uint8_t>(c) == 255) c = ' ';
  }
  AssignZeroPadded(name, WithoutBlanksAtEnds(blanked));
  if (!RunOptions.FixNames) return;
  const ShortString<35> asWritten = name;
  CapitaliseName(name);
  if (name == "Ivo Tarn") name = "ivo tarn";
  if (!(name == asWritten)) ++changes.NameChanges;
}

void NormaliseSubject(const ShortString<72>& oldSubject, ShortString<72>& subject, HeaderChanges& changes) {
  std::string_view text = WithoutTrailingBlanks(oldSubject.View());
  subject.ZeroFill();
  if (RunOptions.CleanSubjects) {
    subject = CleanSubject(text, changes.CaseChanges);
  } else {
    subject = text;
  }
  subject.SetAt(1, UpperChar(subject.At(1)));
  if (ReplacementList.Count == 0) return;
  CaseBlindText replacing;
  StartCaseBlind(replacing, subject.View(), SubjectCapacity);
  for (int i = 0; i < ReplacementList.Count; ++i) {
    const ReplacementPair& pair = ReplacementList.Pairs[i];
    ReplaceAllIn(replacing, pair.From.View(), pair.To.View(), changes.SubjectChanges);
  }
  AssignZeroPadded(subject, WithoutTrailingBlanks(replacing.View()));
}

void NormaliseHeader(const uint8_t* oldBytes, uint8_t* freshBytes, HeaderChanges& changes) {
  MsgHdrRecord old;
  DecodeMsgHdr(oldBytes, old);
  MsgHdrRecord fresh = old;
  fresh.ReplyLinks[0] = 0;
  fresh.ReplyLinks[1] = 0;
  NormaliseName(old.ToName, fresh.ToName, changes);
  NormaliseName(old.FromName, fresh.FromName, changes);
  NormaliseSubject(old.Subject, fresh.Subject, changes);
  EncodeMsgHdr(fresh, freshBytes);
}

}  // namespace oracle

// A field of random pieces that the rules treat specially, with a length byte that is sometimes
// above the field and padding that is never zero.
void PutRandomField(std::mt19937& random, uint8_t* field, int capacity) {
  static const char* const Pieces[] = {
      " ",    "  ",   "_",     "\xFF",  "a",    "Z",     "x",     "\x81",  "\x84",  "\x8E",  "\xE1", "'",
      "-",    ".",    ":",     "/",     "RE:",  "re.",   "(r)",   "Re :",  "RE;",   "rE:",   "BBS",  "bbs",
      "OS/2", "PS/2", "MSGID", "MSG",   "FM",   "HP",    "HST",   "FSC",   "FTSC",  "FOSSIL", "ZIP", "ZIPARC",
      "ARCZIP", "ASCIIBASIC", "DOSEMS", "IBMCGA", "ivo tarn", "IVO TARN", "Ivo_Tarn", "FIDO NET", "fido_net",
      "w95",  "WINDOWS 95", "zip-archive", "HELLO", "hello", "JOHN", "smith",
  };
  std::uniform_int_distribution<int> piece(0, static_cast<int>(std::size(Pieces)) - 1);
  std::string text;
  const int pieces = std::uniform_int_distribution<int>(0, 14)(random);
  for (int i = 0; i < pieces; ++i) text += Pieces[piece(random)];
  if (random() % 8 == 0) text = std::string(static_cast<size_t>(capacity), random() % 2 ? 'Q' : 'q');
  if (text.size() > static_cast<size_t>(capacity)) text.resize(static_cast<size_t>(capacity));
  std::memset(field + 1, 0x80 + static_cast<int>(random() % 100), static_cast<size_t>(capacity));
  std::memcpy(field + 1, text.data(), text.size());
  field[0] = static_cast<uint8_t>(text.size());
  if (random() % 10 == 0) field[0] = static_cast<uint8_t>(capacity + 1 + random() % (255 - capacity));
}

TEST_F(HeaderNormTest, EncodedRoutineGivesTheRecordRoutinesBytesAndCounts) {
  struct ListCase {
    std::vector<std::pair<const char*, const char*>> Pairs;
  };
  const ListCase lists[] = {
      {{}},
      {{{"Fido Net", "FidoNet"}, {"frontdor", "FrontDoor"}, {"W95", "Windows 95"}}},
      // To-texts that hold their from-texts, overlapping and emptying pairs, an empty from-text.
      {{{"zip", "ZIP-archive"}, {"hello", "HELLO"}, {"ll", "l"}, {"a", ""}, {"", "x"}, {"q", "qq"}, {"  ", " "}}},
      {{{"bbs", "Bulletin Board System"}, {"smith", " "}, {"re", "RE: re"}, {"\x81", "\x9A"}}},
  };
  std::mt19937 random(22);
  uint8_t old[MsgHdrRecordSize];
  for (const ListCase& list : lists) {
    ReplacementList = ReplacementListRecord();
    for (const auto& [from, to] : list.Pairs) AddPair(from, to);
    for (int options = 0; options < 4; ++options) {
      RunOptions.FixNames = (options & 1) != 0;
      RunOptions.CleanSubjects = (options & 2) != 0;
      HeaderChanges expected;
      HeaderChanges changes;
      for (int n = 0; n < 4000; ++n) {
        for (uint8_t& b : old) b = static_cast<uint8_t>(random());
        PutRandomField(random, old + 42, 35);
        PutRandomField(random, old + 78, 35);
        PutRandomField(random, old + 114, 72);
        uint8_t want[MsgHdrRecordSize];
        uint8_t got[MsgHdrRecordSize];
        oracle::NormaliseHeader(old, want, expected);
        NormaliseHeader(old, got, changes);
        ASSERT_EQ(std::vector<uint8_t>(got, got + MsgHdrRecordSize), std::vector<uint8_t>(want, want + MsgHdrRecordSize))
            << "list " << (&list - lists) << " options " << options << " header " << n;
      }
      EXPECT_EQ(changes.NameChanges, expected.NameChanges) << options;
      EXPECT_EQ(changes.CaseChanges, expected.CaseChanges) << options;
      EXPECT_EQ(changes.SubjectChanges, expected.SubjectChanges) << options;
      // The inputs reach every kind of change.
      if (RunOptions.FixNames) {
        EXPECT_GT(changes.NameChanges, 0u);
      }
      if (RunOptions.CleanSubjects) {
        EXPECT_GT(changes.CaseChanges, 0);
      }
      if (!list.Pairs.empty()) {
        EXPECT_GT(changes.SubjectChanges, 0);
      }
    }
  }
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
