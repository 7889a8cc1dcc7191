// Video memory operations: boxes and their shadows, row attributes, writes, fills and scrolling.
#include "ui/screen.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>

#include "fixtures/fake_terminal.h"
#include "platform/system/dos_clock.h"
#include "ui/console.h"

namespace {

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseClock(&Clock);
    InstallFakeTerminal();
  }
  void TearDown() override {
    RemoveFakeTerminal();
    UseClock(nullptr);
  }
  FakeClock Clock;
};

TEST_F(ScreenTest, BoxFrameOnClearedAreaOneColumnWider) {
  FillArea(1, 1, 80, 25, GlyphDesktop, AttrWindow);
  CurrentAttribute = AttrDialog;
  // The frame takes columns 10 to 20, but the cleared area reaches from 9 to 21. That is why the
  // side rows are read from column 9 over 13 cells: a blank, a bar, nine blanks, a bar and a
  // blank.
  DrawBox(10, 5, 20, 8, false);
  EXPECT_EQ(ScreenText(10, 5, 11), "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF");
  EXPECT_EQ(ScreenText(10, 8, 11), "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9");
  for (int row = 6; row <= 7; ++row) {
    EXPECT_EQ(ScreenText(9, row, 13), " \xB3         \xB3 ") << row;
    for (int column = 9; column <= 21; ++column) EXPECT_EQ(AttributeAt(column, row), AttrDialog);
  }
  // Just outside: untouched desktop, and no shadow was asked for.
  EXPECT_EQ(CharacterAt(8, 6), GlyphDesktop);
  EXPECT_EQ(CharacterAt(22, 6), GlyphDesktop);
  EXPECT_EQ(AttributeAt(22, 6), AttrWindow);
  EXPECT_EQ(CharacterAt(15, 9), GlyphDesktop);
  EXPECT_EQ(AttributeAt(15, 9), AttrWindow);
}

TEST_F(ScreenTest, ShadowIsDarkGreyOverLightGreyShadowElseLightGrey) {
  struct Case {
    uint8_t Under;
    uint8_t Shadow;
  };
  // The dark shadow appears only over AttrShadow. Over AttrShadowDark it turns back to AttrShadow,
  // so the shadow always differs from what lay under it.
  for (Case c : {Case{AttrShadow, AttrShadowDark}, Case{AttrWindow, AttrShadow}, Case{AttrShadowDark, AttrShadow}}) {
    FillArea(1, 1, 80, 25, 'x', c.Under);
    CurrentAttribute = AttrErrorFrame;
    DrawBox(10, 5, 20, 8, true);
    // Two columns right of the cleared area, rows top + 1 to bottom + 1.
    for (int row = 6; row <= 9; ++row) {
      // Cell (22, 9) is checked here and again in the row below, as it belongs to both strips. It
      // must be shadowed once only: a second pass over AttrWindow would go on from AttrShadow to
      // AttrShadowDark.
      EXPECT_EQ(AttributeAt(22, row), c.Shadow) << row;
      EXPECT_EQ(AttributeAt(23, row), c.Shadow) << row;
      EXPECT_EQ(CharacterAt(22, row), 'x');
    }
    EXPECT_EQ(AttributeAt(22, 5), c.Under);
    EXPECT_EQ(AttributeAt(24, 6), c.Under);
    // The row below, from left + 2; characters stay.
    for (int column = 12; column <= 22; ++column) EXPECT_EQ(AttributeAt(column, 9), c.Shadow) << column;
    EXPECT_EQ(AttributeAt(11, 9), c.Under);
    EXPECT_EQ(CharacterAt(15, 9), 'x');
    EXPECT_EQ(AttributeAt(15, 10), c.Under);
  }
}

