// The end of a run on a real terminal (tmux, 80 x 25): the reply linker gets the terminal, under
// the shell's own screen and the one highlighted "attempt to execute" line; Zelvora's screen comes
// back after it, and at the exit the terminal is the shell's again.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/fake_linker.h"
#include "fixtures/installation_fixture.h"
#include "fixtures/msgbase_fixture.h"
#include "fixtures/tmux_session.h"

namespace fs = std::filesystem;

namespace {

class RunEndTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bin = installation.Sandbox.MakeDirectory(installation.Sandbox.DriveC, "BIN");
    record = installation.Sandbox.Root.File("record");
    installation.Write(ThreeUnsortedMessages());
  }

  void StartInTmux(const std::string& arguments) {
    std::ostringstream script;
    script << "echo prior-screen-marker\n"
           << "export ZELVORA_DRIVES='C=" << installation.Sandbox.DriveC << "'\n"
           << "export FD='C:\\FD'\n"
           << "export PATH='" << bin << "':/usr/bin:/bin\n"
           << "unset NO_COLOR TMP TEMP COMSPEC\n"
           << "'" << ZELVORA_BINARY << "' " << arguments << "\n";
    ASSERT_TRUE(tmux.Start(80, 25, installation.Sandbox.DriveC, script.str()));
  }

  void Keys(const std::string& keys) { ASSERT_TRUE(tmux.SendKeys(keys)); }

  Installation installation;
  std::string bin;
  std::string record;
  TmuxSession tmux;
};

TEST_F(RunEndTerminalTest, TheLinkerGetsTheTerminalAndZelvoraTakesItBack) {
  if (!TmuxPresent()) GTEST_SKIP() << "tmux is not installed";
  WriteFakeLinker(bin + "/tsutil.exe", record, true, "echo linker-output-marker\nsleep 0.5\n");
  StartInTmux("-b");

  // While the linker runs: the shell's screen, the highlighted line, the linker's output under it.
  std::string during = tmux.WaitForScreen("linker-output-marker", false, 10000);
  ASSERT_FALSE(during.empty()) << tmux.Capture(false);
  size_t prior = during.find("prior-screen-marker");
  size_t notice = during.find(" attempt to execute C:\\Bin\\Tsutil.Exe\n");  // its last blank trimmed
  size_t output = during.find("linker-output-marker");
  ASSERT_NE(prior, std::string::npos) << during;
  ASSERT_NE(notice, std::string::npos) << during;
  EXPECT_LT(prior, notice);
  EXPECT_LT(notice, output);
  EXPECT_EQ(during.find("Zelvora [2.2]"), std::string::npos) << during;
  std::string coloured = tmux.Capture(true);
  EXPECT_NE(coloured.find("\x1b[7m attempt to execute"), std::string::npos) << coloured;  // reverse video

  // After it: Zelvora's screen again, with the goodbye on the status line.
  std::string back = tmux.WaitForScreen("Bye, Jan.", false, 5000);
  ASSERT_FALSE(back.empty()) << tmux.Capture(false);
  EXPECT_NE(back.find("Zelvora [2.2]"), std::string::npos) << back;
  EXPECT_EQ(back.find("linker-output-marker"), std::string::npos) << back;

  EXPECT_EQ(tmux.WaitForExitCode(10000), "0\n");
  std::string after = tmux.Capture(false);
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
  ASSERT_FALSE(tmux.WaitForScreen("Move with", false, 10000).empty()) << tmux.Capture(false);
  Keys("Enter");  // to the start row
  Keys("Enter");  // and the run starts with the default options

  std::string during = tmux.WaitForScreen("linker-output-marker", false, 15000);
  ASSERT_FALSE(during.empty()) << tmux.Capture(false);
  EXPECT_NE(during.find(" attempt to execute C:\\Bin\\Tsutil.Exe\n"), std::string::npos) << during;
  EXPECT_EQ(during.find("program run time"), std::string::npos) << during;

  std::string box = tmux.WaitForScreen("Hit [space bar] to continue or wait", false, 5000);
  ASSERT_FALSE(box.empty()) << tmux.Capture(false);
  for (const char* line : {"program run time ...", "messages sorted ....    3", "performance ........"})
    EXPECT_NE(box.find(line), std::string::npos) << line << "\n" << box;
  EXPECT_EQ(box.find("linker-output-marker"), std::string::npos) << box;
  auto pressed = std::chrono::steady_clock::now();
  Keys("Space");
  EXPECT_EQ(tmux.WaitForExitCode(10000), "0\n");
  // The key ended the countdown: well before its ten seconds were out.
  auto waited = std::chrono::steady_clock::now() - pressed;
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count(), 5000);

  std::string after = tmux.Capture(false);
  EXPECT_NE(after.find("prior-screen-marker"), std::string::npos) << after;
  EXPECT_EQ(after.find("Zelvora [2.2]"), std::string::npos) << after;
  EXPECT_EQ(FakeLinkerRecord(record).back(), "stdout:tty");
}

}  // namespace
