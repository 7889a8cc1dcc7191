// The new-mail scan after the sort: one walk through MSGHDR.NEW in file order (board by board,
// oldest first) that announces the first unreceived message to the sysop in each board, points
// the first user's last-read pointer of that board at it (or, with FrontDoor's MarkAllRead, at the
// newest message of every board) and writes the table back to LASTREAD.BBS.
#include <string>

#include "msgbase/file_set.h"
#include "msgbase/message_files.h"
#include "msgbase/progress.h"
#include "msgbase/records.h"
#include "msgbase/sort_state.h"
#include "platform/dos_fs.h"
#include "run/frontdoor.h"
#include "run/run_state.h"
#include "run/sound_window.h"
#include "support/text_utils.h"
#include "ui/console.h"
#include "ui/screen.h"
#include "ui/sound.h"

namespace {

const char SearchingText[] = "Searching for new mail addressed to ";
const char NewMailText[] = "New echomail message found in board #";
const char LastReadFileName[] = "LASTREAD.BBS";

constexpr int HeadersPerRead = 64;

struct ScanState {
  int LastBoard = 0;
  bool Announced = false;
};

bool BoardInTable(int board) { return board >= 1 && board <= BoardCount; }

void ShowSearchLine() {
  const auto& sysop = FrontDoorSetup.SysopName;
  FillArea(1, 25, 80, 25, ' ', AttrStatus);
  WriteAt((80 - (sysop.Length() + 37)) / 2 + 1, 25, SearchingText + sysop.Str(), AttrStatus);
}

void AnnounceNewMail(int board) {
  FillArea(1, 10, 80, 16, GlyphDesktop, AttrWindow);
  CurrentAttribute = AttrErrorFrame;
  DrawBox(19, 12, 62, 14, true);
  WriteAt(21, 13, NewMailText + NumberText(board, 3).Str(), PaletteAttribute(AttrAlert));
  if (SoundAllowed()) NewMailTune();
  Pause(500);
}

void ScanHeader(const MsgHdrRecord& header, ScanState& scan) {
  int board = header.BoardNumber;
  if (FrontDoorSetup.MarkAllRead && BoardInTable(board)) LastReadPointers.LastRead[board - 1] = header.Number;
  if (board > scan.LastBoard) {
    scan.LastBoard = board;
    ShowFolderBox(board);
    scan.Announced = false;
  }
  if (scan.Announced || (header.Attributes & AttrReceivedBit) != 0) return;
  if (UpperText(header.ToName.View()).View() != FrontDoorSetup.SysopName.View()) return;
  if (BoardInTable(board)) LastReadPointers.LastRead[board - 1] = header.Number;
  AnnounceNewMail(board);
  scan.Announced = true;
}

// The other users' records stay as they are. The table is on the disk before the rotation.
void WriteBackLastRead() {
  RecordFile file;
  if (!RecordOpen(file, FrontDoorSetup.QuickBbsPath.Str() + "\\" + LastReadFileName, LastReadTableSize)) return;
  uint8_t bytes[LastReadTableSize];
  EncodeLastRead(LastReadPointers, bytes);
  bool written = RecordSeek(file, 0) && RecordWrite(file, bytes, 1) == 1 && RecordFlush(file);
  bool closed = RecordClose(file);
  if (!written || !closed) WriteFailed(LastReadFileName);
}

}  // namespace

void ScanNewMail() {
  RunOptions.BriefDisplay = false;  // the folder box shows in either display mode
  ShowSearchLine();
  FrontDoorSetup.SysopName = UpperText(FrontDoorSetup.SysopName.View());
  ScanState scan;
  static uint8_t bytes[HeadersPerRead * MsgHdrRecordSize];
  // A header file that cannot be read any further ends the scan where it stands.
  if (RecordSeek(MessageFiles.NewHdr, 0)) {
    int got;
    while ((got = RecordRead(MessageFiles.NewHdr, bytes, HeadersPerRead)) > 0) {
      for (int i = 0; i < got; ++i) {
        MsgHdrRecord header;
        DecodeMsgHdr(bytes + i * MsgHdrRecordSize, header);
        ScanHeader(header, scan);
      }
      if (got < HeadersPerRead) break;
    }
  }
  FillArea(1, 10, 80, 23, GlyphDesktop, AttrWindow);
  WriteBackLastRead();
}
