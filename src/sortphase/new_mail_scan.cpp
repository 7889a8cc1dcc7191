// The new-mail scan after the sort: one walk through MSGHDR.NEW in file order (board by board,
// oldest first) that announces the first unreceived message to the sysop in each board, moves the
// first user's last-read pointer of that board back to just before it (or, with FrontDoor's
// MarkAllRead, puts every board's pointer on its newest message) and writes the table into
// LASTREAD.NEW, together with the other users' tables, whose pointers only follow their messages
// to the new numbers. Esc during an announcement silences the announcements of the boards after
// it; their pointers are set all the same.
#include "sortphase/new_mail_scan.h"

#include <algorithm>
#include <string>

#include "core/fatal.h"
#include "core/frontdoor_setup.h"
#include "core/run_state.h"
#include "msgbase/file_set_names.h"
#include "msgbase/message_files.h"
#include "msgbase/new_files.h"
#include "msgbase/records.h"
#include "platform/dos_fs.h"
#include "sortphase/renumbering.h"
#include "sortphase/sort_state.h"
#include "sortview/new_mail_display.h"
#include "sortview/progress.h"
#include "support/text_utils.h"

namespace {

// 96 KB a read: the walk covers a header file of megabytes, just written and still in memory.
constexpr int HeadersPerRead = 512;
constexpr int CopyBytes = 64 * LastReadTableSize;

struct ScanState {
  int LastBoard = 0;
  bool Announced = false;
  bool Quiet = false;  // Esc ended an announcement: the boards after it are not announced
};

void ScanHeader(const MsgHdrRecord& header, ScanState& scan) {
  int board = header.BoardNumber;
  if (FrontDoorSetup.MarkAllRead && BoardInTables(board)) LastReadPointers.LastRead[board - 1] = header.Number;
  if (board > scan.LastBoard) {
    scan.LastBoard = board;
    ShowFolderBox(board);
    scan.Announced = false;
  }
  if (scan.Announced || (header.Attributes & AttrReceivedBit) != 0) return;
  if (UpperText(header.ToName.View()).View() != FrontDoorSetup.SysopName.View()) return;
  // Readers count the pointer's own message as read and open a board after it, so the pointer
  // goes to just before the new mail, and never forward: that would mark unread mail as read. A
  // pointer of 0 or below already shows the whole board as new. With MarkAllRead the sysop has
  // asked for every board read to its newest message, which the pointer keeps.
  if (BoardInTables(board) && !FrontDoorSetup.MarkAllRead) {
    int16_t& pointer = LastReadPointers.LastRead[board - 1];
    pointer = std::min(pointer, static_cast<int16_t>(header.Number - 1));
  }
  if (!scan.Quiet) scan.Quiet = !AnnounceNewMail(board);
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
  std::string oldPath = BaseFilePath(LastReadTableFile, "BBS");
  std::string newPath = BaseFilePath(LastReadTableFile, "NEW");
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
  NewFiles.Ready[LastReadTableFile] = true;
}

}  // namespace

void ScanNewMail() {
  RunOptions.BriefDisplay = false;  // the folder box shows in either display mode
  ShowNewMailSearch(FrontDoorSetup.SysopName.View());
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
  EndNewMailSearch();
  WriteNewLastRead();
}
