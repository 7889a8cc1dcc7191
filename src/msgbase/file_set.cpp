// The message base file set: the probe at start-up and the frame of the sort phase, which opens the
// old files, creates the new ones, runs one of the sort variants and the new-mail scan, and puts
// the new files on the disk before it closes them.
#include "msgbase/file_set.h"

#include <string>

#include "dates/date_window.h"
#include "msgbase/export_lists.h"
#include "msgbase/file_set_names.h"
#include "msgbase/header_norm.h"
#include "msgbase/message_files.h"
#include "msgbase/progress.h"
#include "msgbase/reader_lock.h"
#include "msgbase/records.h"
#include "msgbase/sort_passes.h"
#include "msgbase/sort_state.h"
#include "msgbase/text_copy.h"
#include "platform/dos_fs.h"
#include "run/fatal.h"
#include "run/frontdoor.h"
#include "run/run_state.h"
#include "support/file_utils.h"
#include "support/text_utils.h"
#include "support/unwind_guard.h"
#include "ui/screen.h"

namespace {

const char OpenOldMessage[] = "Unable to open the QuickBBS message files";
const char ReplacementFileName[] = "ZELVORA.TXT";

struct BaseFile {
  const char* Name;
  int RecordSize;
};

// The five files of the set, in the order in which they are probed.
const BaseFile ProbedFiles[5] = {
    {"MSGINFO.BBS", MsgInfoRecordSize}, {"MSGIDX.BBS", MsgIdxRecordSize},
    {"MSGTOIDX.BBS", MsgToIdxRecordSize}, {"MSGHDR.BBS", MsgHdrRecordSize},
    {"MSGTXT.BBS", MsgTxtBlockSize},
};

struct NewFile {
  FileSetKind Kind;
  RecordFile* File;
  int RecordSize;
};

// The new files in the order of their creation; MSGTXT.NEW only when packing.
const NewFile NewFiles[MessageFileKinds] = {
    {MsgInfoFile, &MessageFiles.NewInfo, MsgInfoRecordSize},
    {MsgIdxFile, &MessageFiles.NewIdx, MsgIdxRecordSize},
    {MsgToIdxFile, &MessageFiles.NewToIdx, MsgToIdxRecordSize},
    {MsgHdrFile, &MessageFiles.NewHdr, MsgHdrRecordSize},
    {MsgTxtFile, &MessageFiles.NewTxt, MsgTxtBlockSize},
};

int NewFileCount() { return RunOptions.PackText ? MessageFileKinds : MessageFileKinds - 1; }

std::string BaseDirectory() { return FrontDoorSetup.QuickBbsPath.Str(); }

std::string InBase(const std::string& name) { return BaseDirectory() + "\\" + name; }

// The first user's pointers; all zero when there is no table to read.
void ReadLastReadTable() {
  LastReadPointers = LastReadTable();
  if (!RunState.HasLastRead) return;
  RecordFile file;
  if (!RecordOpen(file, InBase(FileSetNames[LastReadTableFile].Bbs), LastReadTableSize)) return;
  uint8_t bytes[LastReadTableSize];
  if (RecordRead(file, bytes, 1) == 1) DecodeLastRead(bytes, LastReadPointers);
  RecordClose(file);  // only read from
}

bool OpenOld(RecordFile& file, FileSetKind kind, int recordSize) {
  return RecordOpen(file, InBase(FileSetNames[kind].Bbs), recordSize);
}

// The old MSGINFO record, for the progress displays; its file is closed again at once.
void OpenOldFiles() {
  RecordFile info;
  bool opened = OpenOld(info, MsgInfoFile, MsgInfoRecordSize);
  opened = OpenOld(MessageFiles.OldIdx, MsgIdxFile, MsgIdxRecordSize) && opened;
  opened = OpenOld(MessageFiles.OldHdr, MsgHdrFile, MsgHdrRecordSize) && opened;
  if (RunOptions.PackText) opened = OpenOld(MessageFiles.OldTxt, MsgTxtFile, MsgTxtBlockSize) && opened;
  if (!opened) FatalError(OpenOldMessage);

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
    const NewFile& fresh = NewFiles[i];
    if (!RecordCreate(*fresh.File, InBase(FileSetNames[fresh.Kind].New), fresh.RecordSize))
      CreateFailed(FileSetName(fresh.Kind, "NEW"));
  }
  CreateNewExportLists();
}

