// The offender database: recording each offence once, a torn tail, the base's spelling, the list
// on the screen with a scripted keyboard, the file rewritten in list order, and the printed list
// through a spooler and through the ZELVORA.PRN fallback.
#include "menu/offender_list.h"
#include "netmail/offender_db.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/frontdoor_setup.h"
#include "fixtures/dos_sandbox.h"
#include "fixtures/fake_terminal.h"
#include "fixtures/host_file.h"
#include "fixtures/temp_dir.h"
#include "menu/menu_context.h"
#include "netmail/offender_print.h"
#include "platform/system/dos_clock.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace fs = std::filesystem;

namespace {

// Tests the offender database from the record on disk to the printed page. Offence builds a
// record, RecordOffence appends it to the file in the sandboxed message base, and the tests then
// read the file's bytes or go through ReadOffenders, which takes the DOS path. The list tests
// script the keys before they call ShowOffenderList, because it reads them while it runs, and then
// compare the fake screen and the file. The print tests also change PATH to decide whether a
// spooler is found.
OffenderRecord Offence(const std::string& name, int32_t stamp, uint8_t board = 1,
                       const std::string& date = "Mon, Jan 1st 1990, 12:00") {
  OffenderRecord record;
  record.Name = name;
  record.Address = "2:2401/17";
  record.DateText = date;
  record.Stamp = stamp;
  record.Board = board;
  return record;
}

// Reduces records to their names in the order given, so one comparison checks both order and
// count.
std::vector<std::string> Names(const std::vector<OffenderRecord>& records) {
  std::vector<std::string> names;
  for (const OffenderRecord& record : records) names.push_back(record.Name.Str());
  return names;
}

class OffenderDbTest : public testing::Test {
 protected:
  DosSandbox sandbox;
  FakeClock clock;
  std::string base;

