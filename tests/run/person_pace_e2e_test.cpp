// The interactive run at a person's pace, with the built program in a real terminal (tmux): on a
// terminal of 24 rows the status line and its key hints stay in sight, in the menu and during the
// run; on a demo with new mail to the sysop in more than 20 boards, keys typed during the new-mail
// scan end its announcements at once, Esc skips the rest, and the base comes out as a run without
// a terminal leaves it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "check/base_reader.h"
#include "fixtures/demo_installation.h"
#include "fixtures/host_file.h"
#include "fixtures/installation_fixture.h"
#include "fixtures/temp_dir.h"
#include "fixtures/tmux_session.h"
#include "msgbase/records.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Quoted(const std::string& text) { return "'" + text + "'"; }  // test paths hold no quote

// The script that starts zelvora from directory fd with drive C: at drive, and parameters.
std::string ZelvoraScript(const std::string& drive, const std::string& parameters) {
  std::ostringstream script;
  script << "export ZELVORA_DRIVES=" << Quoted("C=" + drive) << "\n"
         << "export FD='C:\\FD' COMSPEC='C:\\COMMAND.COM'\n"
         << "unset TMP TEMP NO_COLOR\n"
         << Quoted(ZELVORA_BINARY) << " " << parameters << "\n";
  return script.str();
}

// The pane's last line: what the terminal's bottom row shows.
std::string BottomRow(const std::string& screen) {
  std::string text = screen;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text.substr(text.rfind('\n') + 1);
}

int Rows(const std::string& screen) {
  int rows = 0;
  for (char c : screen) rows += c == '\n';
  return rows;
}

TEST(PersonPaceTest, TwentyFourRowsKeepTheStatusLineInTheMenuAndDuringTheRun) {
  if (!TmuxPresent()) GTEST_SKIP() << "tmux is not installed";
  Installation installation;
  installation.Write(ThreeUnsortedMessages());
  TmuxSession tmux;
  ASSERT_TRUE(tmux.Start(80, 24, installation.FdDir, ZelvoraScript(installation.Sandbox.DriveC, "")));

  std::string menu = tmux.WaitForScreen("Move with", false, 5000);
  ASSERT_FALSE(menu.empty()) << tmux.Capture();
  EXPECT_EQ(Rows(menu), 24);
  EXPECT_NE(BottomRow(menu).find("Move with \xE2\x86\x91 and \xE2\x86\x93; [space] toggle [esc] abort or F1=help"),
            std::string::npos)
      << menu;
  EXPECT_EQ(menu.find("needs at least 80x24"), std::string::npos) << menu;
  EXPECT_EQ(menu.find("Chronological message sort"), std::string::npos) << "the banner row is the one left out";
  EXPECT_NE(menu.find("Don't pack C:\\Msgbase\\Msgtxt.Bbs"), std::string::npos) << menu;

  // Start the run: Enter moves the bar to the start row, Enter again starts.
  ASSERT_TRUE(tmux.SendKeys("Enter"));
  ASSERT_FALSE(tmux.WaitForScreen("[enter] to use the currently selected options", false, 3000).empty());
  ASSERT_TRUE(tmux.SendKeys("Enter"));
  std::string summary = tmux.WaitForScreen("Hit [space bar] to continue or wait", false, 8000);
  ASSERT_FALSE(summary.empty()) << tmux.Capture();
  EXPECT_NE(BottomRow(summary).find("Hit [space bar] to continue or wait"), std::string::npos) << summary;
  EXPECT_NE(summary.find("messages sorted"), std::string::npos) << summary;
  ASSERT_TRUE(tmux.SendKeys("Space"));
  EXPECT_EQ(tmux.WaitForExitCode(8000), "0\n") << tmux.Capture();
}

// Boards that hold a message to the sysop that has not been received.
int BoardsWithNewMail(const BaseContents& base, const std::string& sysop) {
  std::string upper;
  for (char c : sysop) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::set<int> boards;
  for (const MsgHdrRecord& header : base.Headers) {
    std::string to;
    for (char c : header.ToName.Str()) to += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (to == upper && (header.Attributes & AttrReceivedBit) == 0) boards.insert(header.BoardNumber);
  }
  return static_cast<int>(boards.size());
}

TEST(PersonPaceTest, KeysDuringTheNewMailScanEndItsAnnouncementsAndLeaveTheSameBase) {
  if (!TmuxPresent()) GTEST_SKIP() << "tmux is not installed";
  DemoOptions options;
  options.Messages = 2500;
  options.Boards = 24;
  TempDir dir;
  DemoInstallation keyed, quiet;
  std::string error;
  ASSERT_TRUE(MakeDemoInstallation(dir.File("keyed"), options, keyed, error)) << error;
  ASSERT_TRUE(MakeDemoInstallation(dir.File("quiet"), options, quiet, error)) << error;
  ASSERT_GE(BoardsWithNewMail(ReadBase(dir.File("keyed") + "/MSGBASE"), keyed.Sysop.Name), 20);

  // The same options as the menu's defaults, without a terminal: only the backups differ.
  std::string quietRun = "cd " + Quoted(dir.File("quiet") + "/FD") + " && ZELVORA_DRIVES=" +
                         Quoted("C=" + dir.File("quiet")) + " FD='C:\\FD' " + Quoted(ZELVORA_BINARY) +
                         " -b </dev/null >/dev/null 2>&1";
  int status = std::system(quietRun.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  TmuxSession tmux;
  ASSERT_TRUE(tmux.Start(80, 25, dir.File("keyed") + "/FD", ZelvoraScript(dir.File("keyed"), "")));
  ASSERT_FALSE(tmux.WaitForScreen("Move with", false, 5000).empty()) << tmux.Capture();
  ASSERT_TRUE(tmux.SendKeys("Enter"));
  ASSERT_FALSE(tmux.WaitForScreen("[enter] to use the currently selected options", false, 3000).empty());
  ASSERT_TRUE(tmux.SendKeys("Enter"));

  // The first announcement; a key ends it at once, and the next board's comes.
  std::string first = tmux.WaitForScreen("New echomail message found in board #", false, 15000);
  ASSERT_FALSE(first.empty()) << tmux.Capture();
  std::string firstLine = first.substr(first.find("in board #"), 13);
  ASSERT_TRUE(tmux.SendKeys("Space"));
  std::string second = tmux.WaitForScreen("New echomail message found in board #", false, 2000, firstLine);
  ASSERT_FALSE(second.empty()) << "Space did not end the announcement\n" << tmux.Capture();

  // Esc: no announcement of the twenty boards left keeps the run waiting.
  Clock::time_point escaped = Clock::now();
  ASSERT_TRUE(tmux.SendKeys("Escape"));
  std::string summary = tmux.WaitForScreen("Hit [space bar] to continue or wait", false, 8000);
  ASSERT_FALSE(summary.empty()) << tmux.Capture();
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - escaped).count();
  EXPECT_LT(took, 4000) << "at least twenty announcements of half a second each were left";
  ASSERT_TRUE(tmux.SendKeys("Space"));
  EXPECT_EQ(tmux.WaitForExitCode(8000), "0\n") << tmux.Capture();

  for (const char* name : {"MSGHDR.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS", "MSGINFO.BBS", "MSGTXT.BBS", "LASTREAD.BBS"})
    EXPECT_EQ(ReadHostFile(dir.File("keyed") + "/MSGBASE/" + name), ReadHostFile(dir.File("quiet") + "/MSGBASE/" + name))
        << name;
}

}  // namespace
