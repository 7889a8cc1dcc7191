// The message age editor (see message_age_editor.h). The cut-off itself is the one rule of
// dates/message_age.h that the command line's message age uses too.
#include "menu/message_age_editor.h"

#include <string>

#include "core/run_state.h"
#include "core/sound_window.h"
#include "dates/message_age.h"
#include "menu/line_editor.h"
#include "menu/menu_context.h"
#include "platform/system/dos_clock.h"
#include "support/text_utils.h"
#include "ui/console.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/sound.h"

namespace {

void ShowStatus(int column, const std::string& text) {
  ClearStatusLine();
  WriteAt(column, 25, text, AttrStatus);
}

void ShowDaysHint() { ShowStatus(13, "Enter number of days [1 to 3650] to keep in message base."); }

// The number of days typed, 0 when the operator gave up (Esc, an empty field or 0). The text
// opens as a proposal; a number of days above the limit is refused with the reason and stays in
// the field for correcting.
uint16_t ReadDays(std::string& text, int row) {
  KeySet digits = MakeKeySet({});
  AddKeyRange(digits, '0', '9');
  const KeySet ending = MakeKeySet({KeyEnter, KeyEsc});
  FieldOpening opening = FieldOpening::Proposal;
  for (;;) {
    uint8_t key = EditLine(text, 4, 46, row, digits, ending, CurrentAttribute, CurrentAttribute, opening);
    if (key == KeyEsc || text.empty()) return 0;
    int32_t days = 0;
    TextToInteger(text, days);
    if (days <= 0) return 0;
    if (days <= MessageAgeMaxDays) return static_cast<uint16_t>(days);
    if (SoundAllowed()) Siren();
    MenuContext.PurgeDateText = "";
    ShowRefusalReason("1 to " + NumberText(MessageAgeMaxDays, 0).Str() + " days");
    ShowDaysHint();
    opening = FieldOpening::Typed;
  }
}

}  // namespace

void MessageAgeEditor() {
  CurrentAttribute = MenuContext.DialogColour;
  int r = MenuContext.MenuRow;
  DrawBox(25, r + 2, 56, r + 4, true);
  WriteAt(27, r + 3, "enter message age:      days", MenuContext.DialogColour);
  std::string text = NumberText(DosNow().Day, 0).Str();
  MenuContext.PurgeDateText = "";
  const KeySet answers = MakeKeySet({KeyEnter, KeyEsc, 'N', 'Y'});
  PurgeCutOffRecord cutOff;
  for (;;) {
    ShowDaysHint();
    uint16_t days = ReadDays(text, r + 3);
    if (days == 0) return;
    cutOff = PurgeCutOffFor(days);
    MenuContext.PurgeDateText = cutOff.DateText;
    ShowStatus(12, "All messages before " + MenuContext.PurgeDateText.Str() + " will be lost, correct [Y,n]?");
    // Enter means yes and the older messages go: only a key typed after the question counts.
    FlushKeyboard();
    bool extended = false;
    uint8_t key = ReadChoice(answers, extended);
    if (key == KeyEsc) return;
    if (key != 'N') break;
  }
  ApplyPurgeCutOff(cutOff);
}

void ApplyPurgeCutOff(const PurgeCutOffRecord& cutOff) {
  RunOptions.PurgeBefore = cutOff.Stamp;
  RunOptions.PackText = true;
  MenuContext.PurgeDateText = cutOff.DateText;
}
