// Tests of the demo installation: the same seed gives the same files, the base holds what a real
// base holds and what the report says, the program's own readers accept the FrontDoor files, a
// base at the size limits stays inside the 16-bit fields, and a directory in use is left alone.
#include "fixtures/demo_installation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/frontdoor_setup.h"
#include "dates/date_time.h"
#include "fixtures/dos_sandbox.h"
#include "fixtures/msgbase_fixture.h"
#include "fixtures/temp_dir.h"
#include "frontdoor/frontdoor_files.h"

namespace fs = std::filesystem;

namespace {

// Makes demo installations in temporary directories and checks them from outside, either byte for
// byte through FilesBelow or by decoding the message base with ReadBase. The main test counts
// again from the decoded records what the generator put in its Facts, so report and disk must
// agree. Make serves tests that expect success, while refusals call MakeDemoInstallation directly
// for its result and error text. The FrontDoor test works through the globals FrontDoorSetup and
// BoardFolderMap, and the last one runs the command line entry point with string streams.
std::map<std::string, std::string> FilesBelow(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // Keys are relative to root, so trees in different temporary directories can compare equal.
    // Empty directories leave no entry, which is why NETMAIL needs its own check.
    files[fs::relative(entry.path(), root).string()] = bytes.str();
  }
  return files;
}

// Uses EXPECT_TRUE because the ASSERT macros return without a value and can't stand in a function
// that returns one. After a failure the test therefore goes on with whatever made holds.
DemoInstallation Make(const fs::path& dir, const DemoOptions& options) {
  DemoInstallation made;
  std::string error;
  EXPECT_TRUE(MakeDemoInstallation(dir, options, made, error)) << error;
  return made;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Needs at least one small letter and no capital: "jan smit" passes, while "Jan Smit", "123" and
// an empty name do not.
bool LowerCaseOnly(const std::string& name) {
  return name.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos &&
         name.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos;
}

// Takes the two digits at offset 6, so "03-14-97" gives 97. A shorter text or one without digits
// there makes substr or stoi throw, which fails the test.
int YearDigits(const MsgHdrRecord& header) { return std::stoi(std::string(header.DateText.View().substr(6, 2))); }

}  // namespace

TEST(DemoInstallation, SameSeedGivesTheSameFilesAnotherSeedAnotherBase) {
  TempDir a, b, c;
  DemoOptions options;
  options.Seed = 7;
  options.Messages = 500;
  Make(a.File("demo"), options);
  Make(b.File("demo"), options);
  options.Seed = 8;
  Make(c.File("demo"), options);

  std::map<std::string, std::string> first = FilesBelow(a.File("demo"));
  // The two trees lie under different paths, so this also fails if a file records where it was
  // made.
  EXPECT_EQ(first, FilesBelow(b.File("demo")));
  EXPECT_NE(first.at("MSGBASE/MSGHDR.BBS"), FilesBelow(c.File("demo")).at("MSGBASE/MSGHDR.BBS"));
  for (const char* name :
       {"FD/FD.SYS", "FD/FOLDER.SYS", "FD/FD.LOG", "MSGBASE/MSGINFO.BBS", "MSGBASE/MSGIDX.BBS", "MSGBASE/MSGTOIDX.BBS",
        "MSGBASE/MSGTXT.BBS", "MSGBASE/LASTREAD.BBS", "MSGBASE/ZELVORA.TXT", DemoMarkerName}) {
    EXPECT_EQ(first.count(name), 1u) << name;
  }
  EXPECT_TRUE(fs::is_directory(a.File("demo/FD/NETMAIL")) && fs::is_empty(a.File("demo/FD/NETMAIL")));
}

