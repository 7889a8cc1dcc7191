// The built program on a real terminal (tmux, 80 x 25) and without one: a start without the FD
// variable shows the banner and the error box, ends with exit code 1 and gives the terminal back;
// without a terminal it writes one line to standard error at once.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "fixtures/host_file.h"
#include "fixtures/temp_dir.h"
#include "fixtures/tmux_session.h"

namespace {

// The start of the refusal without FD and without FD.SYS in the start directory, which it names.
const char MissingFd[] = "No FD.SYS in ";
const char MissingFdFix[] = ": cd to the FrontDoor directory or set FD (looked for ";
const char TooSmallNotice[] = "Zelvora needs at least 80x24.";

class TerminalEndToEndTest : public ::testing::Test {
 protected:
  // Starts the program without FD in a new tmux session of the given size, after a line of shell output.
  void StartInTmux(int columns, int rows) {
    ASSERT_TRUE(tmux.Start(columns, rows, Dir,
                           std::string("echo prior-screen-marker\n") + "unset FD\n" + "'" + ZELVORA_BINARY + "'\n"));
  }

  TempDir Scratch;
  const std::string& Dir = Scratch.Path;
  TmuxSession tmux;
};

TEST_F(TerminalEndToEndTest, MissingFdShowsTheErrorBoxAndGivesTheTerminalBack) {
  if (!TmuxPresent()) GTEST_SKIP() << "tmux is not installed";
  StartInTmux(80, 25);
  std::string screen = tmux.WaitForScreen(MissingFd, true, 5000);
  ASSERT_FALSE(screen.empty()) << tmux.Capture(false);
  EXPECT_NE(screen.find("Zelvora [2.2]"), std::string::npos);
  EXPECT_NE(screen.find("Chronological message sort"), std::string::npos);
  EXPECT_NE(screen.find("\xE2\x94\xA4 error \xE2\x94\x9C"), std::string::npos);  // ┤ error ├
  EXPECT_NE(screen.find("\xE2\x96\x92"), std::string::npos);                     // ▒ desktop
  EXPECT_NE(screen.find("\x1b["), std::string::npos);                            // in colour
  EXPECT_EQ(screen.find("prior-screen-marker"), std::string::npos);

  EXPECT_EQ(tmux.WaitForExitCode(15000), "1\n");
  std::string after = tmux.Capture(false);
  EXPECT_NE(after.find("prior-screen-marker"), std::string::npos) << after;
  EXPECT_EQ(after.find("Zelvora [2.2]"), std::string::npos) << after;
  // The box has gone; the message stays in the shell as one line.
  size_t line = after.find(std::string("zelvora: ") + MissingFd);
  EXPECT_NE(line, std::string::npos) << after;
  EXPECT_EQ(after.find(MissingFd, line + std::string("zelvora: ").size() + 1), std::string::npos) << after;
}

// Below 80 x 24 nothing of the screen is drawn, only the notice; at 80 x 24 and more the screen
// comes back.
TEST_F(TerminalEndToEndTest, ATerminalTooSmallShowsOnlyTheNoticeUntilItIsResized) {
  if (!TmuxPresent()) GTEST_SKIP() << "tmux is not installed";
  struct Size {
    int Columns;
    int Rows;
  };
  for (const Size size : {Size{70, 20}, Size{79, 25}, Size{80, 23}}) {
    const std::string name = std::to_string(size.Columns) + "x" + std::to_string(size.Rows);
    SCOPED_TRACE(name);
    TmuxSession session;
    ASSERT_TRUE(session.Start(size.Columns, size.Rows, Dir,
                              std::string("echo prior-screen-marker\n") + "unset FD\n" + "'" + ZELVORA_BINARY + "'\n"));
    std::string small = session.WaitForScreen(TooSmallNotice, false, 5000);
    ASSERT_FALSE(small.empty()) << session.Capture(false);
    EXPECT_NE(small.find("Terminal " + name + " is too small:"), std::string::npos) << small;
    EXPECT_NE(small.find("Enlarge it to see the screen."), std::string::npos) << small;
    for (const char* part : {"Zelvora [2.2]", "error", "FD", "\xE2\x96\x92" /* ▒ */, "\xE2\x94\x80" /* ─ */})
      EXPECT_EQ(small.find(part), std::string::npos) << part << "\n" << small;

    ASSERT_TRUE(session.Resize(80, 24));
    std::string large = session.WaitForScreen(MissingFd, false, 2000);
    ASSERT_FALSE(large.empty()) << session.Capture(false);
    EXPECT_EQ(large.find(TooSmallNotice), std::string::npos) << large;
    EXPECT_NE(large.find("\xE2\x96\x92"), std::string::npos) << large;
    EXPECT_EQ(session.WaitForExitCode(15000), "1\n");
  }
}

TEST_F(TerminalEndToEndTest, WithoutATerminalOneLineOnStandardError) {
  std::string command = "cd '" + Dir + "' && env -u FD '" + ZELVORA_BINARY + "' -b </dev/null >'" + Dir + "/out' 2>'" +
                        Dir + "/err'";
  auto start = std::chrono::steady_clock::now();
  int status = std::system(command.c_str());
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_LT(elapsed.count(), 1000);
  std::string err = ReadHostFile(Dir + "/err");
  EXPECT_EQ(err.rfind(std::string("zelvora: ") + MissingFd, 0), 0u) << err;
  EXPECT_NE(err.find(MissingFdFix), std::string::npos) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  EXPECT_EQ(ReadHostFile(Dir + "/out"), "");
}

}  // namespace
