// Ctrl-Break and the ending signals wait for a safe point with checking on; a division fault
// goes to the handler at once.
#include "platform/files/break_check.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>

#include "fixtures/dos_sandbox.h"
#include "platform/files/dos_fs.h"

namespace {

int HandledCode = 0;
int HandledCount = 0;
// Stands in for the real handler and returns, so the test goes on and can count the calls.
void RecordFault(int code) {
  HandledCode = code;
  ++HandledCount;
}

TEST(BreakCheckTest, SignalsWaitUntilCheckingIsOnAndASafePointComes) {
  // Keeps the action in force before the traps, to compare with the one left after their removal.
  struct sigaction before;
  ASSERT_EQ(sigaction(SIGINT, nullptr, &before), 0);
  InstallFaultTraps(RecordFault);
  InstallFaultTraps(RecordFault);  // a second install keeps the first one's record of the old actions
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    HandledCode = 0;
    HandledCount = 0;
    // With checking off a signal is only noted: it stays pending, and even a poll leaves it so.
    SetBreakCheck(false);
    ASSERT_EQ(raise(sig), 0);
    EXPECT_TRUE(BreakPending()) << sig;
    PollBreak();
    EXPECT_EQ(HandledCount, 0) << sig;
    SetBreakCheck(true);  // acts on the waiting break at once
    EXPECT_EQ(HandledCount, 1) << sig;
    EXPECT_EQ(HandledCode, 255);
    EXPECT_FALSE(BreakPending());
    // The break was used up by the first call, so another poll must not report it again.
    PollBreak();
    EXPECT_EQ(HandledCount, 1);
  }
  // Checking is still on from the last round, and the count goes on from 1.
  RaiseBreak();
  PollBreak();
  EXPECT_EQ(HandledCount, 2);
  RemoveFaultTraps();
  struct sigaction after;
  ASSERT_EQ(sigaction(SIGINT, nullptr, &after), 0);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST(BreakCheckTest, RecordTransfersAreSafePoints) {
  DosSandbox sandbox;
  InstallFaultTraps(RecordFault);
  RecordFile file;
  ASSERT_TRUE(RecordCreate(file, "C:\\WORK.DAT", 4));
  SetBreakCheck(true);
  // Writing comes first because it leaves the one record that the second round reads back.
  for (bool writing : {true, false}) {
    HandledCount = 0;
    RaiseBreak();
    char record[4] = {'a', 'b', 'c', 'd'};
    if (writing) {
      EXPECT_EQ(RecordWrite(file, record, 1), 1);
    } else {
      ASSERT_TRUE(RecordSeek(file, 0));
      EXPECT_EQ(RecordRead(file, record, 1), 1);
    }
    EXPECT_EQ(HandledCount, 1) << writing;
    EXPECT_EQ(HandledCode, 255);
  }
  RemoveFaultTraps();
  EXPECT_TRUE(RecordClose(file));
}

// Returns on purpose: what ends the process afterwards is then the trap's own doing.
void ReportAndReturn(int code) {
  std::fprintf(stderr, "handler %d\n", code);
}

TEST(BreakCheckDeathTest, DivisionFaultGoesToTheHandlerAndEndsTheProcess) {
  // The order of the output matters: the handler runs first with code 200, then the message is
  // printed and the process exits with 1 instead of dying from the signal.
  EXPECT_EXIT(
      {
        InstallFaultTraps(ReportAndReturn);
        raise(SIGFPE);
      },
      ::testing::ExitedWithCode(1), "handler 200\nzelvora: Division by zero");
}

}  // namespace
