// The new-mail scan after the sort: one walk through the new headers in file order (board by
// board, oldest first) that announces the first unreceived message to the sysop in each board,
// moves the first user's last-read pointer of that board back to just before it (or, with
// FrontDoor's MarkAllRead, puts every board's pointer on its newest message) and writes the table
// into LASTREAD.NEW, together with the other users' tables, whose pointers only follow their
// messages to the new numbers. Esc during an announcement silences the announcements of the boards
// after it; their pointers are set all the same.
//
// The walk is made as the writing pass appends each header to MSGHDR.NEW, so the file is not read
// back: it keeps only what the scan will show and set (each new folder box, each board's first new
// mail to the sysop, each board's newest number), and the scan plays that back once the new files
// are on the disk.
#include "sortphase/new_mail_scan.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/frontdoor_setup.h"
#include "core/run_state.h"
#include "msgbase/file_set_names.h"
#include "msgbase/message_files.h"
#include "msgbase/new_files.h"
#include "msgbase/records.h"
#include "platform/files/dos_fs.h"
#include "sortphase/renumbering.h"
#include "sortphase/sort_state.h"
#include "sortview/new_mail_display.h"
#include "sortview/progress.h"
#include "support/text_utils.h"

namespace {

constexpr int CopyBytes = 64 * LastReadTableSize;

// One step of the walk that the scan plays back: a new folder box, or a board's first unreceived
// message to the sysop (the one its pointer goes back to and that is announced).
struct ScanStep {
  uint8_t Board = 0;
  bool NewMail = false;
  int16_t Number = 0;  // of the new mail
};

// The walk as the writing pass makes it. Invariant: Steps hold every header appended since
// BeginNewMailWalk in file order; NewestNumber[b - 1] is board b's last number so far (0: none).
struct NewMailWalk {
  bool Kept = false;  // only a run with LASTREAD.BBS scans
  int LastBoard = 0;
  bool Announced = false;
  Text Sysop;  // the sysop's name in capitals
  std::vector<ScanStep> Steps;
  int16_t NewestNumber[BoardCount] = {};
};
NewMailWalk Walk;

bool ToSysop(const uint8_t* toName) {
  const int length = std::min<int>(toName[0], MsgToIdxRecordSize - 1);
  if (length != Walk.Sysop.Length()) return false;
  for (int i = 0; i < length; ++i) {
    if (UpperChar(toName[1 + i]) != static_cast<uint8_t>(Walk.Sysop.Chars[i])) return false;
  }
  return true;
}

void PlayStep(const ScanStep& step, bool& quiet) {
  if (!step.NewMail) {
    ShowFolderBox(step.Board);
    return;
  }
  // Readers count the pointer's own message as read and open a board after it, so the pointer
  // goes to just before the new mail, and never forward: that would mark unread mail as read. A
  // pointer of 0 or below already shows the whole board as new. With MarkAllRead the sysop has
  // asked for every board read to its newest message, which the pointer keeps.
  if (BoardInTables(step.Board) && !FrontDoorSetup.MarkAllRead) {
    int16_t& pointer = LastReadPointers.LastRead[step.Board - 1];
    pointer = std::min(pointer, static_cast<int16_t>(step.Number - 1));
  }
  if (!quiet) quiet = !AnnounceNewMail(step.Board);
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
  if (!RecordOpenForReading(old, oldPath, 1)) return;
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

void BeginNewMailWalk() {
  Walk.Kept = RunState.HasLastRead;
  Walk.LastBoard = 0;
  Walk.Announced = false;
  Walk.Sysop = UpperText(FrontDoorSetup.SysopName.View());
  Walk.Steps.clear();
  std::memset(Walk.NewestNumber, 0, sizeof Walk.NewestNumber);
}

void NoteNewHeader(const uint8_t* header, int16_t number) {
  if (!Walk.Kept) return;
  const int board = EncodedHdrBoard(header);
  if (BoardInTables(board)) Walk.NewestNumber[board - 1] = number;
  if (board > Walk.LastBoard) {
    Walk.LastBoard = board;
    Walk.Steps.push_back(ScanStep{static_cast<uint8_t>(board), false, 0});
    Walk.Announced = false;
  }
  if (Walk.Announced || (EncodedHdrAttributes(header) & AttrReceivedBit) != 0) return;
  if (!ToSysop(EncodedHdrToName(header))) return;
  Walk.Steps.push_back(ScanStep{static_cast<uint8_t>(board), true, number});
  Walk.Announced = true;
}

void ScanNewMail() {
  RunOptions.BriefDisplay = false;  // the folder box shows in either display mode
  ShowNewMailSearch(FrontDoorSetup.SysopName.View());
  FrontDoorSetup.SysopName = UpperText(FrontDoorSetup.SysopName.View());
  bool quiet = false;  // Esc ended an announcement: the boards after it are not announced
  for (const ScanStep& step : Walk.Steps) PlayStep(step, quiet);
  if (FrontDoorSetup.MarkAllRead) {
    for (int board = 1; board <= BoardCount; ++board) {
      if (Walk.NewestNumber[board - 1] != 0) LastReadPointers.LastRead[board - 1] = Walk.NewestNumber[board - 1];
    }
  }
  Walk.Steps = std::vector<ScanStep>();
  EndNewMailSearch();
  WriteNewLastRead();
}
