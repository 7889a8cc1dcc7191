// The end of a run on a real terminal (tmux, 80 x 25): the reply linker gets the terminal, under
// the shell's own screen and the one highlighted "attempt to execute" line; Zelvora's screen comes
// back after it, and at the exit the terminal is the shell's again.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "fixtures/fake_linker.h"
#include "fixtures/installation_fixture.h"
#include "fixtures/msgbase_fixture.h"

namespace fs = std::filesystem;

namespace {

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

FixtureBase UnsortedBase() {
  FixtureBase base;
  for (const char* date : {"03-01-95", "01-01-95", "02-01-95"}) {
    FixtureMessage message;
    message.Date = date;
    message.Text = "Some text";
    base.Messages.push_back(message);
  }
  return base;
}

class RunEndTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Socket = "zelvora-finish-e2e-" + std::to_string(getpid());
    bin = installation.Sandbox.MakeDirectory(installation.Sandbox.DriveC, "BIN");
    record = installation.Sandbox.Root.File("record");
    rc = installation.Sandbox.Root.File("rc");
    installation.Write(UnsortedBase());
  }
  void TearDown() override {
    // The session may be gone already; there is nothing to check.
    if (SessionStarted && std::system(("tmux -L " + Socket + " kill-server >/dev/null 2>&1").c_str()) != 0) {
    }
  }

  bool TmuxPresent() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

  void StartInTmux(const std::string& arguments) {
    std::string script = installation.Sandbox.Root.File("run.sh");
    std::ofstream(script) << "echo prior-screen-marker\n"
                          << "export ZELVORA_DRIVES='C=" << installation.Sandbox.DriveC << "'\n"
                          << "export FD='C:\\FD'\n"
                          << "export PATH='" << bin << "':/usr/bin:/bin\n"
                          << "unset NO_COLOR TMP TEMP COMSPEC\n"
                          << "'" << ZELVORA_BINARY << "' " << arguments << "\n"
                          << "echo $? > '" << rc << "'\n"
                          << "exec sleep 60\n";
    std::string command = "tmux -f /dev/null -L " + Socket + " new-session -d -x 80 -y 25 -c '" +
                          installation.Sandbox.DriveC + "' 'sh \"" + script + "\"'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    SessionStarted = true;
  }

  void Keys(const std::string& keys) {
    ASSERT_EQ(std::system(("tmux -L " + Socket + " send-keys " + keys).c_str()), 0);
  }

  std::string Capture(bool withAttributes) {
    return Output("tmux -L " + Socket + " capture-pane -p" + (withAttributes ? " -e" : ""));
  }

  std::string WaitForScreen(const std::string& text, bool withAttributes, int milliseconds) {
    for (int waited = 0; waited <= milliseconds; waited += 25) {
      std::string screen = Capture(withAttributes);
      if (screen.find(text) != std::string::npos) return screen;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return std::string();
  }

  std::string WaitForExitCode(int milliseconds) {
    for (int waited = 0; waited <= milliseconds; waited += 50) {
      std::string code = ReadFile(rc);
      if (!code.empty()) return code;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::string();
  }

  Installation installation;
  std::string bin;
  std::string record;
  std::string rc;
  std::string Socket;
  bool SessionStarted = false;
};

TEST_F(RunEndTerminalTest, TheLinkerGetsTheTerminalAndZelvoraTakesItBack) {
  if (!TmuxPresent()) GTEST_SKIP() << "tmux is not installed";
  WriteFakeLinker(bin + "/tsutil.exe", record, true, "echo linker-output-marker\nsleep 0.5\n");
  StartInTmux("-b");

  // While the linker runs: the shell's screen, the highlighted line, the linker's output under it.
  std::string during = WaitForScreen("linker-output-marker", false, 10000);
  ASSERT_FALSE(during.empty()) << Capture(false);
  size_t prior = during.find("prior-screen-marker");
  size_t notice = during.find(" attempt to execute C:\\Bin\\Tsutil.Exe\n");  // its last blank trimmed
  size_t output = during.find("linker-output-marker");
  ASSERT_NE(prior, std::string::npos) << during;
  ASSERT_NE(notice, std::string::npos) << during;
  EXPECT_LT(prior, notice);
  EXPECT_LT(notice, output);
  EXPECT_EQ(during.find("Zelvora [2.2]"), std::string::npos) << during;
  std::string coloured = Capture(true);
  EXPECT_NE(coloured.find("\x1b[7m attempt to execute"), std::string::npos) << coloured;  // reverse video

  // After it: Zelvora's screen again, with the goodbye on the status line.
  std::string back = WaitForScreen("Bye, Jan.", false, 5000);
  ASSERT_FALSE(back.empty()) << Capture(false);
  EXPECT_NE(back.find("Zelvora [2.2]"), std::string::npos) << back;
  EXPECT_EQ(back.find("linker-output-marker"), std::string::npos) << back;

  EXPECT_EQ(WaitForExitCode(10000), "0\n");
  std::string after = Capture(false);
  EXPECT_NE(after.find("prior-screen-marker"), std::string::npos) << after;
  EXPECT_NE(after.find("linker-output-marker"), std::string::npos) << after;
  EXPECT_EQ(after.find("Zelvora [2.2]"), std::string::npos) << after;

  EXPECT_EQ(FakeLinkerRecord(record),
            (std::vector<std::string>{"arg:link", "arg:-t", "arg:-a", "cwd:" + fs::canonical(installation.Sandbox.DriveC).string(),
                                      "stdin:tty", "stdout:tty"}));
}

// A start without switches goes through the option menu, whose defaults start the run at once.
TEST_F(RunEndTerminalTest, AMenuStartShowsTheSummaryAfterTheLinkerUntilAKeyIsPressed) {
  if (!TmuxPresent()) GTEST_SKIP() << "tmux is not installed";
  WriteFakeLinker(bin + "/tsutil.exe", record, true, "echo linker-output-marker\nsleep 0.5\n");
  StartInTmux("");
  ASSERT_FALSE(WaitForScreen("Move with", false, 10000).empty()) << Capture(false);
  Keys("Enter");  // to the start row
  Keys("Enter");  // and the run starts with the default options

  std::string during = WaitForScreen("linker-output-marker", false, 15000);
  ASSERT_FALSE(during.empty()) << Capture(false);
  EXPECT_NE(during.find(" attempt to execute C:\\Bin\\Tsutil.Exe\n"), std::string::npos) << during;
  EXPECT_EQ(during.find("program run time"), std::string::npos) << during;

  std::string box = WaitForScreen("Hit [space bar] to continue or wait", false, 5000);
  ASSERT_FALSE(box.empty()) << Capture(false);
  for (const char* line : {"program run time ...", "messages sorted ....    3", "performance ........"})
    EXPECT_NE(box.find(line), std::string::npos) << line << "\n" << box;
  EXPECT_EQ(box.find("linker-output-marker"), std::string::npos) << box;
  auto pressed = std::chrono::steady_clock::now();
  Keys("Space");
  EXPECT_EQ(WaitForExitCode(10000), "0\n");
  // The key ended the countdown: well before its ten seconds were out.
  auto waited = std::chrono::steady_clock::now() - pressed;
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count(), 5000);

  std::string after = Capture(false);
  EXPECT_NE(after.find("prior-screen-marker"), std::string::npos) << after;
  EXPECT_EQ(after.find("Zelvora [2.2]"), std::string::npos) << after;
  EXPECT_EQ(FakeLinkerRecord(record).back(), "stdout:tty");
}

}  // namespace
