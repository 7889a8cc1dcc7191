// The reply linker's run: the child started with exactly "link -t -a" in the current directory,
// the screens around it, the start failures and their messages, the refusal box.
#include "toolrun/linker_run.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/frontdoor_setup.h"
#include "core/run_state.h"
#include "fixtures/dos_sandbox.h"
#include "fixtures/fake_linker.h"
#include "fixtures/fake_terminal.h"
#include "fixtures/installation_fixture.h"
#include "platform/files/child_program.h"
#include "platform/system/dos_clock.h"
#include "platform/files/dos_fs.h"
#include "ui/console.h"
#include "ui/screen.h"

namespace fs = std::filesystem;

namespace {

std::vector<int> SpareFiles;
void CloseSpareFiles() {
  for (int fd : SpareFiles) close(fd);
}

const std::vector<std::string> ExpectedArguments = {"arg:link", "arg:-t", "arg:-a"};

class LinkerRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallFakeTerminal(true);
    UseClock(&clock);
    bin = sandbox.MakeDirectory(sandbox.DriveC, "BIN");
    work = sandbox.MakeDirectory(sandbox.DriveC, "WORK");
    record = sandbox.Root.File("record");
    ASSERT_TRUE(DosChangeDirectory("C:\\WORK"));
    RunState.StartDirectory = "C:\\WORK";
    RunState.LinkerPath = "C:\\BIN\\TSUTIL.EXE";
    RunOptions.RunLinker = true;
    FrontDoorSetup.SoundStart = 0;
    FrontDoorSetup.SoundEnd = 0;
  }
  void TearDown() override {
    UseClock(nullptr);
    RemoveFakeTerminal();
  }

  // The screen found at start: 'S' in 07h everywhere, the cursor at the start of row 5; then the
  // program's own screen over it.
  void PrepareScreens() {
    FillArea(1, 1, 80, 25, 'S', 0x07);
    SaveScreen(RunState.SavedScreen);
    RunState.SavedCursorColumn = 1;
    RunState.SavedCursorRow = 5;
    RunState.SavedTextAttribute = 0x07;
    FillArea(1, 1, 80, 25, GlyphDesktop, AttrWindow);
    WriteAt(30, 12, "the program's screen", AttrValue);
    HideCursor();
    SaveScreen(programScreen);
  }

  std::string Step() {
    return FatalMessageOf([] { RunLinkerStep(); });
  }

  DosSandbox sandbox;
  FakeClock clock;
  std::string bin;
  std::string work;
  std::string record;
  ScreenImage programScreen;
};

TEST_F(LinkerRunTest, TheLinkerRunsWithLinkTAInTheCurrentDirectoryAndTheStartScreen) {
  WriteFakeLinker(bin + "/tsutil.exe", record);
  PrepareScreens();
  EXPECT_EQ(Step(), "");

  // The standard files are the test's own here; whole runs look at them.
  std::vector<std::string> expected = ExpectedArguments;
  expected.push_back("cwd:" + fs::canonical(work).string());
  std::vector<std::string> recorded = FakeLinkerRecord(record);
  ASSERT_EQ(recorded.size(), 6u);
  recorded.resize(4);
  EXPECT_EQ(recorded, expected);

  // While it ran: the start screen, the highlighted line under the row of the start cursor, the
  // cursor on the row below.
  const std::string notice = " attempt to execute C:\\Bin\\Tsutil.Exe ";
  EXPECT_EQ(FakeTerminal.Lends, 1);
  EXPECT_EQ(FakeTerminal.Reclaims, 1);
  EXPECT_EQ(FakeTerminal.LentNotice, notice);
  const std::string& lent = FakeTerminal.ScreenAtLend;
  for (int i = 0; i < 80; ++i) {
    uint8_t character = static_cast<uint8_t>(lent[(5 * 80 + i) * 2]);
    uint8_t attribute = static_cast<uint8_t>(lent[(5 * 80 + i) * 2 + 1]);
    if (i < static_cast<int>(notice.size())) {
      EXPECT_EQ(character, static_cast<uint8_t>(notice[i])) << i;
      EXPECT_EQ(attribute, AttrStatus) << i;
    } else {
      EXPECT_EQ(character, 'S') << i;
      EXPECT_EQ(attribute, 0x07) << i;
    }
  }
  EXPECT_EQ(lent.substr(0, 5 * 160), std::string(reinterpret_cast<const char*>(RunState.SavedScreen.Cells), 5 * 160));
  EXPECT_EQ(FakeTerminal.CursorColumnAtLend, 1);
  EXPECT_EQ(FakeTerminal.CursorRowAtLend, 7);
  EXPECT_GE(clock.SleptMilliseconds, 12 * 150);  // the closing effect ran first

  // Afterwards the program's screen is back, cursor hidden.
  EXPECT_EQ(std::memcmp(VideoMemory, programScreen.Cells, ScreenImageSize), 0);
  EXPECT_NE(CurrentCursorShape().First & 0x20, 0);
}