// The default demo, read back from disk: the counts of the report hold, and every kind of message
// the demo promises is there.
TEST(DemoInstallation, DefaultBaseHoldsWhatTheReportSays) {
  TempDir dir;
  DemoInstallation made = Make(dir.Path, DemoOptions());
  const DemoBaseFacts& facts = made.Facts;
  BaseContents base = ReadBase(dir.File("MSGBASE"));
  ASSERT_TRUE(base.Errors.empty());
  ASSERT_EQ(static_cast<int>(base.Headers.size()), 3000);
  // The loop reads Idx at the position of each header, so unequal sizes must stop the test here.
  ASSERT_EQ(base.Idx.size(), base.Headers.size());

  int deleted = 0, sortable = 0, blocks = 0, lowerNames = 0, replies = 0, capitals = 0;
  int toSysop = 0, toSysopReceived = 0, withMsgId = 0, withOrigin = 0, offences = 0;
  std::set<int> boards;
  bool before2000 = false, after2000 = false, longText = false;
  for (size_t i = 0; i < base.Headers.size(); i++) {
    const MsgHdrRecord& h = base.Headers[i];
    bool isDeleted = (h.Attributes & AttrDeletedBit) != 0;
    deleted += isDeleted;
    // What any sort keeps: a positive index number, not deleted, a readable date.
    sortable += !isDeleted && base.Idx[i].Number > 0 && MinuteStampOf(h.DateText.View(), h.TimeText.View()) >= 0;
    ASSERT_GE(h.BlockCount, 1);
    ASSERT_LE(h.BlockCount, DemoLongestText);
    // Before the addition below, blocks is the sum of all earlier counts: texts of 2, 1 and 4
    // blocks must start at 0, 2 and 3. A gap or an overlap stops the test at the first record it
    // touches.
    ASSERT_EQ(h.FirstBlock, blocks) << "record " << i;  // written packed, block by block
    blocks += h.BlockCount;
    longText |= h.BlockCount > 64;
    boards.insert(h.BoardNumber);
    std::string from(h.FromName.View()), to(h.ToName.View()), subject(h.Subject.View());
    bool sysopAddressed = to == "Jan Smit" || to == "jan smit" || to == "JAN SMIT";
    // Adds up to two per record, one for each name. The sysop's own "jan smit" as addressee is
    // left out here, because it is counted under toSysop.
    lowerNames += LowerCaseOnly(from) + (!sysopAddressed && LowerCaseOnly(to));
    bool reply = false;
    // Strips stacked prefixes, so "Re: RE: Hello" becomes "Hello" and still counts as one reply.
    // The search for a non-blank starts at 3, just behind the prefix, and text must follow it:
    // with none, the search gives npos and substr throws.
    while (subject.rfind("Re:", 0) == 0 || subject.rfind("RE:", 0) == 0 || subject.rfind("re:", 0) == 0) {
      subject = subject.substr(subject.find_first_not_of(' ', 3));
      reply = true;
    }
    replies += reply;
    // Judged after the prefixes are gone, so "re: HELP" counts as capitals. A subject without any
    // letters counts too.
    capitals += subject.find_first_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos;
    if (sysopAddressed) {
      toSysop++;
      toSysopReceived += (h.Attributes & AttrReceivedBit) != 0;
    }
    int year = YearDigits(h);
    // The years are two digits, so the century is told by range: 95 to 99 lie before 2000, 0 to 26
    // after. The offender's 79 and 27 fall in neither range and can't satisfy these flags.
    before2000 |= year >= 95;
    after2000 |= year <= 26;
    std::string text = MessageText(base, h);
    // The hex escape ends before the M, which is no hex digit, so the text sought is byte 1
    // followed by "MSGID: ".
    withMsgId += Contains(text, "\x01MSGID: ");
    // The leading carriage return finds the origin only at the start of a line, not quoted within
    // one.
    withOrigin += Contains(text, "\r * Origin: ");
    // The closing bracket keeps longer node numbers such as 2:280/130 from matching.
    if (Contains(text, "(2:280/13)")) {
      offences++;
      EXPECT_TRUE(year == 79 || year == 27) << "record " << i << " of the clock offender is dated " << year;
    }
  }
  EXPECT_EQ(deleted, facts.Deleted);
  // Equality alone would also hold with zero on both sides, so the kinds that must occur get a
  // lower bound as well.
  EXPECT_GT(deleted, 0);
  EXPECT_EQ(sortable, facts.Kept());
  EXPECT_EQ(blocks, facts.TextBlocks);
  EXPECT_EQ(static_cast<int>(base.Text.size()), blocks);
  EXPECT_TRUE(longText);
  EXPECT_TRUE(before2000 && after2000);
  EXPECT_EQ(static_cast<int>(boards.size()), 19);
  EXPECT_EQ(lowerNames, facts.LowerCaseNames);
  EXPECT_GT(lowerNames, 0);
  EXPECT_EQ(replies, facts.ReplySubjects);
  EXPECT_EQ(capitals, facts.CapitalSubjects);
  EXPECT_GT(capitals, 0);
  EXPECT_EQ(toSysop, facts.ToSysop);
  EXPECT_EQ(toSysopReceived, facts.ToSysopReceived);
  EXPECT_GT(toSysopReceived, 0);
  // Strictly less, so that the base holds both received and unreceived mail for the sysop.
  EXPECT_LT(toSysopReceived, toSysop);
  EXPECT_GT(withMsgId, 0);
  EXPECT_EQ(withOrigin, facts.Echomail);
  EXPECT_EQ(offences, facts.BadDatesOwnZone + facts.BadDatesReadOnly);
  EXPECT_EQ(facts.BadDatesOwnZone, 6);

  ASSERT_TRUE(base.HasLastRead);
  EXPECT_EQ(static_cast<int>(base.LastRead.size()), facts.Users);
  EXPECT_GE(facts.Users, 2);
}

