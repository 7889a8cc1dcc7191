// The rotation: the new files take the place of the old ones, which become backups or are deleted.
//
// The order is what keeps every message safe when the run is stopped at any point, even by a kill
// or a power cut: the new files are complete and on the disk before the rotation starts (the sort
// phase flushed them, the directory is synced here). Old backups go first, then every old message
// file is moved or deleted (and, with backups, every old export list moved), the new export lists
// and LASTREAD.NEW replace their .BBS files (with backups LASTREAD.BBS becomes LASTREAD.BAK
// first), and only then are the new message files renamed, in the same order. So at every moment
// either the old .BBS files are all there, export lists included, or some message .BBS file is
// missing and the complete new base stands under its .NEW and new .BBS names; the start of the
// next run recognises that state and finishes the rotation (interrupted_rotation.cpp). Once the first old file is gone, the .NEW files may be all that is
// left of the base: a fatal error must not delete them any more.
#include "rotation/rotation.h"

#include <algorithm>
#include <string>

#include "core/fatal.h"
#include "core/frontdoor_setup.h"
#include "core/run_state.h"
#include "msgbase/base_probe.h"
#include "msgbase/export_lists.h"
#include "msgbase/file_set_names.h"
#include "msgbase/message_files.h"
#include "msgbase/new_files.h"
#include "msgbase/reader_lock.h"
#include "msgbase/records.h"
#include "platform/files/break_check.h"
#include "platform/files/dos_fs.h"
#include "support/file_failure.h"
#include "support/file_utils.h"
#include "support/text_utils.h"
#include "support/unwind_guard.h"

