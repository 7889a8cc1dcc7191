// The base checker: a sorted base is sound and sorted, a base in use sound and not sorted, each
// kind of damage that misleads readers or loses mail is an error and named, what a sort repairs is
// a warning, an unreadable base is told apart, and the tool prints what a sysop needs.
#include "check/base_check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>

#include "fixtures/msgbase_fixture.h"
#include "fixtures/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Sets only what the order and the text checks look at. The number, the index entries and the
// reply links keep the fixture's defaults until a test overrides them, so a case can change one
// field and leave the others consistent.
FixtureMessage Message(int board, const char* date, const char* time, const char* text) {
  FixtureMessage message;
  message.Board = board;
  message.Date = date;
  message.Time = time;
  message.Text = text;
  return message;
}

// Sorted, numbered 1..5, packed, MSGINFO and LASTREAD in order. Board 1 crosses the turn of the
// century, which sorts only when the two-digit year is read with its window.
FixtureBase SoundBase() {
  // The texts take six blocks: record 1 has block 0, record 2 with its 300 characters blocks 1 and
  // 2, and records 3 to 5 blocks 3, 4 and 5. Expected block numbers in the cases below rest on
  // this layout, so a change to a text's length here moves them.
  FixtureBase base;
  base.Messages = {Message(1, "12-31-99", "23:59", "last of the old"),
                   Message(1, "01-01-00", "00:00", std::string(300, 'n').c_str()),
                   Message(1, "03-15-05", "10:00", "later"),
                   Message(2, "06-01-95", "08:00", "board two"),
                   Message(7, "01-01-90", "12:00", "to the sysop")};
  // A received message is expected to stand in MSGTOIDX under a mark instead of its addressee.
  // WhatASortRepairsIsAWarning puts the name back to provoke the warning.
  base.Messages[4].Attributes = AttrReceivedBit;
  base.Messages[4].To = "Sysop";
  // The pair is the number replied to, then the number of the first reply, with 0 for none.
  // Message 1 answers nothing and is first answered by 2; message 2 answers 1 and has no reply
  // itself.
  base.Messages[0].ReplyLinks = {0, 2};  // a thread of two
  base.Messages[1].ReplyLinks = {1, 0};
  LastReadTable user{};
  // The table is indexed by board number less one, so this is board 1, whose messages are 1 to 3.
  // Board 2 keeps the zero of the initialisation, which the checker accepts without a remark.
  user.LastRead[0] = 2;
  user.LastRead[6] = 5;  // board 7's only message
  base.LastReadUsers = std::vector<LastReadTable>{user};
  return base;
}

// Overwrites two bytes in place, low byte first. Opening for both reading and writing keeps the
// rest of the file and needs the file to exist. A failed ASSERT leaves only this function: the
// test is marked failed but its caller goes on.
void PatchWord(const fs::path& file, std::streamoff offset, uint16_t value) {
  std::fstream io(file, std::ios::binary | std::ios::in | std::ios::out);
  ASSERT_TRUE(io.good());
  io.seekp(offset);
  char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
  io.write(bytes, 2);
  ASSERT_TRUE(io.good());
}

// Repeated lines of one topic fall together in the set, so comparing sets proves which kinds of
// finding were made, not how many. Tests that care about the number look for it in the printed
// summary.
std::set<CheckTopic> TopicsAt(const BaseCheckReport& report, CheckLevel level) {
  std::set<CheckTopic> topics;
  for (const CheckLine& line : report.Lines) {
    if (line.Level == level) topics.insert(line.Topic);
  }
  return topics;
}

// Calls the tool's entry point in this process with string streams in place of the standard ones.
// The exit code comes back through the reference; the error text is dropped unless the caller
// passes a string for it.
std::string Printed(const std::vector<std::string>& args, int& exitCode, std::string* errText = nullptr) {
  std::ostringstream out;
  std::ostringstream err;
  exitCode = ZelvoraCheckMain(args, out, err);
  if (errText) *errText = err.str();
  return out.str();
}