TEST_F(LinkerRunTest, WithRunLinkerOffOrNoLinkerPathNothingRuns) {
  WriteFakeLinker(bin + "/TSUTIL.EXE", record);
  RunOptions.RunLinker = false;
  EXPECT_EQ(Step(), "");
  RunOptions.RunLinker = true;
  RunState.LinkerPath = "";
  EXPECT_EQ(Step(), "");
  EXPECT_FALSE(fs::exists(record));
  EXPECT_EQ(FakeTerminal.Lends, 0);
  EXPECT_EQ(clock.SleptMilliseconds, 0);
}

TEST_F(LinkerRunTest, AStartThatFailsEndsTheRunWithItsMessageAfterTheTerminalIsBack) {
  struct Case {
    const char* Name;
    const char* LinkerPath;
    const char* Message;
  };
  WriteFakeLinker(bin + "/plain.exe", record, false);
  fs::create_directory(bin + "/folder.exe");
  std::ofstream(bin + "/noscript.exe") << "just text, no interpreter line\n";
  fs::permissions(bin + "/noscript.exe", fs::perms::owner_all);
  for (Case c : {Case{"missing", "C:\\BIN\\TSUTIL.EXE", "File not found"},
                 Case{"missing directory", "C:\\NOWHERE\\TSUTIL.EXE", "Path not found"},
                 Case{"unmapped drive", "Q:\\TSUTIL.EXE", "Path not found"},
                 Case{"not executable", "C:\\BIN\\PLAIN.EXE", "File access denied"},
                 Case{"a directory", "C:\\BIN\\FOLDER.EXE", "File access denied"},
                 Case{"not a program", "C:\\BIN\\NOSCRIPT.EXE", "DOS error #11 encountered"}}) {
    SCOPED_TRACE(c.Name);
    InstallFakeTerminal(true);
    RunState.LinkerPath = c.LinkerPath;
    EXPECT_EQ(Step(), c.Message);
    EXPECT_EQ(FakeTerminal.Lends, 1);
    EXPECT_EQ(FakeTerminal.Reclaims, 1);
  }
  EXPECT_FALSE(fs::exists(record));
}

TEST_F(LinkerRunTest, AStartDirectoryThatIsGoneIsAPathNotFound) {
  WriteFakeLinker(bin + "/tsutil.exe", record);
  fs::remove(work);
  EXPECT_EQ(Step(), "Path not found");
  EXPECT_FALSE(fs::exists(record));
}

TEST_F(LinkerRunTest, StartResultsHaveTheirMessages) {
  struct Case {
    uint16_t Code;
    const char* Message;
  };
  for (Case c : {Case{1, "Swap error (no swap storage, EMS error)"}, Case{2, "File not found"},
                 Case{3, "Path not found"}, Case{4, "Too many open files"}, Case{5, "File access denied"},
                 Case{6, "Invalid file handle"}, Case{8, "Insufficient memory"}, Case{12, "Invalid file access mode"},
                 Case{15, "Invalid drive number"}, Case{17, "Cannot rename across drives"},
                 Case{10, "DOS error #10 encountered"}, Case{31, "DOS error #31 encountered"}})
    EXPECT_EQ(ExecResultMessage(c.Code), c.Message) << c.Code;
}

