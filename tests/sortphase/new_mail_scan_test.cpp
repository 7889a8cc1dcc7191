// The new-mail scan at a person's pace: every announcement waits for its tune and half a second,
// a key ends one at once, Esc silences the boards after it; the pointers come out the same.
#include "sortphase/new_mail_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/run_state.h"
#include "fixtures/fake_terminal.h"
#include "fixtures/host_file.h"
#include "fixtures/installation_fixture.h"
#include "platform/system/dos_clock.h"
#include "ui/keys.h"

namespace {

constexpr int AnnouncementMs = 7 * 2 * 70 + 1000 + 500;  // the tune, its second of silence, the pause

// New mail to the sysop in boards 1, 2 and 3, after a message to someone else in each: the new
// base numbers them 1 and 2, 3 and 4, 5 and 6.
FixtureBase ThreeBoardsWithNewMail() {
  FixtureBase base;
  for (int board = 1; board <= 3; ++board) {
    for (const char* to : {"All", "Jan Smit"}) {
      FixtureMessage message;
      message.Board = board;
      message.Date = std::string(to) == "All" ? "01-01-95" : "01-02-95";  // the sysop's second in its board
      message.To = to;
      message.Text = "Some text";
      base.Messages.push_back(message);
    }
  }
  LastReadTable pointers;
  for (int board = 1; board <= 3; ++board) pointers.LastRead[board - 1] = 100;  // beyond every board
  base.LastReadUsers = std::vector<LastReadTable>{pointers};
  return base;
}

struct ScanRun {
  int SleptMs = 0;
  int Bells = 0;
  std::string LastRead;  // LASTREAD.BBS after the rotation
};

// The sort phase and the rotation on the fake terminal at 12:00 (within the sound hours), with the
// keys a person types during the scan.
ScanRun RunWithKeys(const std::function<void()>& scriptKeys) {
  Installation installation;
  installation.Write(ThreeBoardsWithNewMail());
  FakeClock clock;
  clock.Current = DosDateTime{2026, 3, 21, 6, 12, 0, 0, 0};
  UseClock(&clock);
  InstallFakeTerminal();
  ResetRunRecords();
  scriptKeys();  // nothing before the scan takes time on the fake clock
  RunOptionsRecord options;
  options.BriefDisplay = true;
  SortAndRotate(options);
  ScanRun run;
  run.SleptMs = clock.SleptMilliseconds;
  run.Bells = FakeTerminal.Bells;
  run.LastRead = ReadHostFile(installation.BaseDir + "/LASTREAD.BBS");
  RemoveFakeTerminal();
  UseClock(nullptr);
  return run;
}

TEST(NewMailScanTest, AKeyEndsAnAnnouncementAndEscTheRestButThePointersAreTheSame) {
  ScanRun untouched = RunWithKeys([] {});
  EXPECT_EQ(untouched.SleptMs, 3 * AnnouncementMs) << "nobody pressed a key: the waits are as long as ever";
  EXPECT_EQ(untouched.Bells, 3 * 14);
  ASSERT_EQ(untouched.LastRead.size(), 400u);
  // Each board's pointer went back to just before its new mail.
  for (int board = 1; board <= 3; ++board)
    EXPECT_EQ(untouched.LastRead.substr((board - 1) * 2, 2), std::string(1, static_cast<char>(2 * board - 1)) + '\0');

  // A key during the first tune ends that announcement; the next two wait as long as ever.
  ScanRun spaced = RunWithKeys([] { ScriptKeyAfter(300, KeySpace); });
  EXPECT_GE(spaced.SleptMs, 300 + 2 * AnnouncementMs);
  EXPECT_LT(spaced.SleptMs, 350 + 2 * AnnouncementMs);
  EXPECT_EQ(spaced.LastRead, untouched.LastRead);

  // Esc during the first tune: no more announcements, no more tunes, the same pointers.
  ScanRun escaped = RunWithKeys([] { ScriptKeyAfter(300, KeyEsc); });
  EXPECT_GE(escaped.SleptMs, 300);
  EXPECT_LT(escaped.SleptMs, 350);
  EXPECT_LE(escaped.Bells, 5) << "the notes begun in 300 ms";
  EXPECT_EQ(escaped.LastRead, untouched.LastRead);

  // Keys typed ahead end one announcement each.
  ScanRun typedAhead = RunWithKeys([] {
    ScriptKeyAfter(0, KeySpace);
    ScriptKeyAfter(0, KeySpace);
  });
  EXPECT_EQ(typedAhead.SleptMs, AnnouncementMs);
  EXPECT_EQ(typedAhead.LastRead, untouched.LastRead);
}

}  // namespace