// The program's own FrontDoor reader takes the installation as the demo describes it.
TEST(DemoInstallation, FrontDoorFilesReadAsTheDemoDescribesThem) {
  // The demo is written through the host path DriveC and read back through DOS paths on C:.
  DosSandbox sandbox;
  DemoInstallation made = Make(sandbox.DriveC, DemoOptions());
  // FrontDoorSetup is global, and the path must be in place before the reader runs.
  FrontDoorSetup.SystemPath = "C:\\FD";
  ReadFrontDoorSetup();
  EXPECT_EQ(FrontDoorSetup.SystemPath.Str(), "C:\\FD");
  EXPECT_EQ(FrontDoorSetup.QuickBbsPath.Str(), "C:\\MSGBASE");
  EXPECT_EQ(FrontDoorSetup.NetmailPath.Str(), "C:\\FD\\NETMAIL");
  EXPECT_EQ(FrontDoorSetup.LogFilePath.Str(), "C:\\FD\\FD.LOG");
  EXPECT_EQ(FrontDoorSetup.OwnAddressText.Str(), "2:280/1");
  EXPECT_EQ(FrontDoorSetup.SysopName.Str(), made.Sysop.Name);
  // Times of day are minutes from midnight: 480 is 08:00 and 1350 is 22:30.
  EXPECT_EQ(FrontDoorSetup.SoundStart, 8 * 60);
  EXPECT_EQ(FrontDoorSetup.SoundEnd, 22 * 60 + 30);

  LoadBoardFolderMap();
  int mapped = 0, readOnly = 0;
  for (const DemoBoard& board : made.Boards) {
    // The map is indexed by board number less one, so board 1 sits in entry 0.
    const BoardFolderEntry& entry = BoardFolderMap[board.Number - 1];
    EXPECT_EQ(entry.BoardNumber, board.Number);
    EXPECT_EQ(entry.Title.Str(), board.Title);
    EXPECT_EQ(entry.ReadOnly, board.ReadOnly);
  }
  // Goes over the whole map, not just the demo's boards, so that a stray entry shows up in the
  // counts. Number 0 marks an unused entry.
  for (const BoardFolderEntry& entry : BoardFolderMap) {
    mapped += entry.BoardNumber != 0;
    readOnly += entry.ReadOnly;
  }
  EXPECT_EQ(mapped, 19);
  EXPECT_EQ(readOnly, 1);
  EXPECT_EQ(made.Folders, 20);  // the JAM folder is no board
  EXPECT_EQ(fs::file_size(sandbox.DriveC + "/FD/FOLDER.SYS"), 20u * FolderSysRecordSize);
}

