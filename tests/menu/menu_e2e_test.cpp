// The option menu of the built program in a real terminal (tmux, 80 x 25): a run chosen in the
// menu with packing, an age limit and kept backups, Esc that leaves everything as it was while
// Alt keys do not, a terminal too small that shows only its notice and a resize that redraws the
// menu; and the start without a terminal, which ends at once.
//
// The messages are dated relative to the real clock, days away from the age limit on both sides,
// so that the run sees the same ages whenever it starts.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "check/base_check.h"
#include "check/base_reader.h"
#include "fixtures/dir_snapshot.h"
#include "fixtures/host_file.h"
#include "fixtures/installation_fixture.h"
#include "fixtures/tmux_session.h"

namespace fs = std::filesystem;

namespace {

// "mm-dd-yy" of the day that lies days before today on the host clock.
std::string DateDaysAgo(int days) {
  std::time_t now = std::time(nullptr) - static_cast<std::time_t>(days) * 86400;
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%02d", local.tm_mon + 1, local.tm_mday, local.tm_year % 100);
  return text;
}

FixtureMessage Message(int board, int daysAgo, const std::string& subject, char fill, int length) {
  FixtureMessage message;
  message.Board = board;
  message.Date = DateDaysAgo(daysAgo);
  message.Time = "12:00";
  message.Subject = subject;
  message.Text = std::string(static_cast<size_t>(length), fill);
  return message;
}

constexpr int FillerMessages = 25000;

// Kept by an age of 30 days: 0, 3 and 20 days old; dropped: 40 and 400 days old, and a deleted one.
// With enough messages in between for the sort to be seen on the screen.
FixtureBase AgedBase() {
  FixtureBase base;
  base.Messages = {
      Message(1, 40, "Forty days", 'a', 700),  Message(1, 3, "Three days", 'b', 300),
      Message(2, 400, "A year ago", 'c', 900), Message(2, 0, "Today", 'd', 200),
      Message(1, 20, "Twenty days", 'e', 500), Message(1, 10, "Deleted", 'f', 600),
  };
  base.Messages[5].Attributes = AttrDeletedBit;
  for (int i = 0; i < FillerMessages; ++i)
    base.Messages.push_back(Message(1 + i % 2, 1 + i % 25, "Filler " + std::to_string(i), 'g', 100));
  return base;
}

class MenuEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxPresent()) GTEST_SKIP() << "tmux is not installed";
    installation.Write(AgedBase());
  }

  // zelvora without parameters, as a sysop starts it from C:\FD; everything it writes is logged.
  void StartMenu() {
    Log = Scratch.File("screen.log");
    std::ostringstream script;
    script << "export ZELVORA_DRIVES='C=" << installation.Sandbox.DriveC << "'\n"
           << "export FD='C:\\FD' COMSPEC='C:\\COMMAND.COM'\n"
           << "unset TMP TEMP NO_COLOR\n"
           << "'" << ZELVORA_BINARY << "'\n";
    ASSERT_TRUE(tmux.Start(80, 25, installation.FdDir, script.str()));
    ASSERT_TRUE(tmux.Run("pipe-pane -o 'cat >> \"" + Log + "\"'"));
  }

  std::string Screen() { return tmux.Capture(); }

  // The first capture within the time that shows text (and not absent); empty when none did.
  std::string Poll(const std::string& text, const std::string& absent, int milliseconds) {
    return tmux.WaitForScreen(text, false, milliseconds, absent);
  }

  std::string WaitFor(const std::string& text, const std::string& absent = "", int milliseconds = 4000) {
    std::string screen = Poll(text, absent, milliseconds);
    if (screen.empty()) ADD_FAILURE() << "never shown: " << text << "\n" << Screen();
    return screen;
  }

  // The row of the highlight bar (light grey background on a menu row), 0 when none shows.
  int BarRow() {
    std::istringstream lines(tmux.Capture(true));
    std::string line;
    for (int row = 1; std::getline(lines, line) && row <= 17; ++row)
      if (row >= 7 && line.find("\x1b[47m") != std::string::npos) return row;
    return 0;
  }

  // A key is sent when the program shows it waits, and sent again when the screen did not show
  // its effect in time.
  void Press(const std::string& key, const std::string& shown) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
      Keys(key);
      if (!Poll(shown, "", 2000).empty()) return;
    }
    ADD_FAILURE() << key << " never showed " << shown << "\n" << Screen();
  }
  void PressUntilGone(const std::string& key, const std::string& gone) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
      Keys(key);
      for (int waited = 0; waited <= 2000; waited += 25) {
        if (Screen().find(gone) == std::string::npos) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
      }
    }
    ADD_FAILURE() << key << " never took away " << gone << "\n" << Screen();
  }
  void MoveTo(const std::string& key, int row) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
      Keys(key);
      for (int waited = 0; waited <= 1500; waited += 25) {
        if (BarRow() == row) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
      }
    }
    ADD_FAILURE() << key << " never moved the bar to row " << row << "\n" << Screen();
  }

  void Keys(const std::string& keys) { ASSERT_TRUE(tmux.SendKeys(keys)); }

  // The exit code; a summary box that waits for the space bar is answered.
  std::string WaitForExit(int milliseconds) {
    return tmux.WaitForExitCode(milliseconds, [this] {
      if (Screen().find("Hit [space bar] to continue") != std::string::npos) Keys("Space");
    });
  }

  Installation installation;
  TempDir Scratch;
  std::string Log;
  TmuxSession tmux;
};