namespace {

const char RenameOldMessage[] = "Unable to rename the old QuickBBS message files";
const char DeleteOldMessage[] = "Unable to delete the old QuickBBS message files";
const char RenameNewMessage[] = "Unable to rename the new QuickBBS message files";
// Said after a failure once the old base is no longer whole.
const char NewBaseInNewFiles[] = "; the new base is in MSG*.NEW";
const char NewBaseSplit[] = "; base in MSG*.BBS and MSG*.NEW";

const char RescanFileName[] = "FDRESCAN.NOW";
const char NoRescanMessage[] = "; FrontDoor is not told to rescan its netmail folder";

const char ThinBackupMessage[] = "The old QuickBBS message files do not hang together";
const char ThinBackupLine[] = " holds fewer records than the base it belongs to; the backups MSG*.BAK were kept and "
                              "nothing was changed (see zelvora-check)";

std::string BaseDirectory() { return FrontDoorSetup.QuickBbsPath.Str(); }

int RotatedKinds() { return RunOptions.PackText ? MessageFileKinds : MsgTxtFile; }

void RemoveOldBackup(FileSetKind kind) {
  std::string backup = FileSetName(kind, "BAK");
  if (!DeleteEverySpelling(BaseDirectory(), backup)) DeleteFailed(backup);
}

// Backups of the previous run, MSGTXT.BAK also without packing and those of LASTREAD.BBS and the
// export lists also when the base has none now: a backup of another run must never stand beside
// this run's, or putting the .BAK files back would mix two bases. Every spelling of each goes. The
// old base is still whole: a failure leaves it as it was.
void RemoveOldBackups() {
  for (int kind = 0; kind < FileSetKinds; ++kind) RemoveOldBackup(static_cast<FileSetKind>(kind));
}

int64_t RecordsOf(FileSetKind kind, int recordSize) {
  RecordFile file;
  if (!RecordOpen(file, BaseFilePath(kind, "BBS"), recordSize)) return 0;
  int64_t records = RecordCount(file);
  RecordClose(file);  // only read from
  return records;
}

// With backups the old files replace the backups of the previous run, which may be all that is
// left of a base that another program emptied: never by a file that holds fewer records than the
// rest of its set (one MSGINFO record, as many in MSGIDX, MSGHDR and MSGTOIDX as the most of them).
void RefuseThinBackups() {
  if (!RunOptions.KeepBackups) return;
  bool anyBackup = false;
  for (int kind = 0; kind < MessageFileKinds; ++kind)
    anyBackup = anyBackup || AnySpelling(BaseDirectory(), FileSetName(static_cast<FileSetKind>(kind), "BAK"));
  if (!anyBackup) return;
  const struct {
    FileSetKind Kind;
    int RecordSize;
  } counted[] = {{MsgIdxFile, MsgIdxRecordSize}, {MsgHdrFile, MsgHdrRecordSize}, {MsgToIdxFile, MsgToIdxRecordSize}};
  int64_t most = 0;
  for (const auto& file : counted) most = std::max(most, RecordsOf(file.Kind, file.RecordSize));
  std::string thin;
  if (RecordsOf(MsgInfoFile, MsgInfoRecordSize) < 1) thin = BaseFilePath(MsgInfoFile, "BBS");
  for (const auto& file : counted)
    if (thin.empty() && RecordsOf(file.Kind, file.RecordSize) < most) thin = BaseFilePath(file.Kind, "BBS");
  if (!thin.empty()) FatalErrorWithLine(ThinBackupMessage, DisplayPath(thin).Str() + ThinBackupLine);
}

// The new files, the directory entries of the new files included, are on the disk before any old
// file is touched.
void SyncBaseDirectory() {
  if (!DosSyncDirectory(BaseDirectory())) WriteFailedAt(BaseDirectory());
}

void RetireOldFiles() {
  const char* failure = RunOptions.KeepBackups ? RenameOldMessage : DeleteOldMessage;
  for (int kind = 0; kind < RotatedKinds(); ++kind) {
    FileSetKind fileKind = static_cast<FileSetKind>(kind);
    bool done = RunOptions.KeepBackups ? DosRenameFile(BaseFilePath(fileKind, "BBS"), BaseFilePath(fileKind, "BAK"))
                                       : DosDeleteFile(BaseFilePath(fileKind, "BBS"));
    if (done) {
      NewFiles.Disposable = false;
      continue;
    }
    FatalLastFileError(NewFiles.Disposable ? std::string(failure) : failure + std::string(NewBaseInNewFiles));
  }
}

// With backups, an old export list that has a new one becomes its backup once the old message
// files are gone; without, the new list replaces it in one step below.
void RetireOldExportLists() {
  if (!RunOptions.KeepBackups) return;
  for (int slot = 0; slot < ExportListKinds; ++slot) {
    FileSetKind kind = static_cast<FileSetKind>(FirstExportListKind + slot);
    if (!NewFiles.Ready[kind]) continue;
    if (!DosRenameFile(BaseFilePath(kind, "BBS"), BaseFilePath(kind, "BAK")))
      FatalLastFileError(RenameOldMessage + std::string(NewBaseInNewFiles));
  }
}

// The new export lists take their names while no new message file has its name yet, as
// LASTREAD.NEW does: a list still under its .NEW name always stands beside a missing message file.
void ReplaceExportLists() {
  for (int slot = 0; slot < ExportListKinds; ++slot) {
    FileSetKind kind = static_cast<FileSetKind>(FirstExportListKind + slot);
    if (!NewFiles.Ready[kind]) continue;
    if (!DosRenameFile(BaseFilePath(kind, "NEW"), BaseFilePath(kind, "BBS")))
      FatalLastFileError(RenameNewMessage + std::string(NewBaseInNewFiles));
    NewFiles.Ready[kind] = false;
  }
}

// LASTREAD.NEW replaces LASTREAD.BBS, while the old message files are already gone and none of the
// new ones has its name yet: an interrupted rotation shows clearly then, and the start of the next
// run puts whatever of the two is still a .NEW file in place. With backups the old table becomes
// LASTREAD.BAK first, so that the backups are a whole base with its own pointers; without, the new
// table replaces it in one step.
void ReplaceLastRead() {
  if (!NewFiles.Ready[LastReadTableFile]) return;
  if (RunOptions.KeepBackups &&
      !DosRenameFile(BaseFilePath(LastReadTableFile, "BBS"), BaseFilePath(LastReadTableFile, "BAK")))
    FatalError(RenameOldMessage + std::string(NewBaseInNewFiles));
  if (!DosRenameFile(BaseFilePath(LastReadTableFile, "NEW"), BaseFilePath(LastReadTableFile, "BBS")))
    FatalLastFileError(RenameNewMessage + std::string(NewBaseInNewFiles));
  NewFiles.Ready[LastReadTableFile] = false;
}

void RenameNewFiles() {
  for (int kind = 0; kind < RotatedKinds(); ++kind) {
    FileSetKind fileKind = static_cast<FileSetKind>(kind);
    if (!DosRenameFile(BaseFilePath(fileKind, "NEW"), BaseFilePath(fileKind, "BBS")))
      FatalLastFileError(RenameNewMessage + std::string(kind == 0 ? NewBaseInNewFiles : NewBaseSplit));
  }
  if (!DosSyncDirectory(BaseDirectory())) {
    // The renames are done; a directory that cannot be synced leaves them to the file system's
    // own schedule, and there is nothing left to undo.
  }
}

// Each new file takes the owner, group and permission bits of the file it replaces while the old
// base is still whole, so that a run as root, or as another member of the base's group, leaves the
// base to its owner as it found it (and a rotation that is finished later keeps them too).
void KeepOwnersAndModes() {
  for (int kind = 0; kind < FileSetKinds; ++kind) {
    FileSetKind fileKind = static_cast<FileSetKind>(kind);
    if (kind < RotatedKinds() || NewFiles.Ready[kind])
      DosTakeOwnerAndMode(BaseFilePath(fileKind, "NEW"), BaseFilePath(fileKind, "BBS"));
  }
}

void MeasureSpaceSaved() {
  RunCounters.MessageBaseSizeAfter = MessageBaseTotal(FrontDoorSetup.QuickBbsPath.View());
  int32_t after = RunCounters.MessageBaseSizeAfter;
  int32_t before = RunCounters.MessageBaseSize;
  if (after <= 0 || after >= before) return;
  RunCounters.SpacePercentSaved =
      100.0L - static_cast<long double>(after) * 100.0L / static_cast<long double>(before);
  if (RunCounters.SpacePercentSaved > 0) ++RunCounters.SummaryLastRow;
}

// Tells FrontDoor to rescan its netmail folder for the warnings; not being able to is no failure,
// only a warning for the shell.
void RequestNetmailRescan() {
  ++RunCounters.SummaryLastRow;
  RecordFile rescan;
  std::string path = FrontDoorSetup.SystemPath.Str() + "\\" + RescanFileName;
  if (!RecordCreate(rescan, path, 1)) {
    WarnTheShell("Unable to create " + DisplayPath(path).Str() + FailureReason(path) + NoRescanMessage);
    return;
  }
  // The file says all by being there; a failed close of it loses nothing.
  RecordClose(rescan);
}

}  // namespace