  void SetUp() override {
    base = sandbox.MakeDirectory(sandbox.DriveC, "MSGBASE");
    // The empty header file is there for its spelling: the database takes upper or lower case from
    // it.
    std::ofstream(base + "/MSGHDR.BBS");
    FrontDoorSetup = FrontDoorSetupRecord();
    FrontDoorSetup.QuickBbsPath = "C:\\MSGBASE";
    // A fixed time, Monday 15 January 1990 at 09:05:07, which the heading of the printed list must
    // repeat.
    clock.Current = DosDateTime{1990, 1, 15, 1, 9, 5, 7, 0};
    UseClock(&clock);
    InstallFakeTerminal();
    SetMenuColours();
    MenuContext.MenuRow = 7;
  }
  void TearDown() override {
    RemoveFakeTerminal();
    // The clock is a member of the fixture, so it is detached here before it is destroyed.
    UseClock(nullptr);
  }
  std::string Dat() const { return base + "/ZELVORA.DAT"; }
};

TEST_F(OffenderDbTest, RecordsEachOffenceOnce) {
  EXPECT_TRUE(RecordOffence(Offence("Piet", 100)));
  // One record takes 93 bytes on disk, so the file size divided by 93 gives the number of records.
  ASSERT_EQ(fs::file_size(Dat()), 93u);
  std::string first = ReadHostFile(Dat());
  // The name is stored as a length byte and then its characters, so "Piet" fills bytes 0 to 4.
  EXPECT_EQ(first.substr(0, 5), std::string("\x04Piet\0", 6).substr(0, 5));
  EXPECT_EQ(first.substr(5, 31), std::string(31, '\0'));  // zero-filled beyond the name
  EXPECT_FALSE(RecordOffence(Offence("Piet", 100)));
  EXPECT_EQ(ReadHostFile(Dat()), first);
  EXPECT_TRUE(RecordOffence(Offence("Piet", 101)));      // another stamp
  EXPECT_TRUE(RecordOffence(Offence("Piet", 100, 2)));   // another board
  EXPECT_TRUE(RecordOffence(Offence("piet", 100)));      // names compare exactly
  EXPECT_FALSE(RecordOffence(Offence("Piet", 100, 1, "another date text")));  // the date text is not compared
  EXPECT_EQ(fs::file_size(Dat()), 4u * 93u);
}

TEST_F(OffenderDbTest, ATornTailIsWrittenOver) {
  ASSERT_TRUE(RecordOffence(Offence("Piet", 100)));
  // These 40 bytes are less than a record, as if a write had stopped halfway; the file is now 133
  // bytes long.
  std::ofstream(Dat(), std::ios::binary | std::ios::app) << std::string(40, 'x');
  std::vector<OffenderRecord> records;
  ASSERT_TRUE(ReadOffenders("C:\\MSGBASE\\ZELVORA.DAT", records));
  EXPECT_EQ(records.size(), 1u);
  // The duplicate is still found in front of the torn tail.
  EXPECT_FALSE(RecordOffence(Offence("Piet", 100)));
  EXPECT_TRUE(RecordOffence(Offence("Klaas", 100)));
  // The second record starts at byte 93, over the tail, and ends at 186. Appending at the end of
  // the file would have put it at 133 and shifted it off the record grid.
  EXPECT_EQ(fs::file_size(Dat()), 186u);
  ASSERT_TRUE(ReadOffenders("C:\\MSGBASE\\ZELVORA.DAT", records));
  EXPECT_EQ(Names(records), (std::vector<std::string>{"Piet", "Klaas"}));
}

TEST_F(OffenderDbTest, FollowsTheSpellingOfTheBaseAndFailsLoudly) {
  fs::rename(base + "/MSGHDR.BBS", base + "/msghdr.bbs");
  ASSERT_TRUE(RecordOffence(Offence("Piet", 100)));
  EXPECT_TRUE(fs::exists(base + "/zelvora.dat"));
  EXPECT_FALSE(fs::exists(base + "/ZELVORA.DAT"));
  chmod((base + "/zelvora.dat").c_str(), 0444);
  // Root may write to a read-only file, so this check makes sense only for other users.
  if (geteuid() != 0) {
    EXPECT_EQ(FatalMessageOf([] { RecordOffence(Offence("Klaas", 1)); }), "Unable to open file C:\\Msgbase\\Zelvora.Dat");
  }
  fs::remove(base + "/zelvora.dat");
  fs::create_directory(base + "/zelvora.dat");  // a directory is no database
  EXPECT_EQ(FatalMessageOf([] { RecordOffence(Offence("Klaas", 1)); }), "Unable to create file C:\\Msgbase\\Zelvora.Dat");
}

TEST_F(OffenderDbTest, ListOrderIsUpperCasedNameThenStamp) {
  std::vector<OffenderRecord> records = {Offence("zulu", 5), Offence("Alpha", 9), Offence("ALPHA", 3),
                                         Offence("bravo", 1)};
  SortOffenders(records);
  // Both spellings of Alpha have the same upper-cased key, so the stamp decides: 3 comes before 9.
  EXPECT_EQ(Names(records), (std::vector<std::string>{"ALPHA", "Alpha", "bravo", "zulu"}));
  // Equal keys: the later record goes in front.
  std::vector<OffenderRecord> ties = {Offence("Same", 1, 1), Offence("SAME", 1, 2)};
  SortOffenders(ties);
  // The board number tells the two tied records apart, as their keys are equal.
  EXPECT_EQ(ties[0].Board, 2);
}

class OffenderListTest : public OffenderDbTest {
 protected:
  // The window of the list: columns from x + 2, rows 10 to 14 under the bar on row 7.
  int Column() const { return (80 - Width()) / 2 + 1 + 2; }
  // Set by Write from the widest record; Column, Row and Line depend on it, so Write must come
  // first.
  int width = 0;
  int Width() const { return width; }

  // Records the offences and works out the window width that the list should choose. For "Piet"
  // that is 4 + 9 + 24 + 4 = 41 for the text and 45 for the window, which puts Column at 20. The
  // records must differ from each other, since a duplicate is refused and fails the assertion.
  void Write(const std::vector<OffenderRecord>& records) {
    int c = 0;
    for (const OffenderRecord& record : records) {
      ASSERT_TRUE(RecordOffence(record));
      c = std::max(c, record.Name.Length() + record.Address.Length() + record.DateText.Length() + 4);
    }
    width = c + 4;
  }
  std::string Row(int row) const { return ScreenText(Column(), row, Width() - 3); }
  // Builds the expected row: name and address on the left, the 24 characters of the date against
  // the right edge. For "Piet" in a window of 45 the row has 42 characters: 15 of text, 3 blanks
  // and the date. It fits only records with the default address and date.
  std::string Line(const std::string& name) const {
    std::string head = name + ", 2:2401/17";
    return head + std::string(static_cast<size_t>(Width() - 3) - head.size() - 24, ' ') + "Mon, Jan 1st 1990, 12:00";
  }
};

TEST_F(OffenderListTest, SevenRecordsInTwoPagesAndTheFileSorted) {
  Write({Offence("zulu", 5), Offence("Alpha Longname", 9), Offence("Alpha Longname", 3), Offence("bravo", 1),
         Offence("Charlie", 1), Offence("delta", 1), Offence("echo", 1)});
  ScriptKey(KeyEnter);  // the second page
  ScriptKey('n');       // no printing
  ShowOffenderList();
  // An empty queue shows that the list asked for exactly these two keys: one wait between the
  // pages and one question.
  EXPECT_TRUE(FakeTerminal.Keys.empty());
  // The window has five rows for seven records, so the second page pushes both Alpha Longname rows
  // out at the top.
  const char* const shown[] = {"bravo", "Charlie", "delta", "echo", "zulu"};  // scrolled by two
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Row(10 + i), Line(shown[i])) << i;
  EXPECT_NE(ScreenText(1, 9, 80).find("\xB4 C:\\Msgbase\\Zelvora.Dat \xC3"), std::string::npos);
  EXPECT_EQ(ScreenText(15, 25, 52), "List the contents of this file to the printer [y,N]?");
  std::vector<OffenderRecord> onDisk;
  ASSERT_TRUE(ReadOffenders("C:\\MSGBASE\\ZELVORA.DAT", onDisk));
  EXPECT_EQ(Names(onDisk), (std::vector<std::string>{"Alpha Longname", "Alpha Longname", "bravo", "Charlie", "delta",
                                                     "echo", "zulu"}));
  // The two names are the same, so only the stamp shows that the older record was put first.
  EXPECT_EQ(onDisk[0].Stamp, 3);
}