// SoundBase damaged before and after it is written, checked, and printed by the tool.
struct CheckedBase {
  BaseCheckReport Report;
  // Stays -1 when the base could not be written and the tool was not run, which matches none of
  // the codes 0, 1 and 2 that the tests expect.
  int ExitCode = -1;
  std::string Out;
};

// The two hooks reach different kinds of damage. The first changes the description, so the files
// are written from the changed fields; the second works on finished files and can cut, patch or
// add to them. The result is taken once from CheckBase and once from the tool, so a test can
// compare the report with the printed text.
CheckedBase CheckDamagedBase(const std::function<void(FixtureBase&)>& damage,
                             const std::function<void(const fs::path&)>& afterWrite) {
  TempDir dir;
  FixtureBase base = SoundBase();
  damage(base);
  CheckedBase checked;
  if (!WriteFixtureBase(dir.Path, base)) {
    // The ASSERT macros return without a value and so cannot stand in a function that returns a
    // result. The failure is recorded by hand and an unfilled result handed back.
    ADD_FAILURE() << "the base cannot be written";
    return checked;
  }
  afterWrite(dir.Path);
  checked.Report = CheckBase(dir.Path);
  // The path turns into a string by its implicit conversion, which needs a platform whose native
  // paths are made of char.
  checked.Out = Printed({dir.Path}, checked.ExitCode);
  return checked;
}

}  // namespace

