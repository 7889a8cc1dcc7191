// The menu's shared record and its colour rule (see menu_context.h).
#include "menu/menu_context.h"

#include "ui/screen.h"

MenuContextRecord MenuContext;

void SetMenuColours() {
  if (IsMonochrome()) {
    MenuContext.DialogColour = AttrStatus;
    MenuContext.NoteColour = AttrStatus;
    MenuContext.KeyColour = AttrStatus;
    MenuContext.HiddenColour = 0x00;
    return;
  }
  MenuContext.DialogColour = AttrDialog;
  MenuContext.NoteColour = AttrDialogNote;
  MenuContext.KeyColour = AttrKey;
  MenuContext.HiddenColour = AttrHidden;
}
