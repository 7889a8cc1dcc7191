/*
 * Runs the header rules against a DOS directory tree in a sandbox and compares the results with
 * literal expectations, mostly byte by byte. Old headers are laid out as raw bytes with non-zero
 * filler and go either decoded through BuildNewHeader, which appends to MSGHDR.NEW, or straight
 * through NormaliseHeader, which works on encoded bytes. The fixture opens the new header and
 * index files that the code under test writes to, and tests read them back from the host side.
 * Options, counters and the replacement list are globals, so a test sets them before the call that
 * depends on them. The last tests load the replacement list from a text file.
 */
#include "sortphase/header_norm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <algorithm>
#include <iterator>
#include <vector>

#include "core/frontdoor_setup.h"
#include "core/run_state.h"
#include "fixtures/dos_sandbox.h"
#include "fixtures/header_fixture.h"
#include "msgbase/message_files.h"
#include "faultfs/fault_fs.h"
#include "support/text_utils.h"

namespace {

// Reads in binary mode so that no byte is translated. A file that cannot be opened gives an empty
// vector rather than an error, so callers check the size or rely on a record having been written.
std::vector<uint8_t> HostFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Puts a ShortString field into raw record bytes, filling its padding with a marker byte.
void PutField(uint8_t* record, int offset, int capacity, const std::string& text, uint8_t padding) {
  // The marker goes over the whole field first and the text over it afterwards. The text must fit
  // the capacity, or the copy would run into the next field.
  std::memset(record + offset + 1, padding, static_cast<size_t>(capacity));
  record[offset] = static_cast<uint8_t>(text.size());
  std::memcpy(record + offset + 1, text.data(), text.size());
}

// An old header whose every byte is non-zero, so that carried and cleared bytes both show.
std::vector<uint8_t> OldHeaderBytes(const std::string& to, const std::string& from, const std::string& subject) {
  std::vector<uint8_t> bytes(MsgHdrRecordSize);
  // The values run from 0x40 to 0x7C (64 + 60), so none is zero and a cleared byte cannot pass for
  // a carried one.
  for (int i = 0; i < MsgHdrRecordSize; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(0x40 + i % 61);
  PutField(bytes.data(), 42, 35, to, 0xEE);
  PutField(bytes.data(), 78, 35, from, 0xEE);
  PutField(bytes.data(), 114, 72, subject, 0xEE);
  return bytes;
}

// BuildNewHeader takes a decoded record, so the raw test bytes pass through DecodeMsgHdr first.
// The vector must hold a full MsgHdrRecordSize bytes.
MsgHdrRecord Decoded(const std::vector<uint8_t>& bytes) {
  MsgHdrRecord record;
  DecodeMsgHdr(bytes.data(), record);
  return record;
}

// Holds the sandbox and the two open output files for each test. TearDown runs before the sandbox
// member is destroyed, so the files are closed while their directory object still exists.
class HeaderNormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FrontDoorSetup.QuickBbsPath = "C:\\MSGBASE";
    sandbox.MakeDirectory(sandbox.DriveC, "MSGBASE");
    // The list is a global, so pairs left by an earlier test would otherwise change the subjects
    // in this one.
    ReplacementList = ReplacementListRecord();
    // The directory has to exist before this. If either file cannot be created, the fatal
    // assertion keeps the test body from running.
    ASSERT_TRUE(RecordCreate(MessageFiles.NewHdr, "C:\\MSGBASE\\MSGHDR.NEW", MsgHdrRecordSize));
    ASSERT_TRUE(RecordCreate(MessageFiles.NewToIdx, "C:\\MSGBASE\\MSGTOIDX.NEW", MsgToIdxRecordSize));
  }
  void TearDown() override {
    RecordClose(MessageFiles.NewHdr);
    RecordClose(MessageFiles.NewToIdx);
  }

  // Builds one header from the old fields; returns the new header as written to MSGHDR.NEW.
  MsgHdrRecord Build(const std::string& to, const std::string& from, const std::string& subject) {
    // Each call starts again from zero, so every header built here gets number 1, although the
    // records pile up in the file.
    uint16_t counter = 0;
    MsgHdrRecord fresh;
    BuildNewHeader(counter, Decoded(OldHeaderBytes(to, from, subject)), fresh);
    std::vector<uint8_t> written = HostFileBytes(sandbox.DriveC + "/MSGBASE/MSGHDR.NEW");
    // MSGHDR.NEW grows by one record per call within a test, so only the last record is kept. At
    // least one full record must be there for this iterator to be valid.
    written.erase(written.begin(), written.end() - MsgHdrRecordSize);
    return Decoded(written);
  }