TEST(BaseCheck, SoundBasePassesInEitherSpelling) {
  for (FixtureNameCase nameCase : {FixtureNameCase::Upper, FixtureNameCase::Lower}) {
    TempDir dir;
    FixtureBase base = SoundBase();
    base.NameCase = nameCase;
    ASSERT_TRUE(WriteFixtureBase(dir.Path, base));
    BaseCheckReport report = CheckBase(dir.Path);
    EXPECT_EQ(report.ExitCode, 0);
    EXPECT_EQ(TopicsAt(report, CheckLevel::Error), std::set<CheckTopic>{});
    EXPECT_TRUE(report.Sorted);
    EXPECT_TRUE(report.Packed);
    EXPECT_EQ(report.MessageCount, 5);
    // Boards 1, 2 and 7 hold messages; empty boards between them do not count.
    EXPECT_EQ(report.BoardsUsed, 3);

    int exitCode = -1;
    std::string out = Printed({dir.Path}, exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_NE(out.find(nameCase == FixtureNameCase::Lower ? "file names in lower case" : "file names in upper case"),
              std::string::npos);
    EXPECT_NE(out.find("packed: the texts follow one another from block 0"), std::string::npos);
    EXPECT_NE(out.find("last-read pointers of the first user name messages of their boards"), std::string::npos);
    // The line break straight after "sorted" is part of the check: a warning would add "; 1
    // warning" there, so this also proves that the base drew none.
    EXPECT_NE(out.find("\nsummary: 5 messages in 3 boards: sound, sorted\n"), std::string::npos) << out;
  }
}

// The sysop's pointer just before a board whose first message is his new mail is told as such;
// one lower names a message of another board.
TEST(BaseCheck, PointerJustBeforeABoardsFirstMessage) {
  // Both 3 and 2 are numbers of messages in board 1, so neither belongs to board 2. What sets 3
  // apart is that it is one less than 4, the first number of board 2.
  for (int16_t pointer : {3, 2}) {
    TempDir dir;
    FixtureBase base = SoundBase();
    base.LastReadUsers->front().LastRead[1] = pointer;  // board 2's only message is number 4
    ASSERT_TRUE(WriteFixtureBase(dir.Path, base));
    int exitCode = -1;
    std::string out = Printed({dir.Path}, exitCode);
    EXPECT_EQ(exitCode, 0);
    // The line that approves all pointers must be gone in both cases, even for the pointer that
    // merely means an unread board.
    EXPECT_EQ(out.find("last-read pointers of the first user name messages of their boards"), std::string::npos);
    const char* told = pointer == 3 ? "last-read pointer of board 2 stands just before its first message, number 4: "
                                      "the whole board is unread"
                                    : "last-read pointer of board 2 names number 2, which is no message of that board";
    EXPECT_NE(out.find(told), std::string::npos) << out;
  }
}

TEST(BaseCheck, EachErrorIsNamedAndTheBaseIsBroken) {
  struct Case {
    const char* Name;
    std::function<void(FixtureBase&)> Damage;
    std::function<void(const fs::path&)> AfterWrite;
    // Compared as a whole set, so a case fails when its damage also sets off an error of another
    // topic.
    std::set<CheckTopic> Errors;
    std::string Printed;  // the error line the tool prints
  };
  auto none = [](FixtureBase&) {};
  auto untouched = [](const fs::path&) {};
  // Each case breaks one thing. Cutting MSGIDX to 4 * 3 bytes leaves four records of three bytes
  // beside five headers. IdxNumber and IdxBoard change the index entry alone, so the header still
  // says number 3, board 1. A block count of 3 makes record 5 claim blocks 5 to 7 where block 5 is
  // the last. The copy under a second spelling needs a file system that tells upper from lower
  // case.
  const std::vector<Case> cases = {
      {"MSGIDX one record short", none, [](const fs::path& d) { fs::resize_file(d / "MSGIDX.BBS", 4 * 3); },
       {CheckTopic::RecordCounts}, "error: MSGIDX.BBS holds 4 records, MSGHDR.BBS 5 and MSGTOIDX.BBS 5"},
      {"MSGIDX number out of step", [](FixtureBase& b) { b.Messages[2].IdxNumber = 9; }, untouched,
       {CheckTopic::IndexStep}, "error: record 3: MSGIDX.BBS has number 9 in board 1, MSGHDR.BBS number 3 in board 1"},
      {"MSGIDX board out of step", [](FixtureBase& b) { b.Messages[2].IdxBoard = 4; }, untouched,
       {CheckTopic::IndexStep}, "error: record 3: MSGIDX.BBS has number 3 in board 4, MSGHDR.BBS number 3 in board 1"},
      {"text block past the end of MSGTXT", [](FixtureBase& b) { b.Messages[4].BlockCount = 3; }, untouched,
       {CheckTopic::TextRange}, "error: record 5: text blocks 5 to 7 lie beyond the end of MSGTXT.BBS"},
      {"board outside 1..200", [](FixtureBase& b) { b.Messages[3].Board = 0; }, untouched, {CheckTopic::Boards},
       "error: record 4 is in board 0, outside 1..200"},
      {"two spellings of MSGHDR.BBS", none,
       [](const fs::path& d) { fs::copy_file(d / "MSGHDR.BBS", d / "msghdr.bbs"); }, {CheckTopic::FileNames},
       "error: MSGHDR.BBS exists beside another spelling of the same name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    CheckedBase checked = CheckDamagedBase(c.Damage, c.AfterWrite);
    EXPECT_EQ(checked.Report.ExitCode, 1);
    EXPECT_EQ(TopicsAt(checked.Report, CheckLevel::Error), c.Errors);
    EXPECT_EQ(checked.ExitCode, 1);
    EXPECT_NE(checked.Out.find(c.Printed), std::string::npos) << checked.Out;
    // The open bracket before the 1 rules out counts such as 11, so exactly one error is counted.
    // The text is cut off after "error" because what follows in the summary is not at issue here.
    EXPECT_NE(checked.Out.find(": broken (1 error"), std::string::npos) << checked.Out;
  }
}

// A live message whose text has no block, or only empty ones, is named in a note: the base stays
// sound (a repair leaves lost texts so). A deleted one is not named.
TEST(BaseCheck, AnEmptyTextIsANote) {
  struct Case {
    const char* Name;
    std::function<void(FixtureBase&)> Damage;
    std::function<void(const fs::path&)> AfterWrite;
    // Whether the note must appear. The cases with false guard against a checker that names sound
    // or deleted messages too.
    bool Named;
  };
  auto untouched = [](const fs::path&) {};
  // Record 3's text is block 3 (record 2's takes two).
  auto emptyBlock = [](const fs::path& d) {
    std::fstream text(d / "MSGTXT.BBS", std::ios::in | std::ios::out | std::ios::binary);
    // The first byte of a text block is its length. Writing 0 there empties the block while its
    // old characters stay behind it, so the checker has to go by the length and not by the bytes
    // that follow.
    text.seekp(3 * MsgTxtBlockSize);
    text.put('\0');
  };
  const std::vector<Case> cases = {
      {"no block", [](FixtureBase& b) { b.Messages[2].Text.clear(); }, untouched, true},
      {"a block of length 0", [](FixtureBase&) {}, emptyBlock, true},
      {"a text", [](FixtureBase&) {}, untouched, false},
      {"deleted", [](FixtureBase& b) { b.Messages[2].Text.clear(); b.Messages[2].Attributes = AttrDeletedBit; },
       untouched, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    CheckedBase checked = CheckDamagedBase(c.Damage, c.AfterWrite);
    EXPECT_EQ(checked.ExitCode, 0) << checked.Out;
    // Notes are padded with a second blank to the width of "error: ", and the search text has to
    // keep it. The whole line is matched to its end, so record, board and number must all be
    // right.
    const bool named = checked.Out.find("note:  record 3 (board 1, number 3, \"Hello\") has an empty text\n") !=
                       std::string::npos;
    EXPECT_EQ(named, c.Named) << checked.Out;
  }
}

// What a run killed before its rotation leaves beside a whole base the next run deletes: each is
// one warning, and the base is sound.
TEST(BaseCheck, LeftoversBesideAWholeBaseAreWarnings) {
  for (const char* name : {"MSGHDR.NEW", "MSGTXT.NEW", "LASTREAD.NEW", "ECHOMAIL.NEW", "SOWRK.$$$", "ZELVORA.TMP"}) {
    SCOPED_TRACE(name);
    CheckedBase checked = CheckDamagedBase([](FixtureBase&) {}, [name](const fs::path& d) {
      // The stream is a temporary and closes at the end of the statement, so the bytes are on disk
      // before the check starts.
      std::ofstream(d / name, std::ios::binary) << "half written";
    });
    EXPECT_EQ(checked.ExitCode, 0) << checked.Out;
    EXPECT_EQ(TopicsAt(checked.Report, CheckLevel::Error), std::set<CheckTopic>{});
    EXPECT_EQ(TopicsAt(checked.Report, CheckLevel::Warning), std::set<CheckTopic>{CheckTopic::FileNames});
    EXPECT_NE(checked.Out.find(std::string("\nwarning: ") + name + " is present: "), std::string::npos) << checked.Out;
    EXPECT_NE(checked.Out.find("; the next run deletes it"), std::string::npos) << checked.Out;
    EXPECT_NE(checked.Out.find(": sound, "), std::string::npos) << checked.Out;
    // The "; " before the 1 rules out 11 and the like: one leftover file gives exactly one
    // warning.
    EXPECT_NE(checked.Out.find("; 1 warning\n"), std::string::npos) << checked.Out;
  }
}

// What readers notice and a sort puts right leaves the base sound, with a warning.
TEST(BaseCheck, WhatASortRepairsIsAWarning) {
  struct Case {
    const char* Name;
    std::function<void(FixtureBase&)> Damage;
    std::function<void(const fs::path&)> AfterWrite;
    std::set<CheckTopic> Warnings;
  };
  auto none = [](FixtureBase&) {};
  auto untouched = [](const fs::path&) {};
  // MSGINFO is made of words: the highest number at offset 2, the active count at 4 and the count
  // of board n at 4 + 2n. So 4 + 2 * 2 is board 2, which holds one message and is made to say 2;
  // the active count says 7 for 5, and the highest number 4 while 5 is in use. A record has 3 +
  // 200 words, 406 bytes, and growing the file to two fills the second with zeros. The reply cases
  // point from board 2 to board 1, to an absent number 9, and to message 3, which answers nothing.
  const std::vector<Case> cases = {
      {"wrong board count", none, [](const fs::path& d) { PatchWord(d / "MSGINFO.BBS", 4 + 2 * 2, 2); },
       {CheckTopic::BoardCounts}},
      {"wrong active count", none, [](const fs::path& d) { PatchWord(d / "MSGINFO.BBS", 4, 7); }, {CheckTopic::Info}},
      {"highest number below one in use", none, [](const fs::path& d) { PatchWord(d / "MSGINFO.BBS", 2, 4); },
       {CheckTopic::Info}},
      {"MSGTOIDX names someone else", [](FixtureBase& b) { b.Messages[1].ToIdxName = "Someone Else"; }, untouched,
       {CheckTopic::ToIndexStep}},
      {"received message without its mark", [](FixtureBase& b) { b.Messages[4].ToIdxName = "Sysop"; }, untouched,
       {CheckTopic::ToIndexStep}},
      {"number twice", [](FixtureBase& b) { b.Messages[3].Number = 3; }, untouched, {CheckTopic::Numbering}},
      {"MSGINFO with two records", none, [](const fs::path& d) { fs::resize_file(d / "MSGINFO.BBS", 2 * 406); },
       {CheckTopic::RecordCounts}},
      {"reply to a message of another board", [](FixtureBase& b) { b.Messages[3].ReplyLinks = {1, 0}; }, untouched,
       {CheckTopic::ReplyLinks}},
      {"reply to no message", [](FixtureBase& b) { b.Messages[2].ReplyLinks = {9, 0}; }, untouched,
       {CheckTopic::ReplyLinks}},
      {"first reply that is no reply to it", [](FixtureBase& b) { b.Messages[0].ReplyLinks = {0, 3}; }, untouched,
       {CheckTopic::ReplyLinks}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    CheckedBase checked = CheckDamagedBase(c.Damage, c.AfterWrite);
    EXPECT_EQ(checked.Report.ExitCode, 0);
    EXPECT_EQ(TopicsAt(checked.Report, CheckLevel::Error), std::set<CheckTopic>{});
    // Exact equality keeps the cases apart: one damaged field must not draw warnings under a
    // second topic.
    EXPECT_EQ(TopicsAt(checked.Report, CheckLevel::Warning), c.Warnings);
    EXPECT_EQ(checked.ExitCode, 0);
    EXPECT_NE(checked.Out.find("\nwarning: "), std::string::npos) << checked.Out;
    EXPECT_NE(checked.Out.find(": sound, "), std::string::npos) << checked.Out;
    EXPECT_NE(checked.Out.find("; 1 warning\n"), std::string::npos) << checked.Out;
  }
}

// SoundBase holds headers at positions 0..4; each case writes the lists it names.
TEST(BaseCheck, ExportListsMustFitTheBase) {
  using List = std::optional<std::vector<uint16_t>>;
  struct Case {
    const char* Name;
    List Echo;
    List Net;
    std::function<void(const fs::path&)> AfterWrite;
    // Counts from 0 like the positions in the lists, while records are printed from 1. Index 3 is
    // therefore position 3 and record 4 in the expected line.
    int DeletedMessage;  // index of a message marked deleted, -1 for none
    std::set<CheckTopic> Errors;
    std::string Printed;  // a line the tool prints
  };
  auto untouched = [](const fs::path&) {};
  // Entries must be strictly ascending positions from 0 to 4, so 5 is out of range, 1 after 3
  // descends and a second 2 repeats. The odd byte makes a file of three bytes, one entry and a
  // rest, which is only a warning. In the last case the upper-case list is sound and the
  // lower-case one names position 9: the error about 9 proves which of the two was read.
  const std::vector<Case> cases = {
      {"sound lists", std::vector<uint16_t>{0, 2, 4}, std::vector<uint16_t>{1}, untouched, -1, {},
       "note:  ECHOMAIL.BBS lists 3 messages still to export\n"},
      {"empty list", std::nullopt, std::vector<uint16_t>{}, untouched, -1, {},
       "note:  NETMAIL.BBS is empty: nothing waits for export\n"},
      {"entry past the last header", std::vector<uint16_t>{1, 5}, std::nullopt, untouched, -1,
       {CheckTopic::ExportLists},
       "error: ECHOMAIL.BBS entry 2 names position 5; MSGHDR.BBS holds 5 headers (positions from 0)\n"},
      {"descending entries", std::vector<uint16_t>{3, 1}, std::nullopt, untouched, -1, {CheckTopic::ExportLists},
       "error: ECHOMAIL.BBS entry 2 names position 1 after position 3; entries must ascend\n"},
      {"repeated entry", std::nullopt, std::vector<uint16_t>{0, 2, 2}, untouched, -1, {CheckTopic::ExportLists},
       "error: NETMAIL.BBS entry 3 repeats position 2\n"},
      {"odd trailing byte", std::nullopt, std::vector<uint16_t>{1},
       [](const fs::path& d) { std::ofstream(d / "NETMAIL.BBS", std::ios::binary | std::ios::app).put('\x01'); },
       -1, {},
       "warning: NETMAIL.BBS ends in an odd byte: it is no whole number of 2-byte entries\n"},
      {"entry of a deleted message", std::vector<uint16_t>{0, 3}, std::nullopt, untouched, 3, {},
       "note:  ECHOMAIL.BBS entry 2 names record 4 (position 3), which is marked deleted\n"},
      {"lower-case spelling is the one read", std::vector<uint16_t>{0}, std::nullopt,
       [](const fs::path& d) { std::ofstream(d / "echomail.bbs", std::ios::binary) << ExportListBytes({9}); }, -1,
       {CheckTopic::FileNames, CheckTopic::ExportLists},
       "error: echomail.bbs entry 1 names position 9; MSGHDR.BBS holds 5 headers (positions from 0)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    FixtureBase base = SoundBase();
    base.EchoMailList = c.Echo;
    base.NetMailList = c.Net;
    // The bit is added to the attributes, so whatever else the message carries stays. This must
    // come before the write, since the header is made from these fields.
    if (c.DeletedMessage >= 0) base.Messages[c.DeletedMessage].Attributes |= AttrDeletedBit;
    ASSERT_TRUE(WriteFixtureBase(dir.Path, base));
    c.AfterWrite(dir.Path);
    BaseCheckReport report = CheckBase(dir.Path);
    EXPECT_EQ(TopicsAt(report, CheckLevel::Error), c.Errors);
    // The expected code follows from the expected errors: the cases with only a note or a warning
    // must still give 0.
    EXPECT_EQ(report.ExitCode, c.Errors.empty() ? 0 : 1);
    int exitCode = -1;
    std::string out = Printed({dir.Path}, exitCode);
    EXPECT_EQ(exitCode, report.ExitCode);
    EXPECT_NE(out.find(c.Printed), std::string::npos) << out;
  }
}

// The ordinary state of a base in use: messages deleted (by either mark) and purged, so that the
// numbers have gaps and the highest number stands above the count, unsorted, not packed; a
// deleted message's header may hold anything. Sound, not sorted, with notes only.
TEST(BaseCheck, ABaseInUseIsSoundAndNotSorted) {
  TempDir dir;
  FixtureBase base;
  base.Messages = {Message(2, "01-01-95", "10:00", "board two first"),
                   Message(1, "02-01-00", "10:00", "newer"),
                   Message(1, "01-01-00", "10:00", "older after newer"),
                   Message(1, "1x-01-00", "10:00", "bad date"),
                   Message(1, "01-02-00", "10:00", "deleted"),
                   Message(1, "01-03-00", "10:00", "deleted in the index"),
                   Message(1, "01-04-00", "10:00", "deleted, in no board")};
  // Records 1 and 2 take blocks 0 and 1. The unused block 2 pushes record 3 to block 3, which
  // gives the "starts at text block 3, not at 2" looked for below.
  base.Messages[2].UnusedBlocksBefore = 1;
  base.Messages[4].Attributes = AttrDeletedBit;
  base.Messages[5].Attributes = AttrDeletedBit;
  // The index marks this message deleted by -1 where the header keeps its number. In a live
  // message such a difference is an index error; here it must pass.
  base.Messages[5].IdxNumber = -1;
  // Board 250 and 40 text blocks would both be errors in a live message, as the cases above show.
  // The deleted mark turns them into the Boards and TextRange notes.
  base.Messages[6].Attributes = AttrDeletedBit;
  base.Messages[6].Board = 250;
  base.Messages[6].BlockCount = 40;
  // The messages after it are numbered on from here, 10 to 12. That gives the one gap, 4 to 8, and
  // the highest number 12 against four live messages.
  base.Messages[3].Number = 9;  // after numbers purged
  LastReadTable user{};
  user.LastRead[1] = 2;  // number 2 is a message of board 1, not of board 2
  base.LastReadUsers = std::vector<LastReadTable>{user};
  ASSERT_TRUE(WriteFixtureBase(dir.Path, base));

  BaseCheckReport report = CheckBase(dir.Path);
  EXPECT_EQ(report.ExitCode, 0);
  EXPECT_EQ(TopicsAt(report, CheckLevel::Error), std::set<CheckTopic>{});
  EXPECT_EQ(TopicsAt(report, CheckLevel::Warning), std::set<CheckTopic>{});
  EXPECT_FALSE(report.Sorted);
  EXPECT_FALSE(report.Packed);
  std::set<CheckTopic> notes = TopicsAt(report, CheckLevel::Note);
  for (CheckTopic topic : {CheckTopic::Order, CheckTopic::Packing, CheckTopic::Dates, CheckTopic::Deleted,
                           CheckTopic::LastRead, CheckTopic::Numbering, CheckTopic::Info, CheckTopic::Boards,
                           CheckTopic::TextRange}) {
    // Only the presence of each topic is asked for, so further notes do not fail the test; errors
    // and warnings were compared with the empty set above.
    EXPECT_EQ(notes.count(topic), 1u) << static_cast<int>(topic);
  }
  // The board step and the older message; the unreadable date is compared with nothing, and the
  // message after it is compared with the last readable one.
  int exitCode = -1;
  std::string out = Printed({dir.Path}, exitCode);
  EXPECT_EQ(exitCode, 0);
  // The count also proves what is not a break: record 5 of 01-02-00 is later than record 3 of
  // 01-01-00, the last readable date, and board 250 of record 7 is above board 1.
  EXPECT_NE(out.find("not sorted: 2 places out of order"), std::string::npos) << out;
  EXPECT_NE(out.find("record 2 in board 1 stands after record 1 in board 2"), std::string::npos) << out;
  EXPECT_NE(out.find("record 3 (board 1, 01-01-00 10:00) is older than record 2"), std::string::npos) << out;
  EXPECT_NE(out.find("not packed: record 3 starts at text block 3, not at 2"), std::string::npos) << out;
  EXPECT_NE(out.find("last-read pointer of board 2 names number 2, which is no message of that board"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("note:  the numbers have 1 gap"), std::string::npos) << out;
  EXPECT_NE(out.find("note:  MSGINFO.BBS gives 12 as the highest number, above the 4 live messages"),
            std::string::npos)
      << out;
  // Deleted messages count in both figures: seven headers, and boards 1, 2 and 250, although 250
  // is named by a deleted message alone.
  EXPECT_NE(out.find("\nsummary: 7 messages in 3 boards: sound, not sorted\n"), std::string::npos) << out;
}

TEST(BaseCheck, UnreadableBaseGivesTwo) {
  struct Case {
    const char* Name;
    std::function<void(const fs::path&)> Damage;
  };
  // Sizes decide here. One byte beyond five headers of 187 bytes, or beyond the 400 bytes of one
  // user's 200 pointers, leaves the records without clear bounds. This differs from a MSGIDX that
  // is short by a whole record, which can still be read and gives 1.
  const std::vector<Case> cases = {
      {"no such directory", [](const fs::path& d) { fs::remove_all(d); }},
      {"MSGTXT.BBS missing", [](const fs::path& d) { fs::remove(d / "MSGTXT.BBS"); }},
      {"MSGHDR.BBS not whole records", [](const fs::path& d) { fs::resize_file(d / "MSGHDR.BBS", 5 * 187 + 1); }},
      {"MSGINFO.BBS empty", [](const fs::path& d) { fs::resize_file(d / "MSGINFO.BBS", 0); }},
      {"LASTREAD.BBS not whole records", [](const fs::path& d) { fs::resize_file(d / "LASTREAD.BBS", 401); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    // Written afresh for each case, since the damage removes or cuts files and must not carry
    // over.
    ASSERT_TRUE(WriteFixtureBase(dir.Path, SoundBase()));
    c.Damage(dir.Path);
    BaseCheckReport report = CheckBase(dir.Path);
    EXPECT_EQ(report.ExitCode, 2);
    // Reading stands alone: a base that cannot be read gets no findings of the other checks, which
    // would rest on partial data.
    EXPECT_EQ(TopicsAt(report, CheckLevel::Error), std::set<CheckTopic>{CheckTopic::Reading});
    int exitCode = -1;
    std::string out = Printed({dir.Path}, exitCode);
    EXPECT_EQ(exitCode, 2);
    EXPECT_NE(out.find("summary: the base cannot be read"), std::string::npos);
  }
}

TEST(BaseCheck, ManyPlacesOfOneKindArePrintedShort) {
  TempDir dir;
  FixtureBase base;
  // The days run down from 15 to 1, so each message after the first is older than the one before
  // it: 15 messages give 14 places out of order.
  for (int day = 15; day >= 1; day--) {
    // The day needs its leading zero to keep the date at two digits per part, as in 01-06-90.
    std::string date = (day < 10 ? "01-0" : "01-") + std::to_string(day) + "-90";
    base.Messages.push_back(Message(1, date.c_str(), "12:00", "x"));
  }
  ASSERT_TRUE(WriteFixtureBase(dir.Path, base));
  int exitCode = -1;
  std::string out = Printed({dir.Path}, exitCode);
  EXPECT_EQ(exitCode, 0);
  EXPECT_NE(out.find("note:  not sorted: 14 places out of order\n"), std::string::npos) << out;
  EXPECT_NE(out.find("note:  ... and 5 more like this\n"), std::string::npos) << out;
  // Of the 14 places 9 are printed and 5 summed up. The first is record 2, so the ninth is record
  // 10, whose day is 16 - 10 = 6. Record 11 must not appear, which the next check makes sure of.
  EXPECT_NE(out.find("record 10 (board 1, 01-06-90"), std::string::npos) << out;
  EXPECT_EQ(out.find("record 11 (board 1"), std::string::npos) << out;
}

TEST(BaseCheck, UsageOnBadArguments) {
  // No directory, two of them, and an unknown switch: each must be turned down before any base is
  // looked at.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"a", "b"}, std::vector<std::string>{"-x"}}) {
    int exitCode = -1;
    std::string err;
    std::string out = Printed(args, exitCode, &err);
    EXPECT_EQ(exitCode, 2);
    EXPECT_EQ(out, "");
    // A search backwards from position 0 can match only at the start, so the usage must be the
    // first thing written to the error stream.
    EXPECT_EQ(err.rfind("usage: zelvora-check DIR\n", 0), 0u);
  }
  int exitCode = -1;
  // Asked for, the usage goes to standard output with code 0; after a mistake it goes to the error
  // stream with 2. The call sets exitCode, so its check has to follow.
  EXPECT_EQ(Printed({"--help"}, exitCode).rfind("usage: zelvora-check DIR\n", 0), 0u);
  EXPECT_EQ(exitCode, 0);
}
