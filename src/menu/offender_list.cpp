// The list of known offenders from the option menu: the sorted file in a window anchored to the
// menu's bar, five lines a page, then the offer to print it.
#include "menu/offender_list.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/frontdoor_setup.h"
#include "dates/date_time.h"
#include "menu/line_editor.h"
#include "menu/menu_context.h"
#include "netmail/base_spelling.h"
#include "netmail/offender_db.h"
#include "netmail/offender_print.h"
#include "platform/files/dos_fs.h"
#include "platform/system/dos_memory.h"
#include "support/text_utils.h"
#include "ui/console.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace {

const char SortingNotice[] = "Wait a few seconds while sorting the stuff";
const char PageHint[] = "Hit [enter] to continue or [esc] to quit";
const char PrintQuestion[] = "List the contents of this file to the printer [y,N]?";
const char PrinterReady[] = "Make sure the printer is ready. Hit [enter] to start, [esc] to abort";
const char Printing[] = "Wait while printing...";
const char Spooled[] = "The list went to the print spooler (lp)";
const char WrittenTo[] = "No print spooler: the list is in ";
const char NotPrinted[] = "Unable to print the list to ";
const char RewriteName[] = "ZELVORA.$$$";
constexpr int PageLines = 5;
// One node of the list as the heap accounts it: the record and a link.
constexpr int32_t NodeBytes = OffenderRecordSize + 4;
// The widest window whose shadow stays on the screen, and the lowest bar row it fits under.
constexpr int WidestWindow = 73;
constexpr int LowestAnchorRow = 15;
constexpr int StatusSeconds = 3;

void ShowStatusCentred(const std::string& text) {
  ClearStatusLine();
  std::string shown = text.substr(0, 80);
  WriteAt(static_cast<int>(80 - shown.size()) / 2 + 1, 25, shown, AttrStatus);
}

int ContentWidth(const OffenderRecord& record) {
  return record.Name.Length() + record.Address.Length() + record.DateText.Length() + 4;
}

// The sorted records go to a new file, which replaces the old one only when it is whole on the
// disk; on any failure the old file stays as it was (unsorted, complete).
void RewriteSorted(const std::string& fileName, const std::vector<OffenderRecord>& records) {
  std::string tempName = InBaseDirectory(RewriteName);
  RecordFile file;
  if (!RecordCreate(file, tempName, OffenderRecordSize)) return;
  bool written = true;
  for (const OffenderRecord& record : records) {
    uint8_t bytes[OffenderRecordSize] = {};
    EncodeOffender(record, bytes);
    if (RecordWrite(file, bytes, 1) != 1) {
      written = false;
      break;
    }
  }
  written = RecordFlush(file) && written;
  if (!RecordClose(file) || !written || !DosRenameFile(tempName, fileName)) {
    DosDeleteFile(tempName);
    return;
  }
  DosSyncDirectory(FrontDoorSetup.QuickBbsPath.View());
}

// A stranger's text written with WriteText: the codes that move the cursor or ring the bell
// there are shown as "?", so that a name cannot break the window.
std::string WindowSafe(std::string_view text) {
  std::string safe(text);
  for (char& c : safe)
    if (c == 0x07 || c == 0x08 || c == 0x0A || c == 0x0D) c = '?';
  return safe;
}

std::string ListLine(const OffenderRecord& record, int w) {
  std::string head = record.Name.Str() + ", " + record.Address.Str();
  std::string date = record.DateText.Str();
  int room = w - 3 - static_cast<int>(date.size()) - 1;
  if (static_cast<int>(head.size()) > room) head.resize(static_cast<size_t>(room < 0 ? 0 : room));
  int blanks = w - 3 - static_cast<int>(head.size()) - static_cast<int>(date.size());
  return WindowSafe(head + std::string(static_cast<size_t>(blanks < 1 ? 1 : blanks), ' ') + date);
}

void ShowKeyHint(const char* text, int column, int enterColumn, int escColumn) {
  ClearStatusLine();
  WriteAt(column, 25, text, AttrStatus);
  WriteAt(enterColumn, 25, "enter", MenuContext.KeyColour);
  WriteAt(escColumn, 25, "esc", MenuContext.KeyColour);
}