  // Appends directly to the global list, bypassing the file loader: underscores stay as given, and
  // there is no check against the list's capacity.
  void AddPair(const char* from, const char* to) {
    ReplacementPair& pair = ReplacementList.Pairs[ReplacementList.Count++];
    pair.From = from;
    pair.To = to;
  }

  DosSandbox sandbox;
};

// Sets neither FixNames nor CleanSubjects; the expected texts need both on, which the test takes
// from the state it starts in.
TEST_F(HeaderNormTest, NewHeaderCarriesEveryOtherByteAndZeroesTextPadding) {
  std::vector<uint8_t> old = OldHeaderBytes("  joe_bloggs ", "ANN SMITH", "RE: WHERE IS THE BBS?   ");
  // The counter is raised before it is used: 41 becomes 42, and the header carries 42, stored low
  // byte first as 42, 0.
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

  // Checks the length byte, the text after it and then zeroes up to the end of the field, so
  // leftover 0xEE markers or old text would fail.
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
  // Blanks and underscores are handled with the option on or off; only the capitals depend on
  // FixNames. One complete name is forced to lower case, while a longer name that merely begins
  // with it is left alone.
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
    // The option is read during the build, so it has to be set before each call. The same text
    // goes into both name fields to show that they follow the same rule.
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
  // The capital on the first letter and the trimming at the end happen even without CleanSubjects.
  // With three leading blanks the first character is no letter, so the uncleaned text stays in
  // lower case. In the last row only the first 0x82 turns into its capital 0x90.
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
  // Lowering HELLO has not counted: the counter stands for acronyms given their capitals back, not
  // for subjects changed. The CPU subject below adds exactly one.
  EXPECT_EQ(RunCounters.CaseChanges, 0);
  RunOptions.CleanSubjects = true;
  EXPECT_EQ(Build("a", "b", "ANSWER TO YOUR CPU QUESTION").Subject.View(), "Answer to your CPU question");
  EXPECT_EQ(RunCounters.CaseChanges, 1);
}

// Each pair works on what the pairs before it left, in file order; replacements come after the
// capital, are counted, and leave neither old bytes in the padding nor a blank at the end, not even
// when a cut at 72 would.
TEST_F(HeaderNormTest, ReplacementListOnSubjects) {
  struct ListCase {
    std::vector<std::pair<const char*, const char*>> Pairs;
    std::string Old;
    std::string Replaced;
    uint16_t Changes;
  };
  // In the third row "W95 and a cat" becomes "Windows_95 and a cat", "Win95 and a cat", "Win95 and
  // a dog" and "Win95 and a ", which is trimmed: four changes. "aaaa" gives "baa" with one change,
  // as the match directly behind a replacement is left. In the fifth row 68 letters plus " finish"
  // make 75 characters, cut to 72 at " fin"; in the next, the cut leaves " to " and the trim
  // brings it to 71.
  const ListCase cases[] = {
      {{{"hello", "hi"}}, "Hello, HELLO!", "hi, hi!", 2},
      {{{"aa", "b"}}, "aaaa", "baa", 1},
      // Underscores stay: the list loader turns them into blanks.
      {{{"w95", "Windows_95"}, {"WINDOWS_95", "Win95"}, {"cat", "dog"}, {"DOG", ""}}, "w95 and a cat", "Win95 and a", 4},
      {{{"a long phrase", "x"}}, "A long phrase here", "x here", 1},
      {{{"end", "finish"}}, std::string(68, 'y') + " end", "Y" + std::string(67, 'y') + " fin", 1},
      {{{"end", "to end"}}, std::string(68, 'y') + " end", "Y" + std::string(67, 'y') + " to", 1},
      {{{"end", "to end"}, {"ignore", ""}}, "Test, please ignore", "Test, please", 1},
  };
  for (const ListCase& c : cases) {
    ReplacementList = ReplacementListRecord();
    for (const auto& [from, to] : c.Pairs) AddPair(from, to);
    // The counter runs on across headers, so it is cleared to make the expected number belong to
    // this case alone.
    RunCounters.SubjectChanges = 0;
    EXPECT_EQ(Build("a", "b", c.Old).Subject.View(), c.Replaced) << c.Old;
    EXPECT_EQ(RunCounters.SubjectChanges, c.Changes) << c.Old;
    std::vector<uint8_t> written = HostFileBytes(sandbox.DriveC + "/MSGBASE/MSGHDR.NEW");
    written.erase(written.begin(), written.end() - MsgHdrRecordSize);
    EXPECT_EQ(written[114], c.Replaced.size()) << c.Old;
    // The text starts at 115, behind its length byte, and the subject is the last field, so
    // everything from the end of the text to the end of the record must be zero.
    for (size_t i = 115 + c.Replaced.size(); i < MsgHdrRecordSize; ++i) EXPECT_EQ(written[i], 0) << c.Old << " byte " << i;
  }
}

