// The new-mail scan after the sort: one walk through MSGHDR.NEW in file order (board by board,
// oldest first) that announces the first unreceived message to the sysop in each board, points
// the first user's last-read pointer of that board at it (or, with FrontDoor's MarkAllRead, at the
// newest message of every board) and writes the table into LASTREAD.NEW, together with the other
// users' tables, whose pointers only follow their messages to the new numbers.
#include <string>

#include "msgbase/file_set.h"
#include "msgbase/file_set_names.h"
#include "msgbase/message_files.h"
#include "msgbase/progress.h"
#include "msgbase/records.h"
#include "msgbase/renumbering.h"
#include "msgbase/sort_state.h"
#include "platform/dos_fs.h"
#include "run/fatal.h"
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

constexpr int HeadersPerRead = 64;
constexpr int CopyBytes = 64 * LastReadTableSize;

struct ScanState {
  int LastBoard = 0;
  bool Announced = false;
};

std::string InBase(const std::string& name) { return FrontDoorSetup.QuickBbsPath.Str() + "\\" + name; }

bool BoardInTable(int board) { return board >= 1 && board <= BoardCount; }

void ShowSearchLine() {
  const auto& sysop = FrontDoorSetup.SysopName;
  ClearStatusLine();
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

// Every whole record of bytes with its pointers moved to the new numbers.
void RemapUsers(uint8_t* bytes, int records) {
  for (int i = 0; i < records; ++i) {
    LastReadTable table;
    DecodeLastRead(bytes + i * LastReadTableSize, table);
    RemapLastRead(table);
    EncodeLastRead(table, bytes + i * LastReadTableSize);
  }
}

// The records after the first, streamed: every whole record remapped, a partial record at the end
// copied as it stands. Chunks are whole records, so every chunk but the last starts and ends on a
// record boundary. False when anything could not be read or written.
bool CopyOtherUsers(RecordFile& old, RecordFile& fresh) {
  static uint8_t bytes[CopyBytes];
  int64_t remaining = RecordCount(old) - LastReadTableSize;
  if (remaining > 0 && !RecordSeek(old, LastReadTableSize)) return false;
  while (remaining > 0) {
    int wanted = remaining < CopyBytes ? static_cast<int>(remaining) : CopyBytes;
    if (RecordRead(old, bytes, wanted) != wanted) return false;
    RemapUsers(bytes, wanted / LastReadTableSize);
    if (RecordWrite(fresh, bytes, wanted) != wanted) return false;
    remaining -= wanted;
  }
  return true;
}

// A copy of LASTREAD.BBS whose first record is the new table and whose other users' pointers
// follow their messages too. Written, like the message files, through a .NEW file that is on the
// disk before the rotation replaces the old one with it. A failed write removes the copy: the old
// base and its table stay as they were.
void WriteNewLastRead() {
  const FileSetNamesRecord& names = FileSetNames[LastReadTableFile];
  std::string oldPath = InBase(names.Bbs);
  std::string newPath = InBase(names.New);
  // Byte files, so that a partial record at the end is copied as it stands.
  RecordFile old;
  if (!RecordOpen(old, oldPath, 1)) return;
  RecordFile fresh;
  if (!RecordCreate(fresh, newPath, 1)) {
    RecordClose(old);  // only read from
    ForgetRenumbering();
    CreateFailed(FileSetName(LastReadTableFile, "NEW"));
  }
  uint8_t first[LastReadTableSize];
  EncodeLastRead(LastReadPointers, first);
  bool written = RecordWrite(fresh, first, LastReadTableSize) == LastReadTableSize && CopyOtherUsers(old, fresh);
  written = RecordFlush(fresh) && written;
  written = RecordClose(fresh) && written;
  RecordClose(old);  // only read from
  ForgetRenumbering();
  if (!written) {
    if (!DosDeleteFile(newPath)) {
      // Left for the next run, whose sort phase removes it.
    }
    WriteFailed(FileSetName(LastReadTableFile, "NEW"));
  }
  NewLastReadReady = true;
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
  WriteNewLastRead();
}