TEST_F(OffenderListTest, EscAtTheWaitEndsTheListing) {
  Write({Offence("a1", 1), Offence("a2", 1), Offence("a3", 1), Offence("a4", 1), Offence("a5", 1),
         Offence("a6", 1)});
  // With six records the list stops after five; Esc here means that the sixth is never shown.
  ScriptKey(KeyEsc);
  ScriptKey(KeyEsc);  // the printer question
  ShowOffenderList();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Row(10 + i), Line("a" + std::to_string(i + 1))) << i;
  EXPECT_FALSE(fs::exists(base + "/ZELVORA.PRN"));
}

TEST_F(OffenderListTest, OneRecordIsNeitherSortedNorRewritten) {
  Write({Offence("Piet", 1)});
  struct stat before {};
  ASSERT_EQ(stat(Dat().c_str(), &before), 0);
  ScriptKey(KeyEnter);  // printer question: no
  ShowOffenderList();
  struct stat after {};
  ASSERT_EQ(stat(Dat().c_str(), &after), 0);
  // An equal inode number shows that the file was not replaced by a new one.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(Row(10), Line("Piet"));
}

TEST_F(OffenderListTest, ControlCharactersOfANameStayInTheWindow) {
  Write({Offence(std::string("Bad\r\n\x07\x1b[2Jname"), 1)});
  ScriptKey('N');
  ShowOffenderList();
  // Carriage return, line feed and bell each become a question mark, while the escape character
  // fills one cell like any other. An escape sequence that was carried out would have cleared the
  // window instead.
  EXPECT_EQ(ScreenText(Column(), 10, 15), "Bad???\x1b[2Jname,");
  EXPECT_EQ(FakeTerminal.Bells, 0);
}

TEST_F(OffenderListTest, AMissingFileEndsTheRun) {
  EXPECT_EQ(FatalMessageOf([] { ShowOffenderList(); }), "Unable to open C:\\Msgbase\\Zelvora.Dat");
}

// A spooler stand-in on PATH that keeps what it was given.
class PrintTest : public OffenderListTest {
 protected:
  TempDir bin;
  // Copied into a string while the fixture is built, before a test changes PATH; the pointer from
  // getenv may not survive setenv.
  std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  void TearDown() override {
    setenv("PATH", savedPath.c_str(), 1);
    OffenderListTest::TearDown();
  }
  // Puts a shell script named lp first on PATH. It reads its whole input before it exits, so a
  // refused job has still been taken in full, and it calls cat by its full path so as not to
  // depend on PATH.
  void FakeSpooler(int exitCode) {
    std::ofstream(bin.File("lp")) << "#!/bin/sh\n/bin/cat > '" << bin.File("printed") << "'\nexit " << exitCode << "\n";
    chmod(bin.File("lp").c_str(), 0755);
    setenv("PATH", (bin.Path + ":/usr/bin:/bin").c_str(), 1);
  }
  // PATH holds only the temporary directory, which has no lp unless FakeSpooler was called.
  void NoSpooler() { setenv("PATH", bin.Path.c_str(), 1); }
  // The first key answers the printer question and the second is read after it. This suits short
  // lists only, as a second page would take the first key for its own wait.
  void PrintFromTheList() {
    ScriptKey('y');
    ScriptKey(KeyEnter);
    ShowOffenderList();
  }
};