TEST_F(HeaderNormTest, FirstBlockComesFromTheNewTextFileOnlyWhenPacking) {
  uint16_t counter = 0;
  MsgHdrRecord old = Decoded(OldHeaderBytes("a", "b", "c"));
  old.FirstBlock = 777;
  MsgHdrRecord fresh;
  BuildNewHeader(counter, old, fresh);
  // Without PackText the old block number is carried over unchanged.
  EXPECT_EQ(fresh.FirstBlock, 777);

  ASSERT_TRUE(RecordCreate(MessageFiles.NewTxt, "C:\\MSGBASE\\MSGTXT.NEW", MsgTxtBlockSize));
  uint8_t blocks[3 * MsgTxtBlockSize] = {};
  AppendRecords(MessageFiles.NewTxt, blocks, 3, "MSGTXT.NEW");
  RunOptions.PackText = true;
  BuildNewHeader(counter, old, fresh);
  // Three blocks, numbered 0 to 2, are already in the new text file, so the next message's text
  // will begin at block 3. The old 777 is ignored.
  EXPECT_EQ(fresh.FirstBlock, 3);
  // Both builds share one counter, so the second header is number 2.
  EXPECT_EQ(fresh.Number, 2);
  // TearDown closes only the header and index files, so this one has to be closed here.
  RecordClose(MessageFiles.NewTxt);
}

TEST_F(HeaderNormTest, ToIndexEntryNamesTheRecipientOrReceived) {
  MsgHdrRecord fresh = Build("john smith", "b", "c");
  // Sets every attribute bit except the received one, which shows that no other bit leads to the
  // received text.
  fresh.Attributes = static_cast<uint8_t>(~AttrReceivedBit);
  WriteToIndexEntry(fresh);
  fresh.Attributes |= AttrReceivedBit;
  WriteToIndexEntry(fresh);
  // The received bit is still set from the step before, so the third entry covers an empty name
  // together with that bit.
  fresh.ToName.ZeroFill();
  WriteToIndexEntry(fresh);

  std::vector<uint8_t> written = HostFileBytes(sandbox.DriveC + "/MSGBASE/MSGTOIDX.NEW");
  ASSERT_EQ(written.size(), 3u * MsgToIdxRecordSize);
  // Compares the whole record with a zeroed one holding just the length and the text, so stray
  // bytes in the padding fail too.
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
  // Set only now, after SetUp has created the files, so the first write to fail is the header's
  // own. The expected message spells the path in mixed case, unlike the name the file was created
  // with.
  SetWriteFaultAfterBytes(0);
  uint16_t counter = 0;
  MsgHdrRecord fresh;
  EXPECT_EQ(FatalMessageOf([&] { BuildNewHeader(counter, Decoded(OldHeaderBytes("a", "b", "c")), fresh); }),
            "Unable to write to C:\\Msgbase\\Msghdr.New");
}

// ---- The rules on encoded headers ----

// An old header with random bytes, its fields' padding never zero, and a length byte that may
// stand above its field.
struct OldField {
  std::string Text;
  int LengthByte = -1;  // -1: the text's length
};
// The length byte is written apart from the text, so a case can give 200 for a field of 35 and
// check that reading stops at the field's end. The text itself must still fit.
void PutOldField(uint8_t* field, int capacity, const OldField& old) {
  std::memset(field + 1, 0xA7, static_cast<size_t>(capacity));
  std::memcpy(field + 1, old.Text.data(), old.Text.size());
  field[0] = static_cast<uint8_t>(old.LengthByte >= 0 ? old.LengthByte : static_cast<int>(old.Text.size()));
}