TEST_F(ScreenTest, BoxWithoutInnerRowsHasNoSideBars) {
  FillArea(1, 1, 80, 25, '.', AttrWindow);
  CurrentAttribute = AttrWindow;
  // Top and bottom are adjacent rows, so no row is left between them for side bars, and row 7 must
  // stay as it was.
  DrawBox(10, 5, 14, 6, false);
  EXPECT_EQ(ScreenText(10, 5, 5), "\xDA\xC4\xC4\xC4\xBF");
  EXPECT_EQ(ScreenText(10, 6, 5), "\xC0\xC4\xC4\xC4\xD9");
  EXPECT_EQ(CharacterAt(10, 7), '.');
  // Top and bottom on one row: the bottom edge is drawn last.
  DrawBox(30, 8, 34, 8, false);
  EXPECT_EQ(ScreenText(30, 8, 5), "\xC0\xC4\xC4\xC4\xD9");
  // With top and bottom both 8, the inner rows would run from 9 to 7; a bar here would mean that
  // this empty range was drawn.
  EXPECT_EQ(CharacterAt(30, 9), '.');
}

TEST_F(ScreenTest, SetRowAttributeWithToBeforeFromChangesExactlyTheFirstCell) {
  FillArea(1, 1, 80, 25, 'a', AttrWindow);
  uint8_t before[VideoMemorySize];
  std::memcpy(before, VideoMemory, sizeof before);
  // The arguments are first column, last column, row. With 10 before 40, one cell is still
  // written, the one at column 40.
  SetRowAttribute(40, 10, 7, AttrStatus);
  int changed = 0;
  // Counts bytes, not cells, over the whole of video memory, so a stray write to a character or to
  // another row would show up too.
  for (int i = 0; i < VideoMemorySize; ++i) changed += VideoMemory[i] != before[i];
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(AttributeAt(40, 7), AttrStatus);

  SetRowAttribute(3, 6, 2, AttrKey);
  EXPECT_EQ(AttributeAt(2, 2), AttrWindow);
  for (int column = 3; column <= 6; ++column) EXPECT_EQ(AttributeAt(column, 2), AttrKey);
  EXPECT_EQ(AttributeAt(7, 2), AttrWindow);
  EXPECT_EQ(CharacterAt(4, 2), 'a');
}

TEST_F(ScreenTest, WriteAtCutsTo80AndRunsOnIntoTheNextRow) {
  FillArea(1, 1, 80, 25, '.', 0x07);
  // The text is cut to 80 characters before it is written; otherwise the last 20 would spill into
  // row 4.
  WriteAt(1, 3, std::string(100, 'Z'), AttrValue);
  EXPECT_EQ(ScreenText(1, 3, 80), std::string(80, 'Z'));
  EXPECT_EQ(CharacterAt(1, 4), '.');

  // The limit is on length, not on the row's edge: five characters fill columns 76 to 80 and the
  // other three go on at column 1 of row 6.
  WriteAt(76, 5, "abcdefgh", AttrNotice);
  EXPECT_EQ(ScreenText(76, 5, 5), "abcde");
  EXPECT_EQ(ScreenText(1, 6, 4), "fgh.");
  EXPECT_EQ(AttributeAt(3, 6), AttrNotice);
  EXPECT_EQ(CursorScreenColumn, 1);  // the cursor does not move

  // Past the end of video memory nothing is written (and nothing else is harmed).
  WriteAt(79, 25, "12345", AttrNotice);
  // Columns 79 and 80 of row 25 are the last two cells, so "345" has nowhere to go and is dropped.
  EXPECT_EQ(ScreenText(79, 25, 2), "12");
}

