// The built program on a real terminal (tmux, 80 x 25) and without one: a start without the FD
// variable shows the banner and the error box, ends with exit code 1 and gives the terminal back;
// without a terminal it writes one line to standard error at once.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "fixtures/temp_dir.h"

namespace {

const char MissingFd[] = "Missing the \"FD\" environment variable";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Output(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  pclose(pipe);
  return text;
}

class TerminalEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override { Socket = "zelvora-e2e-" + std::to_string(getpid()); }
  void TearDown() override {
    // The session may be gone already; there is nothing to check.
    if (SessionStarted && std::system(("tmux -L " + Socket + " kill-server >/dev/null 2>&1").c_str()) != 0) {
    }
  }

  bool TmuxPresent() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

  // Starts the program in a new tmux session of the given size, after a line of shell output.
  void StartInTmux(int columns, int rows) {
    std::ofstream(Dir + "/run.sh") << "echo prior-screen-marker\n"
                                   << "unset FD\n"
                                   << "'" << ZELVORA_BINARY << "'\n"
                                   << "echo $? > '" << Dir << "/rc'\n"
                                   << "exec sleep 60\n";
    std::string command = "tmux -f /dev/null -L " + Socket + " new-session -d -x " + std::to_string(columns) + " -y " +
                          std::to_string(rows) + " -c '" + Dir + "' 'sh \"" + Dir + "/run.sh\"'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    SessionStarted = true;
  }

  std::string Capture(bool withAttributes) {
    return Output("tmux -L " + Socket + " capture-pane -p" + (withAttributes ? " -e" : ""));
  }

  // The first capture within the time that contains the text; empty when none did.
  std::string WaitForScreen(const std::string& text, bool withAttributes, int milliseconds) {
    for (int waited = 0; waited <= milliseconds; waited += 50) {
      std::string screen = Capture(withAttributes);
      if (screen.find(text) != std::string::npos) return screen;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::string();
  }

  std::string WaitForExitCode(int milliseconds) {
    for (int waited = 0; waited <= milliseconds; waited += 50) {
      std::string rc = ReadFile(Dir + "/rc");
      if (!rc.empty()) return rc;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::string();
  }

  TempDir Scratch;
  const std::string& Dir = Scratch.Path;
  std::string Socket;
  bool SessionStarted = false;
};

TEST_F(TerminalEndToEndTest, MissingFdShowsTheErrorBoxAndGivesTheTerminalBack) {
  if (!TmuxPresent()) GTEST_SKIP() << "tmux is not installed";
  StartInTmux(80, 25);
  std::string screen = WaitForScreen(MissingFd, true, 5000);
  ASSERT_FALSE(screen.empty()) << Capture(false);
  EXPECT_NE(screen.find("Zelvora [2.2]"), std::string::npos);
  EXPECT_NE(screen.find("Chronological message sort"), std::string::npos);
  EXPECT_NE(screen.find("\xE2\x94\xA4 error \xE2\x94\x9C"), std::string::npos);  // ┤ error ├
  EXPECT_NE(screen.find("\xE2\x96\x92"), std::string::npos);                     // ▒ desktop
  EXPECT_NE(screen.find("\x1b["), std::string::npos);                            // in colour
  EXPECT_EQ(screen.find("prior-screen-marker"), std::string::npos);

  EXPECT_EQ(WaitForExitCode(15000), "1\n");
  std::string after = Capture(false);
  EXPECT_NE(after.find("prior-screen-marker"), std::string::npos) << after;
  EXPECT_EQ(after.find("Zelvora"), std::string::npos) << after;
  EXPECT_EQ(after.find(MissingFd), std::string::npos) << after;
}

TEST_F(TerminalEndToEndTest, SmallTerminalShowsWhatFitsAndRedrawsWhenResized) {
  if (!TmuxPresent()) GTEST_SKIP() << "tmux is not installed";
  StartInTmux(60, 20);
  std::string small = WaitForScreen(MissingFd, false, 5000);
  ASSERT_FALSE(small.empty()) << Capture(false);
  EXPECT_NE(small.find("needs 80x25"), std::string::npos) << small;
  EXPECT_EQ(small.find("Chronological message sort"), std::string::npos);

  ASSERT_EQ(std::system(("tmux -L " + Socket + " resize-window -x 80 -y 25").c_str()), 0);
  std::string large = WaitForScreen("Chronological message sort", false, 2000);
  ASSERT_FALSE(large.empty()) << Capture(false);
  EXPECT_NE(large.find(MissingFd), std::string::npos);
  EXPECT_EQ(large.find("needs 80x25"), std::string::npos);
  EXPECT_EQ(WaitForExitCode(15000), "1\n");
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
  EXPECT_EQ(ReadFile(Dir + "/err"), std::string("zelvora: ") + MissingFd + "\n");
  EXPECT_EQ(ReadFile(Dir + "/out"), "");
}

}  // namespace