// NormaliseHeader gives the old bytes with the reply links cleared and the three fields as
// expected, zero-padded, and counts each kind of change.
TEST_F(HeaderNormTest, NormaliseHeaderRulesOnEncodedHeaders) {
  struct RuleCase {
    bool FixNames;
    bool CleanSubjects;
    std::vector<std::pair<const char*, const char*>> Pairs;
    OldField To, From, Subject;
    std::string NewTo, NewFrom, NewSubject;
    uint32_t NameChanges;
    uint16_t CaseChanges, SubjectChanges;
  };
  const std::string q72(72, 'q');
  const RuleCase cases[] = {
      // The one name always in lower case; reply prefixes in any case, with and without blanks.
      {true, true, {}, {"ivo_tarn"}, {"IVO TARN"}, {"Re: re:(r) HELLO"}, "ivo tarn", "ivo tarn", "Hello", 1, 0, 0},
      {true, true, {}, {"\xFF mary-ann o'neil"}, {"jan van der berg"}, {"RE : RE; WHERE IS THE BBS ON OS/2?"},
       "Mary-Ann O'Neil", "Jan van der berg", "WHERE IS THE BBS ON OS/2?", 2, 0, 0},
      // Acronyms get their capitals back, also inside a word; every restored one counts.
      {true, true, {}, {""}, {" _ _ "}, {"ANSWER TO YOUR CPU AND BBS QUESTION"}, "", "", "Answer to your CPU and BBS question", 0, 2, 0},
      {true, true, {}, {"Ivo Tarnowski"}, {"ZIPARC"}, {"ZIPARC FILES"}, "Ivo Tarnowski", "Ziparc", "ZIPARC files", 1, 2, 0},
      // A length byte above the field reads as the whole field.
      {true, true, {}, {std::string(35, 'Q'), 200}, {std::string(35, 'q'), 36}, {q72, 255},
       "Q" + std::string(34, 'q'), "Q" + std::string(34, 'q'), "Q" + std::string(71, 'q'), 2, 0, 0},
      {false, false, {}, {std::string(35, 'Q'), 200}, {" john_smith "}, {"re: lower case   "},
       std::string(35, 'Q'), "john smith", "Re: lower case", 0, 0, 0},
      {false, true, {}, {"_Anna_"}, {"IVO TARN"}, {"   RE:"}, "Anna", "IVO TARN", "", 0, 0, 0},
      {true, false, {{"Fido Net", "FidoNet"}, {"frontdor", "FrontDoor"}, {"W95", "Windows 95"}},
       {"a"}, {"B"}, {"fido net and FRONTDOR on w95"}, "A", "B", "FidoNet and FrontDoor on Windows 95", 1, 0, 3},
      // To-texts that hold their from-texts ("qq" stands in place already), overlapping and emptying
      // pairs, an empty from-text.
      {false, false, {{"zip", "ZIP-archive"}, {"hello", "HELLO"}, {"ll", "l"}, {"a", ""}, {"", "x"}, {"q", "qq"}, {"  ", " "}},
       {"x"}, {"y"}, {"zip-archive and zip, hello  qq"}, "x", "y", "Zip-rchive nd ZIP-rchive, HElO qq", 0, 0, 7},
      {false, true, {{"bbs", "Bulletin Board System"}, {"smith", " "}, {"re", "RE: re"}, {"\x81", "\x9A"}},
       {"x"}, {"y"}, {"RE: BBS OF JOHN SMITH"}, "x", "y", "Bulletin Board System of john", 0, 1, 2},
  };
  uint8_t old[MsgHdrRecordSize];
  for (const RuleCase& c : cases) {
    const std::string label = c.To.Text + "|" + c.From.Text + "|" + c.Subject.Text;
    RunOptions.FixNames = c.FixNames;
    RunOptions.CleanSubjects = c.CleanSubjects;
    ReplacementList = ReplacementListRecord();
    for (const auto& [from, to] : c.Pairs) AddPair(from, to);
    // The product is taken modulo 151 before the addition, so values run from 64 to 214: never
    // zero, and within a byte.
    for (int i = 0; i < MsgHdrRecordSize; ++i) old[i] = static_cast<uint8_t>(0x40 + i * 7 % 151);
    PutOldField(old + 42, 35, c.To);
    PutOldField(old + 78, 35, c.From);
    PutOldField(old + 114, 72, c.Subject);
    // Starting from a copy of the old header means that every byte not changed below must be
    // carried, including the message number in bytes 0 and 1, which NormaliseHeader leaves to its
    // caller.
    std::vector<uint8_t> want(old, old + MsgHdrRecordSize);
    for (int i = 2; i < 6; ++i) want[static_cast<size_t>(i)] = 0;
    auto putNew = [&](int offset, int capacity, const std::string& text) {
      // Clears the length byte and the whole field first, so that the marker bytes from the old
      // header are not expected as padding.
      std::fill(want.begin() + offset, want.begin() + offset + 1 + capacity, 0);
      want[static_cast<size_t>(offset)] = static_cast<uint8_t>(text.size());
      std::copy(text.begin(), text.end(), want.begin() + offset + 1);
    };
    putNew(42, 35, c.NewTo);
    putNew(78, 35, c.NewFrom);
    putNew(114, 72, c.NewSubject);
    uint8_t got[MsgHdrRecordSize];
    // A new object for each case, so the counts below belong to one header and not to the run.
    HeaderChanges changes;
    NormaliseHeader(old, got, changes);
    EXPECT_EQ(std::vector<uint8_t>(got, got + MsgHdrRecordSize), want) << label;
    MsgHdrRecord fresh;
    DecodeMsgHdr(got, fresh);
    EXPECT_EQ(fresh.ToName.View(), c.NewTo) << label;
    EXPECT_EQ(fresh.FromName.View(), c.NewFrom) << label;
    EXPECT_EQ(fresh.Subject.View(), c.NewSubject) << label;
    // Counts names whose letters changed case, not those merely trimmed or given blanks for
    // underscores. In the first case "ivo_tarn" adds nothing and "IVO TARN" adds one.
    EXPECT_EQ(changes.NameChanges, c.NameChanges) << label;
    // Each acronym counts by itself, even within one word: ZIPARC gives two.
    EXPECT_EQ(changes.CaseChanges, c.CaseChanges) << label;
    // The seven in the long list case are one zip, one hello, one ll, three a and one double
    // blank; the first "Zip-archive" and the "qq" already hold their to-texts, and the empty
    // from-text matches nothing. In the last case the "re" pair finds nothing, because the reply
    // prefix is gone before the list is applied.
    EXPECT_EQ(changes.SubjectChanges, c.SubjectChanges) << label;
  }
}