void PrepareSortState() {
  NewMsgInfo = MsgInfoRecord();
  NewMsgInfo.LowestNumber = 1;
  NewMessageNumber = 0;
  RunCounters.SelectedCount = 0;
  RunCounters.SpacePercentSaved = 0;
  RunCounters.SortSeconds = 0;
}

void FlushNewFiles() {
  for (int i = 0; i < NewFileCount(); ++i) FlushRecords(*NewFiles[i].File, FileSetName(NewFiles[i].Kind, "NEW"));
  FlushNewExportLists();
}

void CloseFiles() {
  for (int i = 0; i < NewFileCount(); ++i) {
    if (RecordClose(*NewFiles[i].File)) continue;
    DiscardNewLastRead();
    WriteFailed(FileSetName(NewFiles[i].Kind, "NEW"));
  }
  CloseNewExportLists();
  // Only read from: a failed close loses nothing.
  RecordClose(MessageFiles.OldIdx);
  RecordClose(MessageFiles.OldHdr);
  if (RunOptions.PackText) RecordClose(MessageFiles.OldTxt);
}

}  // namespace

bool NewLastReadReady = false;

void DiscardNewLastRead() {
  if (!NewLastReadReady) return;
  NewLastReadReady = false;
  if (!DosDeleteFile(InBase(FileSetNames[LastReadTableFile].New))) {
    // Left for the next run, whose sort phase removes it.
  }
}

bool ProbeMessageBase(std::string_view directory) {
  ShortString<67> dir(directory);
  std::string base = dir.Str();
  if (base.empty() || base.back() != '\\') base += '\\';
  base = AddCurrentDrive(UpperText(base).View()).Str();

  bool allOpened = true;
  int64_t indexRecords = 0;
  RecordFile files[5];
  // Every file is tried, also after a failure, as DOS would report each one.
  for (int i = 0; i < 5; ++i) {
    if (!RecordOpen(files[i], base + ProbedFiles[i].Name, ProbedFiles[i].RecordSize)) allOpened = false;
  }
  if (allOpened) indexRecords = RecordCount(files[1]);
  for (RecordFile& file : files) {
    if (RecordIsOpen(file)) RecordClose(file);
  }
  if (allOpened) RunCounters.MessageCount = ClampToInt32(indexRecords);
  return allOpened;
}

int32_t MessageBaseTotal(std::string_view directory) {
  ShortString<67> dir(directory);
  return TotalFileSize(dir.Str() + "\\" + "MSG*.BBS");
}

void SortMessageBase() {
  ReleaseOnUnwind release{[] {
    DropGatheredText();
    ReleaseMessageFiles();
    ReleaseMessageBase();
  }};
  if (FileExists(InBase(ReplacementFileName))) LoadReplacementList();
  LoadBoardFolderMap();
  LearnFileSetNames(BaseDirectory());
  // Held from before the first change until the rotation is over.
  LockMessageBase();
  ReadLastReadTable();
  OpenOldFiles();
  LoadExportLists();
  NewFilesDisposable = true;
  NewLastReadReady = false;
  CreateNewFiles();
  DrawSortStatusLine();
  PrepareSortState();
  FillArea(16, 9, 65, 13, GlyphDesktop, AttrWindow);
  SetDefaultDateWindow();
  if (RunOptions.BriefDisplay) {
    RunBriefSort();
  } else {
    RunVerboseSort();
  }
  ReleaseExportMaps();
  FillArea(1, 2, 80, 24, GlyphDesktop, AttrWindow);
  // On the disk long before the rotation removes the first old file.
  FlushNewFiles();
  if (RunState.HasLastRead) ScanNewMail();
  CloseFiles();
  ClearStatusLine();
}
