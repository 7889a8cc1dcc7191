// The start of a run: the operator's screen is saved, the banner drawn, the records prepared.
#include "run/startup_screen.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "core/frontdoor_setup.h"
#include "core/run_state.h"
#include "fixtures/fake_terminal.h"
#include "platform/files/break_check.h"
#include "platform/system/dos_clock.h"
#include "platform/system/dos_memory.h"
#include "ui/console.h"
#include "ui/screen.h"

namespace {

// Runs the whole start twice, in colour and in monochrome. The seeded names, sound hours, cursor
// and attribute are values StartUpScreen has to save or replace, so each pass seeds them afresh;
// otherwise the second would check what the first left behind.
TEST(StartUpScreenTest, SavesTheScreenAndShowsTheBanner) {
  FakeClock clock;
  UseClock(&clock);
  unsetenv("NO_COLOR");
  for (bool colours : {true, false}) {
    InstallFakeTerminal(true, colours);
    SetHeapArenaForTest(0);
    ResetRunRecords();
    FrontDoorSetup.SysopName = "Ann Other";
    FrontDoorSetup.SysopFirstName = "Ann";
    FrontDoorSetup.SoundStart = 0;
    FrontDoorSetup.SoundEnd = 0;
    FillArea(1, 1, 80, 25, 'S', 0x07);
    MoveCursor(5, 6);
    CurrentAttribute = 0x1F;

    StartUpScreen();

    // Each cell takes a character byte and an attribute byte, so 80 x 25 cells fill 4000 bytes:
    // index 0 holds the first 'S' and index 3999 the last 0x07.
    EXPECT_EQ(RunState.SavedScreen.Cells[0], 'S');
    EXPECT_EQ(RunState.SavedScreen.Cells[3999], 0x07);
    EXPECT_EQ(RunState.SavedCursorColumn, 5);
    EXPECT_EQ(RunState.SavedCursorRow, 6);
    EXPECT_EQ(RunState.SavedTextAttribute, 0x1F);
    EXPECT_TRUE(FrontDoorSetup.SysopName.Empty());
    EXPECT_TRUE(FrontDoorSetup.SysopFirstName.Empty());
    EXPECT_EQ(FrontDoorSetup.SoundStart, 450);
    EXPECT_EQ(FrontDoorSetup.SoundEnd, 1320);
    // Two screen images are still held when the start returns. The second pass expects the same
    // figure, so it relies on the arena being set again at the top of the loop.
    EXPECT_EQ(HeapFreeBytes(), HeapArenaBytes - 2 * ScreenImageSize);

    EXPECT_EQ(ScreenText(1, 1, 80), " Zelvora [2.2]" + std::string(39, ' ') + "Chronological message sort ");
    // Only in colour does the program name stand out from its row; in monochrome the whole row has
    // the status attribute.
    uint8_t nameAttribute = colours ? AttrNotice : AttrStatus;
    uint8_t rowAttribute = colours ? AttrWindow : AttrStatus;
    EXPECT_EQ(AttributeAt(2, 1), nameAttribute);
    EXPECT_EQ(AttributeAt(1, 1), rowAttribute);
    EXPECT_EQ(AttributeAt(60, 1), rowAttribute);
    EXPECT_EQ(CharacterAt(1, 2), GlyphDesktop);
    EXPECT_EQ(AttributeAt(80, 24), AttrWindow);
    EXPECT_EQ(ScreenText(1, 25, 80), std::string(80, ' '));
    EXPECT_EQ(AttributeAt(1, 25), AttrStatus);
    EXPECT_EQ(CharacterAt(17, 10), GlyphTopLeft);
    EXPECT_EQ(CharacterAt(64, 12), GlyphBottomRight);
    EXPECT_EQ(CharacterAt(66, 13), GlyphDesktop);  // no shadow
    EXPECT_EQ(ScreenText(19, 11, 44), "checking the environment; wait a few seconds");
    EXPECT_EQ(CurrentAttribute, AttrWindow);

    EXPECT_EQ(FakeTerminal.LastLook, CursorLook::Hidden);
    EXPECT_EQ(SavedCursorShape.First, 0x0D);
    EXPECT_GE(FakeTerminal.Presents, 1);
    EXPECT_TRUE(BreakCheckOn());
    RemoveFaultTraps();
  }
  RemoveFakeTerminal();
  // The clock is a local variable, so it is unhooked before the test returns.
  UseClock(nullptr);
  SetHeapArenaForTest(0);
  FrontDoorSetup = FrontDoorSetupRecord();
}

}  // namespace
