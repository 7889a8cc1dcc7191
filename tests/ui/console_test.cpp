// The console window: wrap, scroll, control codes, number writers, cursor, pauses and speaker.
#include "ui/console.h"

#include <gtest/gtest.h>

#include "fixtures/fake_terminal.h"
#include "platform/system/dos_clock.h"
#include "ui/screen.h"
#include "ui/sound.h"

namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseClock(&Clock);
    InstallFakeTerminal();
    FillArea(1, 1, 80, 25, '.', 0x07);
  }
  void TearDown() override {
    SpeakerOff();
    RemoveFakeTerminal();
    UseClock(nullptr);
  }
  FakeClock Clock;
};

TEST_F(ConsoleTest, TextWrapsAtTheWindowEdgeAndScrollsTheWindowOnly) {
  SetWindow(10, 5, 14, 7);
  CurrentAttribute = AttrDialog;
  WriteText("ABCDEFGHIJKLMNOPQ");
  EXPECT_EQ(ScreenText(9, 5, 7), ".FGHIJ.");
  EXPECT_EQ(ScreenText(9, 6, 7), ".KLMNO.");
  EXPECT_EQ(ScreenText(9, 7, 7), ".PQ   .");
  EXPECT_EQ(AttributeAt(14, 7), AttrDialog);  // the new row is blank in the current attribute
  EXPECT_EQ(ScreenText(10, 4, 5), ".....");
  EXPECT_EQ(ScreenText(10, 8, 5), ".....");
  EXPECT_EQ(CursorColumn(), 3);
  EXPECT_EQ(CursorRow(), 3);
}

TEST_F(ConsoleTest, ControlCodes) {
  SetWindow(5, 2, 20, 4);
  WriteText("AB\bC\rD\nE\x07\x10");
  // BS steps back over B, CR returns to the left edge, LF goes down without a return.
  EXPECT_EQ(ScreenText(5, 2, 3), "DC.");
  EXPECT_EQ(ScreenText(5, 3, 4), ".E\x10.");
  EXPECT_EQ(FakeTerminal.Bells, 1);
  // BS does not leave the window; LF on the last row scrolls.
  MoveCursor(1, 3);
  WriteText("\b\bx\n");
  EXPECT_EQ(ScreenText(5, 2, 2), ".E");
  EXPECT_EQ(ScreenText(5, 3, 1), "x");
  EXPECT_EQ(CursorRow(), 3);
  EXPECT_EQ(CursorColumn(), 2);
}

TEST_F(ConsoleTest, CursorIsRelativeToTheWindow) {
  SetWindow(11, 6, 30, 9);
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
  MoveCursor(3, 2);
  EXPECT_EQ(CursorScreenColumn, 13);
  EXPECT_EQ(CursorScreenRow, 7);
  MoveCursor(21, 1);  // outside the window: ignored
  MoveCursor(1, 5);
  EXPECT_EQ(CursorColumn(), 3);
  EXPECT_EQ(CursorRow(), 2);
  CurrentAttribute = 0x70;
  ClearToLineEnd();
  EXPECT_EQ(ScreenText(12, 7, 20), "." + std::string(18, ' ') + ".");
  EXPECT_EQ(AttributeAt(30, 7), 0x70);
  ClearWindow();
  EXPECT_EQ(ScreenText(10, 9, 22), "." + std::string(20, ' ') + ".");
  EXPECT_EQ(CursorScreenColumn, 11);
  EXPECT_EQ(CursorScreenRow, 6);
}

TEST_F(ConsoleTest, NumbersAreRightAlignedInTheirWidth) {
  struct Case {
    int32_t Value;
    int Width;
    const char* Text;
  };
  for (Case c : {Case{42, 5, "   42"}, Case{-7, 3, " -7"}, Case{123456, 3, "123456"}, Case{0, 0, "0"}}) {
    SetWindow(1, 1, 80, 25);
    WriteNumber(c.Value, c.Width);
    EXPECT_EQ(ScreenText(1, 1, static_cast<int>(std::string(c.Text).size())), c.Text);
    EXPECT_EQ(CursorColumn(), static_cast<int>(std::string(c.Text).size()) + 1);
  }
  struct RealCase {
    long double Value;
    int Width;
    int Decimals;
    const char* Text;
  };
  for (RealCase c : {RealCase{3.14159L, 8, 2, "    3.14"}, RealCase{12.5L, 1, 0, "12"}, RealCase{-0.25L, 6, 1, "  -0.2"},
                     RealCase{99.999L, 5, 1, "100.0"}}) {
    SetWindow(1, 1, 80, 25);
    WriteReal(c.Value, c.Width, c.Decimals);
    EXPECT_EQ(ScreenText(1, 1, static_cast<int>(std::string(c.Text).size())), c.Text);
  }
}

