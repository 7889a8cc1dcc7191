// Fatal errors and the end of a run: the error box, the goodbye line, the fault code table, the
// removal of half-written files and the exit codes of the ways out.
#include "core/fatal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string>

#include "core/frontdoor_setup.h"
#include "core/run_state.h"
#include "fixtures/dos_sandbox.h"
#include "fixtures/fake_terminal.h"
#include "msgbase/new_files.h"
#include "platform/files/break_check.h"
#include "platform/system/dos_clock.h"
#include "platform/files/dos_fs.h"
#include "run/fatal_test_hooks.h"
#include "ui/console.h"
#include "ui/screen.h"

namespace {

// Stands in as FatalErrorHook, so a fatal error reaches the test as an exception carrying the
// message instead of ending the test process.
void ThrowRaised(const std::string& message) { throw FatalErrorRaised{message, FatalErrorLineUnderWay()}; }

class FatalTest : public ::testing::Test {
 protected:
  // The hour is set to 12, inside the sound window, so a test that shows an error box has a known
  // starting point for the siren. The global records are reset here because tests in one process
  // share them.
  void SetUp() override {
    Clock.Current.Hour = 12;
    UseClock(&Clock);
    InstallFakeTerminal();
    ResetRunRecords();
    FrontDoorSetup = FrontDoorSetupRecord();
    NewFiles.Disposable = true;
    FatalErrorOccurred = false;
  }
  // Undoes what a test may have left in the process: the hook, the in-process way out and the
  // traps set by InstallExitHandler would otherwise act on later tests. UseClock(nullptr) has to
  // come before the fixture dies, because the clock in use is its member.
  void TearDown() override {
    FatalErrorHook = nullptr;
    EndRunsInProcess(false);
    RemoveFaultTraps();
    RemoveFakeTerminal();
    UseClock(nullptr);
    FrontDoorSetup = FrontDoorSetupRecord();
  }
  FakeClock Clock;
};

// The text of a box row between its side bars, without the blanks around it.
std::string TrimmedInside(int left, int right, int row) {
  // The bars themselves are left out: with bars in columns 27 and 50 this reads 22 columns from
  // column 28. A row of blanks gives an empty string, since find_first_not_of then returns npos.
  std::string text = ScreenText(left + 1, row, right - left - 1);
  size_t first = text.find_first_not_of(' ');
  size_t last = text.find_last_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

TEST_F(FatalTest, FaultCodeTable) {
  struct Case {
    int Code;
    const char* Message;
  };
  // The first five codes have a text of their own; 100 and 210 show the fallback, which puts the
  // number into a general message.
  for (Case c : {Case{200, "Division by zero"}, Case{201, "Range check error"}, Case{203, "No more heap memory available"},
                 Case{209, "Overlay file read error"}, Case{255, "Ctrl-Break detected"},
                 Case{100, "Kestrel runtime error 100"}, Case{210, "Kestrel runtime error 210"}}) {
    EXPECT_EQ(FaultMessage(c.Code), c.Message) << c.Code;
  }
}

TEST_F(FatalTest, ExitHandlerTurnsAFaultIntoOneFatalError) {
  FatalErrorHook = ThrowRaised;
  InstallExitHandler();
  FatalErrorExitHandler(0);  // a normal end: nothing happens
  try {
    FatalErrorExitHandler(255);
    FAIL() << "no fatal error";
  } catch (const FatalErrorRaised& raised) {
    EXPECT_EQ(raised.Message, "Ctrl-Break detected");
  }
  // The handler has already run once since it was installed. If it raised again, the exception
  // would leave the test body and fail the test; the next InstallExitHandler arms it anew, as the
  // throw for code 100 shows.
  FatalErrorExitHandler(200);  // stood down: runs only once
  InstallExitHandler();
  EXPECT_THROW(FatalErrorExitHandler(100), FatalErrorRaised);
}

TEST_F(FatalTest, ErrorBoxOfATwentyCharacterMessage) {
  // The text row takes 26 columns, 26 to 51: a blank, the bar in 27, a blank, the 20 characters in
  // 29 to 48, a blank, the bar in 50 and a last blank. The shadow starts at column 52.
  ShowErrorBox("abcdefghijklmnopqrst");
  EXPECT_EQ(CharacterAt(27, 10), GlyphTopLeft);
  EXPECT_EQ(CharacterAt(50, 10), GlyphTopRight);
  EXPECT_EQ(CharacterAt(27, 12), GlyphBottomLeft);
  EXPECT_EQ(CharacterAt(50, 12), GlyphBottomRight);
  EXPECT_EQ(ScreenText(29, 10, 9), "\xB4 error \xC3");
  EXPECT_EQ(AttributeAt(29, 10), AttrErrorFrame);
  // The blank after \xB3 also ends the hex escape; an "a" directly behind it would be read as one
  // more hex digit.
  EXPECT_EQ(ScreenText(26, 11, 26), " \xB3 abcdefghijklmnopqrst \xB3 ");
  EXPECT_EQ(AttributeAt(29, 11), AttrAlert);
  EXPECT_EQ(AttributeAt(26, 11), AttrErrorFrame);
  EXPECT_EQ(AttributeAt(52, 11), AttrShadow);  // shadow over the desktop
  // The desktop around it, the status row blank, no goodbye without a first name.
  EXPECT_EQ(CharacterAt(25, 11), GlyphDesktop);
  EXPECT_EQ(CharacterAt(1, 2), GlyphDesktop);
  EXPECT_EQ(AttributeAt(80, 24), AttrWindow);
  EXPECT_EQ(ScreenText(1, 25, 80), std::string(80, ' '));
  EXPECT_EQ(AttributeAt(40, 25), AttrStatus);
  EXPECT_EQ(Clock.SleptMilliseconds, 3000);
}

TEST_F(FatalTest, LongMessagesStayOnTheScreenAndWhole) {
  const std::string path = "C:\\Fido\\Quickbbs\\Messages\\Areas\\Echomail\\Fidonet\\Zone2\\Base";
  // The lengths step one by one from 70 to 73 and go up to 80, so both one-row and two-row boxes
  // can be checked. The last message has a blank at position 41 where it can be broken; the runs
  // of one letter have none.
  for (const std::string& message :
       {std::string(70, 'a'), std::string(71, 'b'), std::string(72, 'c'), std::string(73, 'd'),
        std::string(80, 'e'), ("Unable to open the QuickBBS files in " + path).substr(0, 80),
        std::string(40, 'f') + " " + std::string(39, 'g')}) {
    InstallFakeTerminal();
    ShowErrorBox(message);
    // Both corners are searched for, as the box's width depends on the message. If no corner is
    // found, left ends at 81 and right at 82, and the assertion on the right edge fails instead of
    // the test reading a box that isn't there.
    int left = 1;
    while (left <= 80 && CharacterAt(left, 10) != GlyphTopLeft) ++left;
    int right = left + 1;
    while (right <= 80 && CharacterAt(right, 10) != GlyphTopRight) ++right;
    ASSERT_GE(left, 2) << message;
    ASSERT_LE(right + 3, 80) << message;  // the shadow fits as well
    std::string shown = TrimmedInside(left, right, 11);
    // A side bar on row 12, where a one-row box has its bottom corner, means that the message goes
    // on in a second row.
    if (CharacterAt(left, 12) == GlyphVertical) {
      EXPECT_EQ(CharacterAt(left, 13), GlyphBottomLeft) << message;
      std::string second = TrimmedInside(left, right, 12);
      // A blank at the break is lost from both rows and has to be put back: 40 "f" and 39 "g" make
      // 79 characters of 80, so one is added. A word cut in the middle loses nothing, as with 80
      // "e", and the rows are joined directly.
      shown += (shown.size() + second.size() < message.size() ? " " : "") + second;
    }
    EXPECT_EQ(shown, message);
  }
}

TEST_F(FatalTest, GoodbyeLineIsCentredOnTheStatusRow) {
  struct Case {
    const char* Name;
    int Column;
  };
  // "Bye, Ann." has 9 characters, which leaves 71 columns: 35 before it, so it starts in column
  // 36. "Bye, Bartholomew." has 17 and leaves 63: 31 before it, a start in column 32.
  for (Case c : {Case{"Ann", 36}, Case{"Bartholomew", 32}}) {
    FrontDoorSetup.SysopFirstName = c.Name;
    FillArea(1, 25, 80, 25, ' ', AttrStatus);
    ShowGoodbye();
    std::string text = std::string("Bye, ") + c.Name + ".";
    EXPECT_EQ(ScreenText(c.Column, 25, static_cast<int>(text.size())), text);
    EXPECT_EQ(CharacterAt(c.Column - 1, 25), ' ');
    EXPECT_EQ(AttributeAt(c.Column, 25), AttrStatus);
  }
  // The name from the last pass is still set, so the error box has to bring the goodbye line with
  // it.
  ShowErrorBox("Disk full");
  EXPECT_EQ(ScreenText(32, 25, 17), "Bye, Bartholomew.");
}

TEST_F(FatalTest, SirenOnlyWithinTheSoundWindow) {
  Clock.Current.Hour = 12;
  ShowErrorBox("loud");
  EXPECT_EQ(FakeTerminal.Bells, 1);
  Clock.Current.Hour = 23;
  ShowErrorBox("quiet");
  // Bells counts over both boxes, so a count still at 1 means that the second box was silent.
  EXPECT_EQ(FakeTerminal.Bells, 1);
}

TEST_F(FatalTest, CloseScreenEffectEndsBlackAfterTwelveSteps) {
  // Each row gets its own letter, "A" in row 1 to "Y" in row 25, so no row can pass for another.
  for (int row = 1; row <= 25; ++row) FillArea(1, row, 80, row, static_cast<uint8_t>('A' + row - 1), AttrWindow);
  CloseScreenEffect();
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(ScreenText(1, row, 80), std::string(80, ' ')) << row;
    EXPECT_EQ(AttributeAt(40, row), row == 13 ? 0x07 : 0x00) << row;
  }
  // Rows 1 to 12 and 14 to 25 lie on either side of row 13, 12 rows each, which matches 12 steps
  // of 150 milliseconds.
  EXPECT_EQ(Clock.SleptMilliseconds, 12 * 150);
}

TEST_F(FatalTest, CloseScreenEffectMovesTheHalvesAwayFromTheMiddle) {
  for (int row = 1; row <= 25; ++row) FillArea(1, row, 80, row, static_cast<uint8_t>('A' + row - 1), AttrWindow);
  // Each step ends in a pause; a terminal that stops the run at the pause shows the first step.
  struct Stop {};
  // Static, because the backend stays in use after the test body has returned, until TearDown
  // removes the terminal.
  static TerminalBackend backend;
  // A copy of the fake terminal's backend, so everything except KeyWaiting still works on the fake
  // screen that is read below.
  backend = Terminal();
  backend.KeyWaiting = []() -> bool { throw Stop{}; };
  UseTerminal(&backend);
  EXPECT_THROW(CloseScreenEffect(), Stop);
  // After one step the upper half has moved up a row and the lower half down a row: row 1 shows
  // the "B" of row 2, row 25 the "X" of row 24. "A" and "Y" have left the screen, and rows 12 and
  // 14 are blank.
  EXPECT_EQ(CharacterAt(1, 1), 'B');
  EXPECT_EQ(CharacterAt(1, 11), 'L');
  EXPECT_EQ(CharacterAt(1, 12), ' ');
  EXPECT_EQ(CharacterAt(1, 14), ' ');
  EXPECT_EQ(CharacterAt(1, 15), 'N');
  EXPECT_EQ(CharacterAt(1, 25), 'X');
}

// ---- The half-written files ----

class HalfWrittenFilesTest : public FatalTest {
 protected:
  void SetUp() override {
    FatalTest::SetUp();
    Dir = Sandbox.MakeDirectory(Sandbox.DriveC, "MSGBASE");
    for (const char* name : {"MSGHDR.NEW", "msgtxt.new", "lastread.new"}) MakeOwn(name);
    // Another run's, or another program's: the way out of this run never deletes them.
    for (const char* name : {"MSGIDX.NEW", "MSGHDR.BBS", "OTHER.NEW"}) std::ofstream(Dir + "/" + name) << "x";
    ASSERT_EQ(mkdir((Dir + "/MSGDIR.NEW").c_str(), 0700), 0);
    FrontDoorSetup.QuickBbsPath = "C:\\MSGBASE";
  }
  bool Exists(const char* name) { return access((Dir + "/" + name).c_str(), F_OK) == 0; }
  // A file as this run creates it.
  void MakeOwn(const std::string& name) {
    RecordFile file;
    ASSERT_TRUE(RecordCreate(file, "C:\\MSGBASE\\" + name, 1));
    ASSERT_EQ(RecordWrite(file, "x", 1), 1);
    RecordClose(file);
  }
  DosSandbox Sandbox;
  std::string Dir;
};

// Without a command interpreter in the environment too (cron on Linux has none): the files this
// run made go whenever the old base is whole; its scratch files go in any case. A file of the same
// name that the run did not make (another run's work) stays, scratch file or .NEW file.
TEST_F(HalfWrittenFilesTest, OnlyTheRunsFilesGoAndTheNewOnesOnlyWhileDisposable) {
  for (bool disposable : {false, true}) {
    SCOPED_TRACE(disposable ? "disposable" : "not disposable");
    MakeOwn("SOWRK.$$$");
    MakeOwn("zelvora.tmp");
    NewFiles.Disposable = disposable;
    NewFiles.SortWorkFile = "C:\\MSGBASE\\SOWRK.$$$";
    NewFiles.NetmailDraft = "C:\\MSGBASE\\ZELVORA.TMP";
    DeleteHalfWrittenFiles();
    for (const char* name : {"MSGHDR.NEW", "msgtxt.new", "lastread.new"}) EXPECT_EQ(Exists(name), !disposable) << name;
    EXPECT_TRUE(Exists("MSGIDX.NEW"));
    EXPECT_FALSE(Exists("SOWRK.$$$"));
    EXPECT_FALSE(Exists("zelvora.tmp"));
    std::ofstream(Dir + "/SOWRK.$$$") << "another run's";
    NewFiles.SortWorkFile = "C:\\MSGBASE\\SOWRK.$$$";
    DeleteHalfWrittenFiles();
    EXPECT_TRUE(Exists("SOWRK.$$$"));
    std::remove((Dir + "/SOWRK.$$$").c_str());
    EXPECT_TRUE(NewFiles.SortWorkFile.empty() && NewFiles.NetmailDraft.empty());
    EXPECT_TRUE(Exists("MSGHDR.BBS"));
    EXPECT_TRUE(Exists("OTHER.NEW"));
    EXPECT_TRUE(Exists("MSGDIR.NEW"));
  }
}

TEST_F(HalfWrittenFilesTest, FatalErrorWithoutTerminalReportsOnStandardErrorAndExitsOne) {
  InstallFakeTerminal(false);
  FatalErrorHook = nullptr;  // the sandbox's hook would turn the end into an exception
  // The statement runs in a child process, but its deletions are made on the real disk, so the
  // parent can check them afterwards. The anchors ^ and $ demand that the line is the whole error
  // output.
  EXPECT_EXIT(FatalError("Unable to write to C:\\Msg\\Msghdr.New"), ::testing::ExitedWithCode(1),
              "^zelvora: Unable to write to C:\\\\Msg\\\\Msghdr.New\n$");
  EXPECT_FALSE(Exists("MSGHDR.NEW"));
  EXPECT_FALSE(Exists("msgtxt.new"));
  EXPECT_TRUE(Exists("MSGHDR.BBS"));
}

// A run that goes on says what it did in a line of its own: without a terminal at once, on a
// terminal once the terminal is given back, before the line of a fatal error that follows.
TEST_F(HalfWrittenFilesTest, NotesOfARunThatGoesOnReachStandardError) {
  RunState.StartDrive = 'C';
  RunState.StartDirectory = "C:\\";
  FatalErrorHook = nullptr;
  EndRunsInProcess(true);
  for (bool interactive : {false, true}) {
    SCOPED_TRACE(interactive ? "terminal" : "no terminal");
    InstallFakeTerminal(interactive);
    testing::internal::CaptureStderr();
    NoteOnStandardError("An interrupted rotation was finished", "an interrupted rotation would be finished");
    std::string atOnce = testing::internal::GetCapturedStderr();
    EXPECT_EQ(atOnce, interactive ? "" : "zelvora: An interrupted rotation was finished\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(FatalMessageOf([] { FatalError("Unable to write to C:\\Msgbase\\Msgidx.New"); }),
              "Unable to write to C:\\Msgbase\\Msgidx.New");
    EXPECT_EQ(atOnce + testing::internal::GetCapturedStderr(),
              "zelvora: An interrupted rotation was finished\nzelvora: Unable to write to C:\\Msgbase\\Msgidx.New\n");
  }
}

TEST_F(HalfWrittenFilesTest, InTheCallersProcessTheWholeWayOutRunsAndComesBack) {
  RunState.StartDrive = 'C';
  RunState.StartDirectory = "C:\\";
  FatalErrorHook = nullptr;
  EndRunsInProcess(true);
  for (int run = 0; run < 2; ++run) {  // the second run finds the way out as fresh as the first
    ASSERT_TRUE(DosChangeDirectory("C:\\MSGBASE"));
    std::remove((Dir + "/MSGIDX.NEW").c_str());
    MakeOwn("MSGIDX.NEW");
    NewFiles.Disposable = true;  // as the start of a run finds it beside a whole base
    Clock.SleptMilliseconds = 0;
    EXPECT_EQ(FatalMessageOf([] { FatalError("Unable to write to C:\\Msgbase\\Msgidx.New"); }),
              "Unable to write to C:\\Msgbase\\Msgidx.New");
    EXPECT_FALSE(Exists("MSGIDX.NEW"));
    EXPECT_TRUE(Exists("MSGHDR.BBS"));
    EXPECT_EQ(DosCurrentDirectory('C'), "C:\\");
    EXPECT_EQ(Clock.SleptMilliseconds, 3000 + 12 * 150);  // the error box, then the closing effect
    EXPECT_TRUE(FakeTerminal.Closed);
    EXPECT_FALSE(FatalErrorOccurred);
    EXPECT_FALSE(NewFiles.Disposable) << "nothing known of the next run's files yet";
  }
  EXPECT_THROW(NormalExit(), RunEnded);
}

// ---- The ways out ----

// A terminal whose Close reports what the operator gets back.
void ReportOnClose() {
  // Written to standard error because that is the output EXPECT_EXIT compares with its pattern.
  std::fprintf(stderr, "row1=[%s] cursor=%d,%d look=%d\n", ScreenText(1, 1, 5).c_str(), CursorScreenColumn,
               CursorScreenRow, static_cast<int>(CurrentCursorShape().First));
}

using FatalDeathTest = FatalTest;

TEST_F(FatalDeathTest, NormalExitRestoresTheScreenAndEndsWithZero) {
  // The saved screen is full of "S" and is then painted over with "P" and the cursor hidden, so
  // "SSSSS" and the cursor at 7,4 can come only from a restore. Each exit happens in a child, so
  // the second pass starts from the same prepared screen.
  FillArea(1, 1, 80, 25, 'S', 0x07);
  SaveScreen(RunState.SavedScreen);
  RunState.SavedCursorColumn = 7;
  RunState.SavedCursorRow = 4;
  DetectScreen();
  FillArea(1, 1, 80, 25, 'P', AttrWindow);
  HideCursor();
  static TerminalBackend backend;
  backend = Terminal();
  backend.Close = ReportOnClose;
  UseTerminal(&backend);
  for (bool linker : {true, false}) {
    RunOptions.RunLinker = linker;
    EXPECT_EXIT(NormalExit(), ::testing::ExitedWithCode(0), "row1=\\[SSSSS\\] cursor=7,4 look=13");
  }
}

TEST_F(FatalDeathTest, FaultsOfTheRunTimeEndThroughTheErrorBoxWithOne) {
  InstallFakeTerminal(false);
  EXPECT_EXIT(
      {
        InstallExitHandler();
        SetBreakCheck(true);
        raise(SIGINT);
        Pause(10);
      },
      ::testing::ExitedWithCode(1), "^zelvora: Ctrl-Break detected \\(SIGINT\\)\n$");
  // The signals that stand for a break are named for what they are.
  for (auto [sig, line] : {std::pair{SIGTERM, "^zelvora: Stopped by a termination signal \\(SIGTERM\\)\n$"},
                           std::pair{SIGHUP, "^zelvora: Stopped: the terminal has gone \\(SIGHUP\\)\n$"}}) {
    EXPECT_EXIT(
        {
          InstallExitHandler();
          SetBreakCheck(true);
          raise(sig);
          Pause(10);
        },
        ::testing::ExitedWithCode(1), line);
  }
  EXPECT_EXIT(
      {
        InstallExitHandler();
        std::get_new_handler()();
      },
      ::testing::ExitedWithCode(1), "^zelvora: No more heap memory available\n$");
  EXPECT_EXIT(
      {
        InstallExitHandler();
        try {
          throw std::out_of_range("index");
        } catch (...) {
          std::terminate();
        }
      },
      ::testing::ExitedWithCode(1), "^zelvora: Range check error\n$");
  EXPECT_EXIT(
      {
        InstallExitHandler();
        raise(SIGFPE);
      },
      ::testing::ExitedWithCode(1), "^zelvora: Division by zero\n$");
}

}  // namespace