// The text expected from the spooler and from the file alike. Each line has a margin of ten
// blanks; "Alpha, 2:2401/17" has 16 characters, so 24 blanks pad it to 40 and one more separates
// the date. The escape character is printed as a visible arrow, which takes three bytes but counts
// as one column.
const char TwoRecordsPrinted[] =
    "\r\n\r\n\r\n\r\n\r\n\r\n"
    "          Contents of file C:\\Msgbase\\Zelvora.Dat\r\n"
    "          as of Mon, 15 Jan 1990, 09:05:07\r\n"
    "          ---------------------------------------\r\n"
    "\r\n"
    "          Alpha, 2:2401/17                         Mon, Jan 1st 1990, 12:00\r\n"
    // 21 characters of name and address, padded to 40, then one blank: 20 blanks.
    "          Bravo \xE2\x86\x90[2J, 2:2401/17                    Mon, Jan 1st 1990, 12:00\r\n"
    "\f";

TEST_F(PrintTest, TheSpoolerGetsTheListOnItsInput) {
  FakeSpooler(0);
  // Bravo is recorded first, so the expected text also shows that the list is printed in sorted
  // order.
  Write({Offence("Bravo \x1b[2J", 2), Offence("Alpha", 1)});
  PrintFromTheList();
  EXPECT_EQ(ReadHostFile(bin.File("printed")), TwoRecordsPrinted);
  EXPECT_FALSE(fs::exists(base + "/ZELVORA.PRN"));
  EXPECT_NE(ScreenText(1, 25, 80).find("print spooler (lp)"), std::string::npos);
}

TEST_F(PrintTest, WithoutASpoolerTheListGoesToZelvoraPrn) {
  NoSpooler();
  Write({Offence("Bravo \x1b[2J", 2), Offence("Alpha", 1)});
  PrintFromTheList();
  EXPECT_EQ(ReadHostFile(base + "/ZELVORA.PRN"), TwoRecordsPrinted);
  EXPECT_NE(ScreenText(1, 25, 80).find("C:\\Msgbase\\Zelvora.Prn"), std::string::npos);
}

TEST_F(PrintTest, ASpoolerThatRefusesTheJobFallsBackToTheFile) {
  FakeSpooler(1);
  Write({Offence("Alpha", 1)});
  PrintFromTheList();
  // A spooler that starts but exits with a code other than zero counts as a failure, just like one
  // that is not found.
  EXPECT_TRUE(fs::exists(base + "/ZELVORA.PRN"));
}

TEST(PrintedOffenderList, PagesOfFifty) {
  std::vector<OffenderRecord> records;
  // Numbers from 1000 to 1119 all have four digits, so every name has the same length and sorts in
  // number order.
  for (int i = 0; i < 120; ++i) records.push_back(Offence("N" + std::to_string(1000 + i), i));
  std::string text = PrintedOffenderList(records, "C:\\Msgbase\\Zelvora.Dat", "Mon, 15 Jan 1990, 09:05:07");
  std::vector<std::string> pages;
  size_t start = 0;
  // Cuts the text at each form feed and moves start past it, so text after the last one would
  // leave start short of the end.
  for (size_t ff = text.find('\f'); ff != std::string::npos; ff = text.find('\f', start)) {
    pages.push_back(text.substr(start, ff - start));
    start = ff + 1;
  }
  EXPECT_EQ(start, text.size());  // the text ends with a form feed
  ASSERT_EQ(pages.size(), 3u);
  // Counts records by their address, which each printed record carries once.
  auto count = [](const std::string& page) {
    size_t n = 0;
    for (size_t at = page.find("2:2401/17"); at != std::string::npos; at = page.find("2:2401/17", at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(pages[0]), 50u);
  EXPECT_EQ(count(pages[1]), 50u);
  EXPECT_EQ(count(pages[2]), 20u);
  EXPECT_NE(pages[0].find("Contents of file"), std::string::npos);
  EXPECT_EQ(pages[1].find("Contents of file"), std::string::npos);
  // Six line ends make the 12 characters of the top margin, which later pages have too although
  // the heading is missing.
  EXPECT_EQ(pages[1].substr(0, 14), "\r\n\r\n\r\n\r\n\r\n\r\n  ");
  // After the top margin come ten blanks and the 51st record, N1050: no record is lost or repeated
  // at the page break.
  EXPECT_EQ(pages[1].substr(12, 16), "          N1050,");
}

}  // namespace
