// The warning netmail: the stored message byte for byte on a fixed clock, the letter in its
// variants and from the template, the numbering of the netmail folder, and the failures that must
// leave no message behind.
#include "netmail/warning_netmail.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "core/frontdoor_setup.h"
#include "core/run_state.h"
#include "fixtures/dos_sandbox.h"
#include "fixtures/fake_terminal.h"
#include "fixtures/host_file.h"
#include "fixtures/header_fixture.h"
#include "fixtures/msgbase_fixture.h"
#include "fixtures/sort_phase_fixture.h"
#include "msgbase/new_files.h"
#include "netmail/msg_file_names.h"
#include "netmail/offender_db.h"
#include "netmail/offender_print.h"
#include "netmail/warning_letter.h"
#include "platform/files/dos_fs.h"
#include "faultfs/fault_fs.h"
#include "sortphase/message_selection.h"
#include "ui/screen.h"

namespace fs = std::filesystem;

namespace {

// Pads to a fixed width with NUL bytes, as "Zelvora [2.2]" (13 characters) gets 23 of them to fill
// 36. The text must not be longer than the field: the subtraction is unsigned and would wrap round
// to a huge count.
std::string Field(const std::string& text, size_t size) { return text + std::string(size - text.size(), '\0'); }

// Low byte first: 2401 is 0x0961 and becomes 61 09. The braces build the string from two
// characters, so a zero byte is kept instead of ending it.
std::string Le16(uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// Shared by the stored message and the built-in letter, so it fits both the facts given there and
// what Offending makes: 06-15-84 at 13:45 on board 1, titled "General". Offending sets no subject,
// so the stored message relies on the fixture's default one.
const char FoundParagraph[] =
    "       during a chronological sort of echomail a dubiously dated message (Fri, Jun 15th 1984, 13:45; "
    "subject: \"Hello\") in the folder \"General\" was found. This message originated from your system. "
    "Please triple check your computer's clock before posting any new messages in the future. For the "
    "smooth operation of the network (MSGID's, events and much more) properly set system clocks are "
    "mandatory.\r\n\r\n";

class WarningTest : public testing::Test {
 protected:
  SortPhaseFixture phase;
  // The host's path of the folder that the code under test knows as C:\NETMAIL.
  std::string netmail;

  // These settings are globals that outlive a test, so each one a test may change is put back
  // here: options, counter and template flag.
  void SetUp() override {
    netmail = phase.Sandbox.MakeDirectory(phase.Sandbox.DriveC, "NETMAIL");
    // The zone decides who is warned, net and node go into the stored header, and point 5 comes
    // out as the FMPT line.
    FrontDoorSetup.OwnAddress = NetAddress{2, 280, 1, 5};
    FrontDoorSetup.OwnAddressText = "2:280/1.5";
    FrontDoorSetup.NetmailPath = "C:\\NETMAIL";
    FrontDoorSetup.SysopName = "Jan Smit";
    FrontDoorSetup.SysopFirstName = "Jan";
    BoardFolderMap[0].BoardNumber = 1;
    BoardFolderMap[0].Title = "General";
    RunOptions = RunOptionsRecord();
    RunCounters.WarningsSent = 0;
    RunState.HasWarningTemplate = false;
  }
  // The write fault is global too. Turning it off here keeps a test that stopped early from
  // failing the writes of the next one.
  void TearDown() override { SetWriteFaultAfterBytes(-1); }

  // The address reaches the code only through the MSGID line at the head of the text; the header
  // fields give just name, date and time.
  FixtureMessage Offending(const std::string& from, const std::string& address) {
    FixtureMessage message;
    message.Date = "06-15-84";
    message.Time = "13:45";
    message.From = from;
    message.Text = MsgIdKludge(address, "1a2b3c4d") + "Text\r";
    return message;
  }

  // Builds a base from the messages and offers each one to SendWarning in order, so the numbers of
  // the netmails follow the order of the list. A failing ASSERT leaves only this helper, and the
  // calling test goes on.
  void WarnAbout(const std::vector<FixtureMessage>& messages) {
    FixtureBase base;
    base.Messages = messages;
    phase.Prepare(base);
    for (int i = 0; i < static_cast<int>(messages.size()); ++i) {
      MsgHdrRecord header;
      ASSERT_TRUE(ReadOldHeader(i, header));
      SendWarning(i, header);
    }
  }
};

TEST_F(WarningTest, TheStoredMessageByteForByte) {
  // Both options are on, which the expected bytes show in the attribute word 0x0181 and in the
  // FLAGS DIR line.
  RunOptions.WarnKillSent = true;
  RunOptions.WarnDirect = true;
  WarnAbout({Offending("piet JANSEN", "2:2401/17.3")});
  EXPECT_EQ(RunCounters.WarningsSent, 1);
  ASSERT_EQ(HostDirectoryNames(netmail), std::set<std::string>{"2.MSG"});
  // The sender's "piet JANSEN" is stored as "Piet Jansen". The stamp stands twice: as text, and as
  // two packed DOS words, the date (1990 - 1980) * 512 + 1 * 32 + 15 = 5167 and the time 12 * 2048
  // = 24576.
  std::string expected = Field("Zelvora [2.2]", 36) + Field("Piet Jansen", 36) +
                         Field("Please check your system's clock", 72) + Field("15 Jan 90  12:00:00", 20) +
                         Le16(0) + Le16(17) + Le16(1) + Le16(0) + Le16(280) + Le16(2401) +
                         Le16(10 * 512 + 1 * 32 + 15) + Le16(12 * 2048) + std::string(4, '\0') + Le16(0) +
                         Le16(0x0181) + Le16(0);
  // Checks the expectation itself: 164 bytes of text fields, eight words, four NULs and three more
  // words make 190. A slip in the list above shows here and not as a long difference between two
  // messages.
  ASSERT_EQ(expected.size(), 190u);
  // The points, 3 for the offender and 5 for us, appear only in these lines and not in the header.
  // The literal is split before FMPT and FLAGS because F is a hexadecimal digit and would be read
  // as part of \x01.
  expected += "\x01TOPT 3\r\n\x01" "FMPT 5\r\n\x01MSGID: 2:280/1.5@fidonet 25b1c950\r\n\x01PID: zelvora 2.2\r\n"
              "\x01" "FLAGS DIR\r\n";
  // The stored letter ends in one more empty line than AppendBuiltInLetter writes, so that line is
  // added around the letter and not by it.
  expected += std::string("       Dear Piet,\r\n\r\n") + FoundParagraph +
              "       Thanks in advance for your cooperation.\r\n\r\n";
  // Added by itself, since appending a literal leaves out its closing NUL.
  expected.push_back('\0');
  EXPECT_EQ(ReadHostFile(netmail + "/2.MSG"), expected);
  // One offender record takes 93 bytes, so this size means exactly one offence was recorded.
  EXPECT_EQ(fs::file_size(phase.BaseDirectory + "/ZELVORA.DAT"), 93u);
}

TEST_F(WarningTest, KludgesFollowTheAddressesAndOptions) {
  // Neither address has a point, so there is no TOPT or FMPT line. Zone 2 gets "@fidonet" after
  // the address while zone 100 below gets no domain.
  EXPECT_EQ(WarningKludges(NetAddress{2, 2401, 17, 0}, NetAddress{2, 280, 1, 0}, "2:280/1", "0000abcd", false),
            "\x01MSGID: 2:280/1@fidonet 0000abcd\r\n\x01PID: zelvora 2.2\r\n");
  EXPECT_EQ(WarningKludges(NetAddress{100, 5, 6, 0}, NetAddress{100, 5, 1, 0}, "100:5/1", "0000abcd", true),
            "\x01MSGID: 100:5/1 0000abcd\r\n\x01PID: zelvora 2.2\r\n\x01" "FLAGS DIR\r\n");
  phase.Clock.Current.Hour = 18;
  std::string evening = MsgIdSerial();
  phase.Clock.Current.Hour = 23;
  EXPECT_GT(MsgIdSerial(), evening);  // eight hex digits compare like the numbers
  EXPECT_EQ(MsgIdSerial().size(), 8u);
  MsgFileHeader header = WarningHeader("a", "b", "c", 1, 2, 3, 4, 0x0101);
  EXPECT_EQ(header.Attribute, 0x0101);
}

TEST_F(WarningTest, BuiltInLetterVariants) {
  LetterFacts facts{"Piet Jansen", "Piet", "Fri, Jun 15th 1984, 13:45", "General", "Hello"};
  std::string plain;
  // With both switches off the letter ends in a full stop and has no signature. With both on, the
  // thanks end in a comma and the sysop's first name follows.
  AppendBuiltInLetter(plain, facts, false, false, "Jan");
  EXPECT_EQ(plain, std::string("       Dear Piet,\r\n\r\n") + FoundParagraph +
                       "       Thanks in advance for your cooperation.\r\n");
  std::string cynical;
  AppendBuiltInLetter(cynical, facts, true, true, "Jan");
  EXPECT_NE(cynical.find("\r\n\r\n       If you have troubles in setting your computer's date and time have a "
                         "look at your user's manual. Also, you probably should decide to join one of the "
                         "various echomail conferences specific for your type of computer. There are a lot "
                         "of useful hints and tips waiting to be discovered by beginners like you, Piet."
                         "\r\n\r\n       Thanks in advance for your cooperation,\r\n       Jan.\r\n"),
            std::string::npos);
  // Without a subject the whole "; subject: ..." part must go, semicolon included, so the bracket
  // closes right after the time.
  facts.Subject = "";
  std::string noSubject;
  AppendBuiltInLetter(noSubject, facts, false, false, "Jan");
  EXPECT_NE(noSubject.find("(Fri, Jun 15th 1984, 13:45) in the folder"), std::string::npos);
}

TEST_F(WarningTest, TemplateLinesAndMacros) {
  LetterFacts facts{"Piet Jansen", "Piet", "Fri, Jun 15th 1984, 13:45", "General", "Hello"};
  struct Case {
    const char* Line;
    const char* Written;
  };
  // The rules the cases pin down: macro names match in any case, and only the first use of a macro
  // in a line is replaced. A line ending in a letter is joined to the next with a blank, while one
  // ending in a punctuation mark used here gets a line end. A line starting with a semicolon is
  // dropped, and an empty one is a line end.
  const Case cases[] = {
      {"Hello $firstname, your message in $FOLDER", "Hello Piet, your message in General "},
      {"$NAME and $NAME again!", "Piet Jansen and $NAME again!\r\n"},
      {"Dated $Date, about $subject.", "Dated Fri, Jun 15th 1984, 13:45, about Hello.\r\n"},
      {";comment $NAME", ""},
      {"", "\r\n"},
      {"Ends in a colon:", "Ends in a colon:\r\n"},
      {"Question?", "Question?\r\n"},
      {"comma,", "comma,\r\n"},
  };
  for (const Case& c : cases) {
    std::string body;
    AppendTemplateLine(body, c.Line, facts);
    EXPECT_EQ(body, c.Written) << c.Line;
  }
  std::string longLine;
  // With the macro replaced, the line has 250 + 11 = 261 characters, so the cut falls inside the
  // name, after "Piet" and its blank.
  AppendTemplateLine(longLine, std::string(250, 'x') + "$NAME", facts);
  EXPECT_EQ(longLine.size(), 256u);  // cut to 255, then the joining blank

  // The temporary stream closes at the end of the statement, so the file is complete before the
  // letter is read from it.
  std::ofstream(phase.BaseDirectory + "/ZELVORA.MSG", std::ios::binary)
      << "Hello $firstname, your message in $FOLDER\r\n;a comment\r\n\r\nbye.\r\n";
  std::string body;
  ASSERT_TRUE(AppendTemplateLetter(body, "C:\\MSGBASE\\ZELVORA.MSG", facts));
  // The first line ends in a joining blank, the comment adds nothing, and the empty line then
  // supplies the line end.
  EXPECT_EQ(body, "Hello Piet, your message in General \r\nbye.\r\n");
  EXPECT_FALSE(AppendTemplateLetter(body, "C:\\MSGBASE\\NONE.MSG", facts));
}

TEST_F(WarningTest, TheTemplateReplacesTheBuiltInLetterAndAMissingOneEndsTheRun) {
  std::ofstream(phase.BaseDirectory + "/ZELVORA.MSG", std::ios::binary) << "Hi $NAME.\r\n";
  // The test sets the flag by hand: SetUp cleared it, and the file alone is not what selects the
  // template here.
  RunState.HasWarningTemplate = true;
  WarnAbout({Offending("Piet Jansen", "2:2401/17")});
  std::string written = ReadHostFile(netmail + "/2.MSG");
  // The template's text follows the kludges at once, with no "Dear Piet" from the built-in letter
  // before it.
  EXPECT_NE(written.find("FLAGS DIR\r\nHi Piet Jansen.\r\n\r\n"), std::string::npos);
  fs::remove(phase.BaseDirectory + "/ZELVORA.MSG");
  MsgHdrRecord header;
  ASSERT_TRUE(ReadOldHeader(0, header));
  // The first offence is already recorded and would be passed over. A different time makes a new
  // one, so the run gets as far as needing the missing template.
  header.TimeText = "13:46";  // another offence
  std::string message = FatalMessageOf([&] { SendWarning(0, header); });
  EXPECT_EQ(message, "Unable to open file C:\\Msgbase\\Zelvora.Msg");
}

TEST_F(WarningTest, OnlyOwnZoneOffendersWithNetNodeAndNameOnceEach) {
  FixtureMessage noName = Offending("", "2:2401/18");
  // Our own zone is 2, so zone 1 is left out, as are node 0 and the message without a sender.
  WarnAbout({Offending("Piet", "2:2401/17"), Offending("Other Zone", "1:2401/17"), Offending("Node Zero", "2:2401/0"),
             noName, Offending("Piet", "2:2401/17")});
  // The fifth has the first one's name, address, stamp and board: the same offence.
  EXPECT_EQ(RunCounters.WarningsSent, 1);
  EXPECT_EQ(HostDirectoryNames(netmail), std::set<std::string>{"2.MSG"});
  std::vector<OffenderRecord> records;
  ASSERT_TRUE(ReadOffenders("C:\\MSGBASE\\ZELVORA.DAT", records));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Name.View(), "Piet");
  EXPECT_EQ(records[0].Address.View(), "2:2401/17");
  EXPECT_EQ(records[0].DateText.View(), "Fri, Jun 15th 1984, 13:45");
  EXPECT_EQ(records[0].Board, 1);
}

// The day of the badly dated message as the letter, the offender record and the printed list
// show it: the 11th, 12th and 13th, but the 21st.
TEST_F(WarningTest, TheLetterAndTheListShowTheDayWithItsSuffix) {
  // The base stores month-day-year. The four messages differ in nothing but the date, which is
  // enough to make each a separate offence.
  const std::pair<const char*, const char*> dates[] = {{"06-11-84", "Mon, Jun 11th 1984, 13:45"},
                                                       {"06-12-84", "Tue, Jun 12th 1984, 13:45"},
                                                       {"06-13-84", "Wed, Jun 13th 1984, 13:45"},
                                                       {"06-21-84", "Thu, Jun 21st 1984, 13:45"}};
  std::vector<FixtureMessage> messages;
  for (const auto& [date, shown] : dates) {
    messages.push_back(Offending("Piet", "2:2401/17"));
    messages.back().Date = date;
  }
  WarnAbout(messages);
  ASSERT_EQ(RunCounters.WarningsSent, 4);
  std::vector<OffenderRecord> records;
  ASSERT_TRUE(ReadOffenders("C:\\MSGBASE\\ZELVORA.DAT", records));
  ASSERT_EQ(records.size(), 4u);
  std::string printed = PrintedOffenderList(records, "C:\\Msgbase\\Zelvora.Dat", "Mon, 15 Jan 1990, 09:05:07");
  for (size_t i = 0; i < records.size(); ++i) {
    const std::string shown = dates[i].second;
    EXPECT_EQ(records[i].DateText.View(), shown);
    // Numbering starts at 2 in an empty folder, so record 0 belongs to 2.MSG and record 3 to
    // 5.MSG.
    std::string letter = ReadHostFile(netmail + "/" + std::to_string(i + 2) + ".MSG");
    EXPECT_NE(letter.find("dubiously dated message (" + shown + "; subject:"), std::string::npos) << shown;
    EXPECT_NE(printed.find(" " + shown + "\r\n"), std::string::npos) << shown;
  }
}

// A warning counts only once its netmail is in place: a folder that cannot take it, or a failure
// while it is written or recorded, ends the run naming the folder, with no netmail and no record.
TEST_F(WarningTest, AWarningThatCannotBePutInPlaceStopsTheRunWithNothingRecorded) {
  struct FolderCase {
    const char* What;
    // Called after the base is written, so that the trouble meets the warning and not the
    // preparation.
    std::function<void()> Spoil;
    const char* LineEnd;  // how the line for the shell ends
  };
  const std::string dat = phase.BaseDirectory + "/ZELVORA.DAT";
  // The write fault of 100 bytes falls inside the 190-byte header. In the last case it is the
  // offender record that cannot be made, and the netmail must not stay behind either. That case's
  // name must start with "record", because the expected message is chosen by it.
  const FolderCase cases[] = {
      {"missing folder", [&] { fs::remove_all(netmail); }, ")"},
      {"read-only folder", [&] { fs::permissions(netmail, fs::perms(0555)); },
       ": permission denied; it must be writable for this user"},
      {"full folder", [&] { std::ofstream(netmail + "/65535.MSG") << "x"; },
       ": it holds 65535.MSG, the highest number a netmail can have"},
      {"disk full while writing", [] { SetWriteFaultAfterBytes(100); }, ": the disk is full"},
      {"record planted as a dangling link", [&] { fs::create_symlink(phase.BaseDirectory + "/elsewhere", dat); },
       ": a symbolic link stands in its place"},
  };
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Every round starts from a fresh folder and no database. Removing the database path also
    // takes away a planted link, as remove acts on the link itself.
    fs::remove_all(netmail);
    fs::remove(dat);
    netmail = phase.Sandbox.MakeDirectory(phase.Sandbox.DriveC, "NETMAIL");
    RunCounters.WarningsSent = 0;
    std::string line;
    std::string message = FatalMessageOf([&] {
      // FatalMessageOf gives back only the message, so the line for the shell is picked up on the
      // way and the exception thrown on to it.
      try {
        FixtureBase base;
        base.Messages = {Offending("Piet", "2:2401/17")};
        phase.Prepare(base);
        c.Spoil();
        MsgHdrRecord header;
        ASSERT_TRUE(ReadOldHeader(0, header));
        SendWarning(0, header);
      } catch (const FatalErrorRaised& raised) {
        line = raised.Line;
        throw;
      }
    });
    // Must come before the clean-up and the next round, whose own writes would otherwise run into
    // the fault.
    SetWriteFaultAfterBytes(-1);
    DiscardNewFiles();  // what the way out of the fatal error removes
    const bool recordFailed = std::string(c.What).rfind("record", 0) == 0;
    EXPECT_EQ(message, recordFailed ? "Unable to create file C:\\Msgbase\\Zelvora.Dat"
                                    : "Unable to write a warning netmail to C:\\Netmail");
    // The length is compared first, since the start position would wrap round for a line shorter
    // than the ending.
    EXPECT_TRUE(line.size() >= std::strlen(c.LineEnd) && line.compare(line.size() - std::strlen(c.LineEnd), std::string::npos, c.LineEnd) == 0) << line;
    EXPECT_EQ(RunCounters.WarningsSent, 0);
    // A planted link is allowed to remain, but no real database may appear. The next check makes
    // sure that nothing was created through the link.
    EXPECT_FALSE(fs::exists(dat) && !fs::is_symlink(dat)) << "nothing recorded";
    EXPECT_FALSE(fs::exists(phase.BaseDirectory + "/elsewhere")) << "no file where the link points";
    if (fs::exists(netmail)) {
      // The read-only case took away write permission, without which the next round could not
      // empty the folder.
      fs::permissions(netmail, fs::perms(0755));
      for (const std::string& name : HostDirectoryNames(netmail)) EXPECT_EQ(name, "65535.MSG") << "no netmail left";
    }
  }
}