TEST_F(LinkerRunTest, TooManyOpenFilesIsReported) {
  WriteFakeLinker(bin + "/tsutil.exe", record);
  RunOutcome outcome = RunInChild([] {
    RemoveFakeTerminal();
    // The sanitizers check the object of a virtual call (the clock's, also its destruction at the
    // exit) the first time with a pipe of their own: that happens here, while files are to spare.
    UseClock(nullptr);
    DosNow();
    rlimit limit{16, 16};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(90);
    for (int fd = dup(STDIN_FILENO); fd >= 0; fd = dup(STDIN_FILENO)) SpareFiles.push_back(fd);
    // The files come back first thing at the exit, before the destructors that the sanitizers check.
    if (std::atexit(CloseSpareFiles) != 0) _exit(91);
    RunLinkerStep();
  });
  EXPECT_EQ(outcome.ExitCode, 1);
  EXPECT_EQ(outcome.Errors.rfind("zelvora: the message base is sorted; the reply linker " + bin + "/", 0), 0u)
      << outcome.Errors;
  EXPECT_NE(outcome.Errors.find(" could not be run: Too many open files\n"), std::string::npos) << outcome.Errors;
  EXPECT_FALSE(fs::exists(record));
}

TEST_F(LinkerRunTest, TheRefusalBoxStandsWhereItBelongs) {
  FillArea(1, 1, 80, 25, GlyphDesktop, AttrWindow);
  DrawRefusalBox();
  EXPECT_EQ(CharacterAt(16, 8), GlyphTopLeft);
  EXPECT_EQ(CharacterAt(64, 8), GlyphTopRight);
  EXPECT_EQ(CharacterAt(16, 18), GlyphBottomLeft);
  EXPECT_EQ(CharacterAt(64, 18), GlyphBottomRight);
  EXPECT_EQ(AttributeAt(16, 8), AttrDialog);
  struct Line {
    int Column;
    int Row;
    const char* Text;
  };
  for (Line line : {Line{18, 9, "\xFE Unfortunately the program's attempt to swap"},
                    Line{20, 10, "to EMS memory or harddisk has failed."},
                    Line{18, 12, "Probably there's not enough EMS memory or"}, Line{18, 13, "swap disk space available."},
                    Line{18, 15, "Please start \"tsutil link -t -a\" or any other"},
                    Line{18, 16, "message maintenance program of your choice"},
                    Line{18, 17, "manually after the program has terminated."}}) {
    EXPECT_EQ(ScreenText(line.Column, line.Row, static_cast<int>(strlen(line.Text))), line.Text);
    EXPECT_EQ(AttributeAt(line.Column, line.Row), AttrDialog);
  }
  EXPECT_EQ(AttributeAt(66, 9), AttrShadow);   // the shadow's right side
  EXPECT_EQ(AttributeAt(18, 19), AttrShadow);  // and its bottom
  EXPECT_EQ(AttributeAt(68, 9), AttrWindow);   // beyond the shadow
}

TEST_F(LinkerRunTest, NoRoomForAChildShowsTheRefusalBoxAndTheRunGoesOn) {
  WriteFakeLinker(bin + "/tsutil.exe", record);
  PrepareScreens();
  RefuseNextChildForTest();
  EXPECT_EQ(Step(), "");
  EXPECT_FALSE(fs::exists(record));
  EXPECT_EQ(FakeTerminal.Reclaims, 1);
  EXPECT_EQ(clock.SleptMilliseconds, 12 * 150 + 20 * 1000);  // closing effect, then the wait of 20 s
  EXPECT_GT(FakeTerminal.Bells, 0);                           // the siren
  EXPECT_EQ(ScreenText(26, 25, 30), "Hit [space bar] to continue...");
  // The box and its shadow are gone, the rest of the program's screen is as it was.
  for (int row = 7; row <= 21; ++row)
    EXPECT_EQ(ScreenText(15, row, 53), std::string(53, static_cast<char>(GlyphDesktop))) << row;
  EXPECT_EQ(ScreenText(30, 12, 3), std::string(3, static_cast<char>(GlyphDesktop)));
  EXPECT_EQ(ScreenText(1, 3, 80), std::string(80, static_cast<char>(GlyphDesktop)));
}

TEST_F(LinkerRunTest, WithoutATerminalTheRefusalIsOneLineOnStandardError) {
  RemoveFakeTerminal();
  WriteFakeLinker(bin + "/tsutil.exe", record);
  RunOutcome outcome = RunInChild([] {
    RefuseNextChildForTest();
    RunLinkerStep();
  });
  EXPECT_EQ(outcome.ExitCode, 0);
  EXPECT_EQ(outcome.Errors,
            "zelvora: the reply linker was not run: no process could be created for it; please start \"tsutil link "
            "-t -a\" manually\n");
}

}  // namespace