// The largest base the numbers allow: every message numbered within 16 bits and the text within
// the 65,535 blocks that FirstBlock can address, though every message has at least one block.
TEST(DemoInstallation, LargestBaseStaysWithinTheSixteenBitFields) {
  TempDir dir;
  DemoOptions options;
  options.Messages = DemoMostMessages;
  options.Boards = 50;
  DemoInstallation made = Make(dir.Path, options);
  BaseContents base = ReadBase(dir.File("MSGBASE"));
  ASSERT_EQ(static_cast<int>(base.Headers.size()), DemoMostMessages);
  EXPECT_EQ(base.Headers.back().Number, DemoMostMessages);  // no room for gaps
  EXPECT_LE(static_cast<int>(base.Text.size()), DemoMostTextBlocks);
  EXPECT_EQ(static_cast<int>(base.Text.size()), made.Facts.TextBlocks);
  const MsgHdrRecord& last = base.Headers.back();
  // The last text ends exactly where the file does, with no blocks left over.
  EXPECT_EQ(last.FirstBlock + last.BlockCount, static_cast<int>(base.Text.size()));
  std::set<int> boards;
  for (const MsgHdrRecord& h : base.Headers) boards.insert(h.BoardNumber);
  EXPECT_EQ(boards.size(), 50u);
  // The set is ordered, so rbegin is the highest number used. Fifty boards need not be numbered 1
  // to 50.
  EXPECT_LE(*boards.rbegin(), BoardCount);
}

TEST(DemoInstallation, DirectoryInUseIsLeftAloneAnEarlierDemoIsMadeAnew) {
  TempDir dir;
  std::string error;
  DemoInstallation made;

  fs::create_directory(dir.File("sysop"));
  // The temporary stream closes at the end of the statement, so the bytes are on disk before the
  // next call.
  std::ofstream(dir.File("sysop/MSGHDR.BBS")) << "the only copy";
  EXPECT_FALSE(MakeDemoInstallation(dir.File("sysop"), DemoOptions(), made, error));
  EXPECT_TRUE(Contains(error, "not empty")) << error;
  EXPECT_EQ(FilesBelow(dir.File("sysop")).size(), 1u);

  std::ofstream(dir.File("plain-file")) << "x";
  EXPECT_FALSE(MakeDemoInstallation(dir.File("plain-file"), DemoOptions(), made, error));

  EXPECT_FALSE(MakeDemoInstallation(dir.File("a,b"), DemoOptions(), made, error));
  // The refusal must come before the directory is created.
  EXPECT_FALSE(fs::exists(dir.File("a,b")));

  DemoOptions small;
  small.Messages = 60;
  ASSERT_TRUE(MakeDemoInstallation(dir.File("demo"), small, made, error)) << error;
  std::ofstream(dir.File("demo/MSGBASE/MSGHDR.BAK")) << "left by a run";
  // This directory isn't empty either, but an earlier demo made it, so it is cleared and filled
  // again. The trailing slash must not hide that it is the same one.
  ASSERT_TRUE(MakeDemoInstallation(dir.File("demo/"), small, made, error)) << error;
  EXPECT_FALSE(fs::exists(dir.File("demo/MSGBASE/MSGHDR.BAK")));
  EXPECT_TRUE(fs::exists(dir.File("demo/MSGBASE/MSGHDR.BBS")));
}

TEST(DemoInstallation, ToolArguments) {
  TempDir dir;
  struct Case {
    std::vector<std::string> Args;
    int ExitCode;
  };
  std::string target = dir.File("demo");
  // Exit code 2 stands for refused arguments. Both spellings, "--boards 1" and "--boards=191", are
  // tried with values out of range. Only the last case makes a demo in target.
  const std::vector<Case> cases = {
      {{}, 2},
      {{target, "--messages", "0"}, 2},
      {{target, "--messages", "32768"}, 2},
      {{target, "--boards", "1"}, 2},
      {{target, "--boards=191"}, 2},
      {{target, "--seed", "x"}, 2},
      {{target, "--seed"}, 2},
      {{target, target + "2"}, 2},
      {{target, "--frobnicate"}, 2},
      {{"--help"}, 0},
      {{target, "--seed=5", "--messages", "80", "--boards", "2"}, 0},
  };
  for (const Case& c : cases) {
    std::ostringstream out, err;
    EXPECT_EQ(ZelvoraDemoMain(c.Args, "", out, err), c.ExitCode) << testing::PrintToString(c.Args) << err.str();
  }
  std::ostringstream out, err;
  // The last case left a demo in target, so this run also replaces one.
  ASSERT_EQ(ZelvoraDemoMain({target}, "", out, err), 0) << err.str();
  EXPECT_TRUE(
      Contains(out.str(), "cd '" + target + "/FD' && ZELVORA_DRIVES='C=" + target + "' FD='C:\\FD' 'zelvora' -b"))
      << out.str();
  EXPECT_TRUE(Contains(out.str(), "'zelvora-check' '" + target + "/MSGBASE'")) << out.str();
}