TEST_F(MenuEndToEndTest, ARunChosenInTheMenuPacksPurgesAndKeepsTheBackups) {
  std::string textBefore = ReadHostFile(installation.BaseDir + "/MSGTXT.BBS");
  StartMenu();
  WaitFor("Move with");
  WaitFor("Don't pack C:\\Msgbase\\Msgtxt.Bbs");

  Press("-H 1b 4f 50", "Selecting this option keeps text blocks in the");  // F1 as ESC O P
  Press("Space", "F1=help");  // ends the help; the menu does not see the key
  Press("Space", "Pack C:\\Msgbase\\Msgtxt.Bbs");

  for (int row = 8; row <= 13; ++row) MoveTo("Down", row);
  Press("-H 1b 5b 31 31 7e", "Deselecting this option allows you to specify");  // F1 as ESC [ 1 1 ~
  Press("Space", "F1=help");
  Press("Space", "enter message age:");
  Press("3 0 Enter", "will be lost, correct [Y,n]?");  // the proposal goes at the first digit
  std::string cutOff = DateDaysAgo(29);
  Press("y", "All messages before " + cutOff + " will be deleted");

  MoveTo("-H 1b 5b 5a", 12);  // Shift-Tab: up to the backups row
  Press("Space", "Don't delete the old, unsorted Msg*.Bak files");
  MoveTo("Enter", 16);
  PressUntilGone("Enter", "The G-point");  // and the run starts
  ASSERT_EQ(WaitForExit(8000), "0\n") << Screen();

  BaseContents after = ReadBase(installation.BaseDir);
  ASSERT_TRUE(after.Errors.empty());
  std::set<std::string> subjects;
  for (const MsgHdrRecord& header : after.Headers) subjects.insert(header.Subject.Str());
  EXPECT_EQ(subjects.size(), 3u + FillerMessages);
  for (const char* kept : {"Twenty days", "Three days", "Today"}) EXPECT_EQ(subjects.count(kept), 1u) << kept;
  for (const char* gone : {"Forty days", "A year ago", "Deleted"}) EXPECT_EQ(subjects.count(gone), 0u) << gone;
  std::string textAfter = ReadHostFile(installation.BaseDir + "/MSGTXT.BBS");
  EXPECT_LT(textAfter.size(), textBefore.size());
  // The blocks of the messages kept: 500, 300 and 200 characters, and one block for each filler.
  EXPECT_EQ(textAfter.size(), (5u + FillerMessages) * 256);
  BaseCheckReport report = CheckBase(installation.BaseDir);
  EXPECT_EQ(report.ExitCode, 0);
  EXPECT_TRUE(report.Packed);
  EXPECT_TRUE(report.Sorted);
  EXPECT_EQ(ReadHostFile(installation.BaseDir + "/MSGTXT.BAK"), textBefore) << "the old files are kept as backups";

  // The run drew the verbose board table.
  std::string log = ReadHostFile(Log);
  for (const char* heading : {"board", "checked", "writing", "seconds", "status"})
    EXPECT_NE(log.find(heading), std::string::npos) << heading;
}

TEST_F(MenuEndToEndTest, EscLeavesEveryFileAsItWasAndAResizeRedrawsTheMenu) {
  DirSnapshot base = TakeSnapshot(installation.BaseDir);
  DirSnapshot fd = TakeSnapshot(installation.FdDir);
  StartMenu();
  WaitFor("Move with");
  // An Alt key arrives as ESC and its letter at once: it is no Esc, and the menu stays.
  Keys("M-x");
  Keys("M-q");
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_EQ(tmux.ExitCode(), "") << "an Alt key ended the menu\n" << Screen();
  EXPECT_NE(Screen().find("Move with"), std::string::npos) << Screen();
  ASSERT_TRUE(tmux.Resize(60, 20));
  std::string small = WaitFor("needs at least 80x24");
  EXPECT_EQ(small.find("Move with"), std::string::npos) << "no part of the menu beside the notice\n" << small;
  ASSERT_TRUE(tmux.Resize(80, 25));
  // The redraw replaces the notice with the whole menu.
  std::string redrawn = WaitFor("F1=help", "needs at least 80x24");
  EXPECT_NE(redrawn.find("Keep all messages regardless of their age"), std::string::npos);

  auto start = std::chrono::steady_clock::now();
  PressUntilGone("Escape", "The G-point");
  ASSERT_EQ(WaitForExit(6000), "0\n") << Screen();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << "Esc acts at once";
  EXPECT_EQ(TakeSnapshot(installation.BaseDir), base);
  EXPECT_EQ(TakeSnapshot(installation.FdDir), fd);
}

TEST(MenuWithoutTerminalTest, EndsAtOnceWithOneLineAndTouchesNothing) {
  Installation installation;
  installation.Write(AgedBase());
  DirSnapshot before = TakeSnapshot(installation.Sandbox.DriveC);
  auto start = std::chrono::steady_clock::now();
  RunOutcome outcome = RunProgram(ZELVORA_BINARY, {});
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(outcome.ExitCode, 1);
  EXPECT_EQ(outcome.Errors, "zelvora: no terminal for the option menu; give switches such as -b (see zelvora --help)\n");
  EXPECT_LT(elapsed, std::chrono::seconds(1));
  EXPECT_EQ(TakeSnapshot(installation.Sandbox.DriveC), before);
}

}  // namespace
