// The frame of the sort phase (see sort_phase.h): loads what the passes read, takes the reader lock,
// opens the old files, creates the new ones, runs one of the sort variants and the new-mail scan,
// and puts the new files on the disk before it closes them.
#include "sortphase/sort_phase.h"

#include <string>

#include "core/board_limits.h"
#include "core/fatal.h"
#include "core/frontdoor_setup.h"
#include "core/run_state.h"
#include "dates/date_window.h"
#include "frontdoor/frontdoor_files.h"
#include "msgbase/export_lists.h"
#include "msgbase/file_set_names.h"
#include "msgbase/message_files.h"
#include "msgbase/new_files.h"
#include "msgbase/reader_lock.h"
#include "msgbase/records.h"
#include "platform/files/dos_fs.h"
#include "sortphase/brief_sort.h"
#include "sortphase/header_norm.h"
#include "sortphase/message_selection.h"
#include "sortphase/new_mail_scan.h"
#include "sortphase/reply_links.h"
#include "sortphase/sort_failures.h"
#include "sortphase/sort_state.h"
#include "sortphase/text_copy.h"
#include "sortphase/verbose_sort.h"
#include "sortview/progress.h"
#include "support/file_utils.h"
#include "support/text_utils.h"
#include "support/unwind_guard.h"

namespace {

const char OpenOldMessage[] = "Unable to open the QuickBBS message files";
const char ReplacementFileName[] = "ZELVORA.TXT";

struct NewFile {
  FileSetKind Kind;
  RecordFile* File;
  int RecordSize;
};

// The new files in the order of their creation; MSGTXT.NEW only when packing.
const NewFile CreatedFiles[MessageFileKinds] = {
    {MsgInfoFile, &MessageFiles.NewInfo, MsgInfoRecordSize},
    {MsgIdxFile, &MessageFiles.NewIdx, MsgIdxRecordSize},
    {MsgToIdxFile, &MessageFiles.NewToIdx, MsgToIdxRecordSize},
    {MsgHdrFile, &MessageFiles.NewHdr, MsgHdrRecordSize},
    {MsgTxtFile, &MessageFiles.NewTxt, MsgTxtBlockSize},
};

int NewFileCount() { return RunOptions.PackText ? MessageFileKinds : MessageFileKinds - 1; }

std::string BaseDirectory() { return FrontDoorSetup.QuickBbsPath.Str(); }

// The first user's pointers; all zero when there is no table to read.
void ReadLastReadTable() {
  LastReadPointers = LastReadTable();
  if (!RunState.HasLastRead) return;
  RecordFile file;
  if (!RecordOpenForReading(file, BaseFilePath(LastReadTableFile, "BBS"), LastReadTableSize)) return;
  uint8_t bytes[LastReadTableSize];
  if (RecordRead(file, bytes, 1) == 1) DecodeLastRead(bytes, LastReadPointers);
  RecordClose(file);  // only read from
}

bool OpenOld(RecordFile& file, FileSetKind kind, int recordSize) {
  return RecordOpenForReading(file, BaseFilePath(kind, "BBS"), recordSize);
}

// The old MSGINFO record, for the progress displays; its file is closed again at once.
void OpenOldFiles() {
  RecordFile info;
  bool opened = OpenOld(info, MsgInfoFile, MsgInfoRecordSize);
  opened = OpenOld(MessageFiles.OldIdx, MsgIdxFile, MsgIdxRecordSize) && opened;
  opened = OpenOld(MessageFiles.OldHdr, MsgHdrFile, MsgHdrRecordSize) && opened;
  // Read for the reply links too; without packing a text file that does not open only links nothing.
  const bool textOpened = OpenOld(MessageFiles.OldTxt, MsgTxtFile, MsgTxtBlockSize);
  if (RunOptions.PackText) opened = textOpened && opened;
  if (!opened) FatalLastFileError(OpenOldMessage);

  RunCounters.ProgressStep = ProgressStepOf(RunCounters.MessageCount);
  uint8_t bytes[MsgInfoRecordSize] = {};
  OldMsgInfo = MsgInfoRecord();
  // A short MSGINFO.BBS only leaves the displays at zero.
  if (RecordRead(info, bytes, 1) == 1) DecodeMsgInfo(bytes, OldMsgInfo);
  RunCounters.OldActiveCount = static_cast<uint16_t>(OldMsgInfo.ActiveCount);
  RecordClose(info);  // only read from
}

// Leftover .NEW files of an earlier run are only half-written copies (an unfinished rotation was
// settled at start-up); each goes in every spelling, so that the new files take the spelling of
// their .BBS file and no stale MSGTXT.NEW, LASTREAD.NEW or export list stands beside a base that
// this run does not give one.
void CreateNewFiles() {
  for (int kind = 0; kind < FileSetKinds; ++kind) {
    std::string leftover = FileSetName(static_cast<FileSetKind>(kind), "NEW");
    if (!DeleteEverySpelling(BaseDirectory(), leftover)) DeleteFailed(leftover);
  }
  for (int i = 0; i < NewFileCount(); ++i) {
    const NewFile& fresh = CreatedFiles[i];
    if (!RecordCreate(*fresh.File, BaseFilePath(fresh.Kind, "NEW"), fresh.RecordSize))
      CreateFailed(FileSetName(fresh.Kind, "NEW"));
  }
  CreateNewExportLists();
}

void PrepareSortState() {
  NewMsgInfo = MsgInfoRecord();
  NewMsgInfo.LowestNumber = 1;
  NewMessageNumber = 0;
  RunCounters.SelectedCount = 0;
  for (int32_t* dropped : {&RunCounters.DroppedUnnumbered, &RunCounters.DroppedUnreadable, &RunCounters.DroppedDeleted,
                           &RunCounters.DroppedUndated, &RunCounters.DroppedByAge})
    *dropped = 0;
  RunCounters.DroppedByCount = 0;
  BoardDrops = BoardDropsRecord();
  SetBoardCutOffs();
  RunCounters.SpacePercentSaved = 0;
  RunCounters.SortSeconds = 0;
}

void FlushNewFiles() {
  for (int i = 0; i < NewFileCount(); ++i) FlushRecords(*CreatedFiles[i].File, FileSetName(CreatedFiles[i].Kind, "NEW"));
  FlushNewExportLists();
}

void CloseFiles() {
  for (int i = 0; i < NewFileCount(); ++i) {
    if (!RecordClose(*CreatedFiles[i].File)) WriteFailed(FileSetName(CreatedFiles[i].Kind, "NEW"));
  }
  CloseNewExportLists();
  // Only read from: a failed close loses nothing.
  RecordClose(MessageFiles.OldIdx);
  RecordClose(MessageFiles.OldHdr);
  RecordClose(MessageFiles.OldTxt);
}

}  // namespace