// ---- ZELVORA.TXT ----

class ReplacementListTest : public HeaderNormTest {
 protected:
  void WriteList(const std::string& content) {
    // Binary mode keeps the line ends and tabs exactly as given. The stream closes when this
    // method returns, so the content is on disk before the loader reads it.
    std::ofstream out(sandbox.DriveC + "/MSGBASE/ZELVORA.TXT", std::ios::binary);
    out << content;
  }
  // The brackets and the bar make empty texts and blanks at either end visible in a failed
  // comparison.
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
  // Eleven lines give seven pairs: the two comments, the line without a separator and the empty
  // line drop out. A blank or a tab separates the texts. Leading blanks are skipped but a leading
  // tab is not, so it leaves an empty from-text; "gone " keeps its pair with an empty to-text.
  // Each text is cut at 40 characters.
  ASSERT_EQ(ReplacementList.Count, 7);
  EXPECT_EQ(Pair(0), "[hello|hi]");
  EXPECT_EQ(Pair(1), "[aa|b]");
  EXPECT_EQ(Pair(2), "[under score|x y]");
  EXPECT_EQ(Pair(3), "[tab|to]");
  EXPECT_EQ(Pair(4), "[gone|]");
  EXPECT_EQ(Pair(5), "[|fromtab]");
  EXPECT_EQ(Pair(6), "[0123456789012345678901234567890123456789|0123456789012345678901234567890123456789]");
}

// The loader keeps such a pair, so it is the replacing step that must pass over it. The empty
// subject is tried as well, since an empty text could seem to match there.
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

// The list has to be emptied even when there is no file to read, or the pair added here would
// survive.
TEST_F(ReplacementListTest, MissingFileLeavesTheListEmpty) {
  AddPair("stale", "pair");
  LoadReplacementList();
  EXPECT_EQ(ReplacementList.Count, 0);
}

}  // namespace
