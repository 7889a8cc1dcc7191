// The menu's colours on a colour and on a monochrome screen.
#include "menu/menu_context.h"

#include <gtest/gtest.h>

#include "fixtures/fake_terminal.h"
#include "ui/screen.h"

// Installs a colour and then a monochrome fake terminal and calls SetMenuColours after each,
// because MenuContext has to be filled again for the new screen. On monochrome the three visible
// roles share AttrStatus, and hidden text gets 0x00.
TEST(MenuContextTest, ColoursFollowTheScreen) {
  InstallFakeTerminal(true, true);
  SetMenuColours();
  EXPECT_EQ(MenuContext.DialogColour, AttrDialog);
  EXPECT_EQ(MenuContext.NoteColour, AttrDialogNote);
  EXPECT_EQ(MenuContext.KeyColour, AttrKey);
  EXPECT_EQ(MenuContext.HiddenColour, AttrHidden);
  InstallFakeTerminal(true, false);
  SetMenuColours();
  EXPECT_EQ(MenuContext.DialogColour, AttrStatus);
  EXPECT_EQ(MenuContext.NoteColour, AttrStatus);
  EXPECT_EQ(MenuContext.KeyColour, AttrStatus);
  EXPECT_EQ(MenuContext.HiddenColour, 0x00);
  RemoveFakeTerminal();
}