TEST_F(ConsoleTest, PauseWaitsOnlyWhenSomeoneWatches) {
  Pause(3000);
  EXPECT_EQ(Clock.SleptMilliseconds, 3000);
  EXPECT_GE(FakeTerminal.Presents, 1);
  InstallFakeTerminal(false);
  Pause(3000);
  EXPECT_EQ(Clock.SleptMilliseconds, 3000);
}

TEST_F(ConsoleTest, SpeakerRingsOnceWhenItStartsAndIgnoresLowFrequencies) {
  SpeakerOn(18);
  EXPECT_EQ(SpeakerHertz(), 0);
  EXPECT_EQ(FakeTerminal.Bells, 0);
  SpeakerOn(550);
  SpeakerOn(600);
  SpeakerOn(10);  // leaves the speaker sounding
  EXPECT_EQ(SpeakerHertz(), 600);
  EXPECT_EQ(FakeTerminal.Bells, 1);
  SpeakerOff();
  EXPECT_EQ(SpeakerHertz(), 0);
  Siren();
  EXPECT_EQ(FakeTerminal.Bells, 2);
  EXPECT_EQ(SpeakerHertz(), 0);
}

TEST_F(ConsoleTest, NotesAndTheNewMailTune) {
  EXPECT_EQ(NoteFrequency(4, 8), 782);
  EXPECT_EQ(NoteFrequency(4, 3), 586);
  EXPECT_EQ(NoteFrequency(0, 1), 33);  // 32.625 rounds up
  NewMailTune();
  EXPECT_EQ(FakeTerminal.Bells, 14);
  EXPECT_EQ(Clock.SleptMilliseconds, 14 * 70 + 1000);
  EXPECT_EQ(SpeakerHertz(), 0);
  PlayNote(4, 8, 0);  // 0 ms: keeps sounding
  EXPECT_EQ(SpeakerHertz(), 782);
}

TEST_F(ConsoleTest, AKeyEndsTheTuneAndThePausesThatWaitForIt) {
  // Keys are looked for every 50 ms of a pause at the most: the third note (140 to 210 ms) ends
  // at its first look after 150 ms.
  ScriptKeyAfter(150, 'x');
  EXPECT_TRUE(NewMailTune());
  const int cut = Clock.SleptMilliseconds;
  EXPECT_EQ(cut, 140 + 50);
  EXPECT_EQ(SpeakerHertz(), 0) << "the speaker stops with the tune";
  EXPECT_TRUE(KeyWaiting()) << "the key stays for the caller";

  // One typed before the wait ends it at once; a plain Pause waits whatever is typed.
  EXPECT_TRUE(PauseUntilKey(500));
  EXPECT_EQ(Clock.SleptMilliseconds, cut);
  Pause(500);
  EXPECT_EQ(Clock.SleptMilliseconds, cut + 500);
  EXPECT_EQ(ReadRawKey(), 'x');
  EXPECT_FALSE(PauseUntilKey(500));
  EXPECT_EQ(Clock.SleptMilliseconds, cut + 1000);
  EXPECT_FALSE(NewMailTune());
  EXPECT_EQ(Clock.SleptMilliseconds, cut + 1000 + 14 * 70 + 1000);

  InstallFakeTerminal(false);  // nobody watches: nothing waits
  ScriptKey('y');
  EXPECT_FALSE(PauseUntilKey(500));
  EXPECT_EQ(Clock.SleptMilliseconds, cut + 1000 + 14 * 70 + 1000);
}

TEST_F(ConsoleTest, TheWorkClockLeavesOutThePauses) {
  WorkClock clock = StartWorkClock();
  Clock.Advance(20);
  Pause(500);
  ScriptKeyAfter(50, 'x');
  PauseUntilKey(2000);
  Clock.Advance(30);
  EXPECT_EQ(Clock.SleptMilliseconds, 550);
  EXPECT_NEAR(static_cast<double>(WorkSeconds(clock)), 0.05, 1e-12) << "20 + 30 ms of work";
  // The monotonic clock at full precision: a microsecond is a microsecond.
  WorkClock tiny = StartWorkClock();
  Clock.Monotonic += 1000;
  EXPECT_NEAR(static_cast<double>(WorkSeconds(tiny)), 1e-6, 1e-15);
}

TEST_F(ConsoleTest, ExtendedKeyGivesZeroThenItsSecondCode) {
  ScriptExtendedKey(0x48);
  ScriptKey('q');
  EXPECT_EQ(ReadRawKey(), 0);
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadRawKey(), 0x48);
  EXPECT_EQ(ReadRawKey(), 'q');
  EXPECT_FALSE(KeyWaiting());
}

}  // namespace