void SortMessageBase() {
  ReleaseOnUnwind release{[] {
    DropReplyLinks();  // its reads beside the pass first
    ForgetKeptHeaders();  // waits for the helper threads that may still work on them
    DropGatheredText();
    ReleaseMessageFiles();
    ReleaseMessageBase();
  }};
  DosKeptListings kept;  // up to the new files, the base directory is read once between changes
  if (FileExists(InBase(ReplacementFileName))) LoadReplacementList();
  LoadBoardFolderMap();
  LearnFileSetNames(BaseDirectory());
  // Held from before the first change until the rotation is over.
  LockMessageBase();
  ReadLastReadTable();
  OpenOldFiles();
  LoadExportLists();
  // The old base is whole (the start settled any rotation) and ours (the lock): every .NEW file
  // from here on is a copy that a failure may delete.
  NewFiles = NewFilesRecord();
  NewFiles.Disposable = true;
  CreateNewFiles();
  kept.End();
  DrawSortStatusLine();
  PrepareSortState();
  ClearDesktopCentre();
  SetDefaultDateWindow(FrontDoorSetup.OwnAddress.Zone);
  if (RunOptions.BriefDisplay) {
    RunBriefSort();
  } else {
    RunVerboseSort();
  }
  ReleaseExportMaps();
  ClearDesktop();
  // On the disk long before the rotation removes the first old file.
  FlushNewFiles();
  if (RunState.HasLastRead) ScanNewMail();
  CloseFiles();
  ClearSortStatusLine();
}