// Files are the names in the folder beforehand, and an empty Expected means that no name can be
// given.
struct NamingCase {
  const char* What;
  std::vector<std::string> Files;
  // The spelling of the message base decides the case of the extension only when the folder has no
  // .msg file to follow.
  bool LowerBase;
  const char* Folder;
  const char* Expected;
};

// The next number is one above the highest, compared as numbers: 12 beats 7 and gives 13. The
// extension takes the case of that highest file, and README.MSG adds no number. 65535 leaves no
// higher number, so the name comes back empty.
TEST(MsgFileNames, NumberingAndSpellingInTheNetmailFolder) {
  const NamingCase cases[] = {
      {"empty folder, upper-case base", {}, false, "C:\\NETMAIL", "C:\\NETMAIL\\2.MSG"},
      {"empty folder, lower-case base", {}, true, "C:\\NETMAIL", "C:\\NETMAIL\\2.msg"},
      {"highest of 1, 7 and README", {"1.MSG", "7.MSG", "README.MSG"}, true, "C:\\NETMAIL", "C:\\NETMAIL\\8.MSG"},
      {"lower-case files", {"1.msg", "7.msg"}, false, "C:\\NETMAIL", "C:\\NETMAIL\\8.msg"},
      {"the highest wins whatever its case", {"7.msg", "12.MSG"}, true, "C:\\NETMAIL", "C:\\NETMAIL\\13.MSG"},
      {"numbers of any spelling count", {"0008.msg", "8.txt"}, false, "C:\\NETMAIL", "C:\\NETMAIL\\9.msg"},
      {"only a named message", {"readme.msg"}, false, "C:\\NETMAIL", "C:\\NETMAIL\\2.msg"},
      {"without drive, trailing backslash", {"3.MSG"}, false, "\\netmail\\", "C:\\NETMAIL\\4.MSG"},
      {"no number left", {"65535.msg"}, false, "C:\\NETMAIL", ""},
      {"no such folder", {}, false, "C:\\NOWHERE", ""},
  };
  for (const NamingCase& c : cases) {
    // A new sandbox for each case, so no file of an earlier one counts in the numbering.
    DosSandbox sandbox;
    std::string base = sandbox.MakeDirectory(sandbox.DriveC, "MSGBASE");
    std::ofstream(base + (c.LowerBase ? "/msghdr.bbs" : "/MSGHDR.BBS"));
    FrontDoorSetup.QuickBbsPath = "C:\\MSGBASE";
    // Made in every case. The "no such folder" case asks for a different one, C:\NOWHERE.
    std::string dir = sandbox.MakeDirectory(sandbox.DriveC, "NETMAIL");
    for (const std::string& file : c.Files) std::ofstream(dir + "/" + file);
    EXPECT_EQ(NextMsgFileName(c.Folder), c.Expected) << c.What;
  }
}

}  // namespace
