// The new-mail scan's screen (see new_mail_display.h).
#include "sortview/new_mail_display.h"

#include <string>

#include "core/sound_window.h"
#include "support/text_utils.h"
#include "ui/console.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/sound.h"

namespace {

// Shows the search line, then a box per announcement, and finally clears the area.
// AnnounceNewMail's result tells the caller whether to go on announcing.
const char SearchingText[] = "Searching for new mail addressed to ";
const char NewMailText[] = "New echomail message found in board #";
constexpr int AnnouncementMilliseconds = 500;  // after the tune

}  // namespace

void ShowNewMailSearch(std::string_view sysopName) {
  int length = static_cast<int>(sysopName.size());
  ClearStatusLine();
  WriteAt((80 - (length + 37)) / 2 + 1, 25, SearchingText + std::string(sysopName), AttrStatus);
}

bool AnnounceNewMail(int board) {
  FillArea(1, 10, 80, 16, GlyphDesktop, AttrWindow);
  CurrentAttribute = AttrErrorFrame;
  DrawBox(19, 12, 62, 14, true);
  // The text takes 37 + 3 = 40 cells, columns 21 to 60, inside the frame at 19 and 62.
  WriteAt(21, 13, NewMailText + NumberText(board, 3).Str(), PaletteAttribute(AttrAlert));
  bool keyed = SoundAllowed() && NewMailTune();
  // A key that ended the tune is fetched here and skips the pause; otherwise the pause supplies
  // the key.
  uint8_t key = keyed ? TakeWaitingKey() : NoticePause(AnnouncementMilliseconds);
  return key != KeyEsc;
}

void EndNewMailSearch() { FillArea(1, 10, 80, 23, GlyphDesktop, AttrWindow); }