TEST_F(ScreenTest, FillAreaAndScrollArea) {
  // Each row is filled with its own digit, so after a scroll the text tells which row it came
  // from.
  for (int row = 1; row <= 6; ++row) FillArea(1, row, 10, row, static_cast<uint8_t>('0' + row), 0x07);
  FillArea(5, 7, 6, 6, '#', 0x07);  // bottom < top: nothing
  EXPECT_EQ(CharacterAt(5, 6), '6');

  // Up by one inside columns 2 to 4: row 2 takes the 3s of row 3, while its 2s at columns 1, 5 and
  // 6 stay. Row 5 is left blank in the given attribute.
  ScrollArea(2, 2, 4, 5, 1, 0x30, false);
  EXPECT_EQ(ScreenText(1, 2, 6), "233322");
  EXPECT_EQ(ScreenText(2, 4, 3), "555");
  EXPECT_EQ(ScreenText(2, 5, 3), "   ");
  EXPECT_EQ(AttributeAt(3, 5), 0x30);
  EXPECT_EQ(CharacterAt(2, 6), '6');

  // Down by two: rows 2 and 3, now holding 3s and 4s, move to rows 4 and 5. The 5s and the blank
  // row there are lost.
  ScrollArea(2, 2, 4, 5, 2, 0x40, true);
  EXPECT_EQ(ScreenText(2, 2, 3), "   ");
  EXPECT_EQ(ScreenText(2, 3, 3), "   ");
  EXPECT_EQ(ScreenText(2, 4, 3), "333");
  EXPECT_EQ(ScreenText(2, 5, 3), "444");
  EXPECT_EQ(AttributeAt(2, 2), 0x40);

  // Zero lines, exactly the area's height of four, and more than its height all blank the whole
  // area, and still nothing outside it.
  for (int lines : {0, 4, 9}) {
    FillArea(2, 2, 4, 5, 'q', 0x07);
    ScrollArea(2, 2, 4, 5, lines, 0x50, false);
    for (int row = 2; row <= 5; ++row) EXPECT_EQ(ScreenText(2, row, 3), "   ") << lines;
    EXPECT_EQ(CharacterAt(1, 3), '3');
  }
}

TEST_F(ScreenTest, MonochromeFromTerminalOrNoColor) {
  // The variable may be set in the environment the tests are started from, which would make the
  // first checks fail.
  unsetenv("NO_COLOR");
  EXPECT_FALSE(IsMonochrome());
  EXPECT_EQ(PaletteAttribute(AttrAlert), AttrAlert);
  // An empty value counts as not set; only a value with text in it turns colour off.
  setenv("NO_COLOR", "", 1);
  EXPECT_FALSE(IsMonochrome());
  setenv("NO_COLOR", "1", 1);
  EXPECT_TRUE(IsMonochrome());
  unsetenv("NO_COLOR");
  // The variable is gone again here, so this time monochrome comes from the terminal alone, which
  // is installed without colour.
  InstallFakeTerminal(true, false);
  EXPECT_TRUE(IsMonochrome());
  DetectScreen();
  EXPECT_EQ(VideoSegment, 0xB000);
  for (uint8_t attribute : {AttrDialog, AttrDialogNote, AttrKey, AttrAlert})
    EXPECT_EQ(PaletteAttribute(attribute), AttrStatus);
  // Hidden text must not become AttrStatus like the four above, or it would be readable; 0x00 is
  // black on black.
  EXPECT_EQ(PaletteAttribute(AttrHidden), 0x00);
  EXPECT_EQ(PaletteAttribute(AttrWindow), AttrWindow);
}

TEST_F(ScreenTest, CursorShapesReachTheTerminal) {
  DetectScreen();
  struct Case {
    void (*Apply)();
    CursorLook Look;
  };
  for (Case c : {Case{HideCursor, CursorLook::Hidden}, Case{BlockCursor, CursorLook::Block},
                 Case{RestoreCursor, CursorLook::Normal}}) {
    c.Apply();
    // The terminal learns of a new cursor look when the screen is presented, so LastLook is
    // compared only after this call.
    PresentScreen();
    EXPECT_EQ(FakeTerminal.LastLook, c.Look);
  }
  BlockCursor();
  // The shape itself is current as soon as BlockCursor returns, without a present.
  EXPECT_EQ(CurrentCursorShape().First, 0);
  EXPECT_EQ(CurrentCursorShape().Last, 13);
}

TEST_F(ScreenTest, SaveAndRestoreScreen) {
  FillArea(1, 1, 80, 25, 'o', 0x1E);
  ScreenImage image;
  SaveScreen(image);
  // Wipes characters and attributes alike, so the checks below pass only if the image brings both
  // back, up to the last cell of video memory.
  FillArea(1, 1, 80, 25, ' ', 0x00);
  RestoreScreen(image);
  EXPECT_EQ(ScreenText(1, 25, 80), std::string(80, 'o'));
  EXPECT_EQ(AttributeAt(80, 25), 0x1E);
}

}  // namespace