void RotateFileSet() {
  // Every spelling of every backup, and each new name, is looked up in the base directory: read
  // once between two of the rotation's own changes.
  DosKeptListings kept;
  // The reader lock is the sort phase's until the files are in place.
  ReleaseOnUnwind release{[] { ReleaseMessageBase(); }};
  SelectDrive(FrontDoorSetup.QuickBbsDrive);
  if (!DosChangeDirectory(FrontDoorSetup.QuickBbsPath.View())) {
    // Every name below is a full path: the rotation does not depend on the current directory.
  }
  // A Ctrl-Break waits until the files are in place.
  bool breakCheck = BreakCheckOn();
  SetBreakCheck(false);
  // The base is still as the run found it when it took it, or nothing is touched.
  if (BaseChangedMeanwhile()) RefuseChangedBase();
  RefuseThinBackups();
  KeepOwnersAndModes();
  RemoveOldBackups();
  SyncBaseDirectory();
  // Once more as late as can be: a program that writes without the lock may have come meanwhile.
  if (BaseChangedMeanwhile()) RefuseChangedBase();
  RetireOldFiles();
  RetireOldExportLists();
  ReplaceExportLists();
  ReplaceLastRead();
  RenameNewFiles();
  ReleaseMessageBase();
  SelectDrive(RunState.StartDrive);
  if (!DosChangeDirectory(RunState.StartDirectory.View())) {
    // Passed over, as at the end of every run: the rest of the run uses full paths.
  }
  SetBreakCheck(breakCheck);
  MeasureSpaceSaved();
  if (RunCounters.WarningsSent > 0) RequestNetmailRescan();
}