// Pages of five; Enter scrolls on to the next page, Esc ends the listing.
void ListRecords(const std::vector<OffenderRecord>& records, int w) {
  for (size_t i = 0; i < records.size(); ++i) {
    WriteText(ListLine(records[i], w));
    if (i + 1 == records.size()) break;
    if ((i + 1) % PageLines != 0) {
      WriteLineEnd();
      continue;
    }
    bool extended = false;
    if (ReadChoice(MakeKeySet({KeyEnter, KeyEsc}), extended) == KeyEsc) break;
    WriteLineEnd();
  }
}

bool OperatorWantsPrint() {
  ClearStatusLine();
  WriteAt(15, 25, PrintQuestion, AttrStatus);
  BlockCursor();
  MoveCursor(64, 25);
  bool extended = false;
  uint8_t answer = ReadChoice(MakeKeySet({KeyEnter, KeyEsc, 'Y', 'N'}), extended);
  HideCursor();
  if (answer != 'Y') return false;
  ShowKeyHint(PrinterReady, 7, 44, 62);
  return ReadChoice(MakeKeySet({KeyEnter, KeyEsc}), extended) == KeyEnter;
}

void PrintRecords(const std::vector<OffenderRecord>& records, const std::string& displayName) {
  ShowStatusCentred(Printing);
  std::string text = PrintedOffenderList(records, displayName, CurrentDateTimeText().View());
  std::string fallback = InBaseDirectory("ZELVORA.PRN");
  PrintOutcome outcome = PrintListing(text, fallback);
  std::string shownFallback = DisplayPath(FrontDoorSetup.QuickBbsPath.Str() + "\\ZELVORA.PRN").Str();
  if (outcome == PrintOutcome::Spooled) ShowStatusCentred(Spooled);
  if (outcome == PrintOutcome::WrittenToFile) ShowStatusCentred(WrittenTo + shownFallback);
  if (outcome == PrintOutcome::Failed) ShowStatusCentred(NotPrinted + shownFallback);
  WaitOrKey(StatusSeconds);
}

}  // namespace

void ShowOffenderList() {
  std::string fileName = OffenderFileName();
  std::string displayName = DisplayPath(FrontDoorSetup.QuickBbsPath.Str() + "\\ZELVORA.DAT").Str();
  std::vector<OffenderRecord> records;
  if (!ReadOffenders(fileName, records)) FatalFileError("Unable to open " + displayName, fileName);

  ClearStatusLine();
  if (records.size() > 1) WriteAt(20, 25, SortingNotice, AttrStatus);
  int32_t mark = HeapMark();
  int c = 0;
  for (const OffenderRecord& record : records) {
    if (!HeapTake(NodeBytes)) {
      HeapReleaseTo(mark);
      FatalError(FaultMessage(203));
    }
    c = std::max(c, ContentWidth(record));
  }
  if (records.size() > 1) {
    SortOffenders(records);
    RewriteSorted(fileName, records);
  }
  HeapReleaseTo(mark);

  std::string title = std::string("\xB4 ") + displayName + " \xC3";
  int w = std::min(std::max(c + 4, static_cast<int>(title.size()) + 4), WidestWindow);
  if (static_cast<int>(title.size()) > w - 4) title.resize(static_cast<size_t>(w - 4));
  int x = (80 - w) / 2 + 1;
  int r = std::min<int>(MenuContext.MenuRow, LowestAnchorRow);
  CurrentAttribute = MenuContext.DialogColour;
  DrawBox(x, r + 2, x + w, r + 8, true);
  WriteAt(x + 2, r + 2, title, MenuContext.DialogColour);

  ShowKeyHint(PageHint, 21, 26, 49);
  SetWindow(x + 2, r + 3, x + w - 1, r + 7);
  ClearWindow();
  ListRecords(records, w);
  SetWindow(1, 1, 80, 25);

  if (OperatorWantsPrint()) PrintRecords(records, displayName);
}
