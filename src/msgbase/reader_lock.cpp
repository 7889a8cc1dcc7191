// Taking the message base: the run lock, the reader lock on MSGINFO.BBS, the look for other
// holders, and the identity of the base files; see reader_lock.h.
#include "msgbase/reader_lock.h"

#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/frontdoor_setup.h"
#include "msgbase/file_set_names.h"
#include "msgbase/new_files.h"
#include "msgbase/records.h"
#include "platform/files/dos_file_identity.h"
#include "platform/files/dos_fs.h"
#include "platform/files/dos_lock.h"
#include "platform/files/dos_run_lock.h"
#include "platform/files/host_open_files.h"
#include "support/text_utils.h"

namespace {

const char InUseMessage[] = "The QuickBBS message base is in use by another program";
const char OtherRunText[] = " is working on it";
const char ChangedMessage[] = "The QuickBBS message base was changed during the sort";
const char ChangedLine[] =
    "The QuickBBS message base was changed by another program during the sort (one that writes without "
    "the lock); nothing was changed, run zelvora again";

// Beyond the 406-byte record, where no program reads or writes.
constexpr int64_t ReaderLockOffset = 407;

// Open for as long as the byte lock is held: the lock belongs to this descriptor.
RecordFile LockedInfoFile;

// The identity of each kind's .BBS file when the base was taken; none kept while KeptIdentity is off.
bool KeptIdentity = false;
DosFileIdentity BaseIdentity[FileSetKinds];

[[noreturn]] void RefuseBaseInUse(const std::string& message) {
  ReleaseMessageBase();
  // The .NEW files beside a base in use may be another run's work in progress.
  NewFiles.Disposable = false;
  FatalError(message);
}

void TakeRunLock() {
  int pid = 0;
  std::string program;
  if (DosLockRunDirectory(FrontDoorSetup.QuickBbsPath.View(), pid, program) != RunLockResult::HeldByOther) return;
  if (pid <= 0) RefuseBaseInUse(InUseMessage);
  std::string who = (program.empty() ? std::string("zelvora") : program) + " (pid " + std::to_string(pid) + ")";
  RefuseBaseInUse(std::string(InUseMessage) + ": " + who + OtherRunText);
}

// A reader keeps the files of the base open the whole time a board is on screen and takes the
// lock only while it scans or writes: sorted under it, the base would no longer be the files it
// has open, and what it writes later (a reply, its pointers) would go to the old ones.
void RefuseOtherHolders() {
  std::vector<std::string> files;
  for (const FileSetNamesRecord& names : FileSetNames) files.push_back(InBase(names.Bbs));
  OpenFileHolder holder;
  if (!FindOtherHolder(files, holder)) return;
  std::string who = holder.Program.empty() ? "" : holder.Program + " ";
  RefuseBaseInUse(std::string(InUseMessage) + ": " + who + "(pid " + std::to_string(holder.Pid) + ") has " +
                  DisplayPath(holder.DosPath).Str() + " open");
}

void ReleaseReaderLock() {
  if (!RecordIsOpen(LockedInfoFile)) return;
  DosUnlockByte(LockedInfoFile, ReaderLockOffset);
  RecordClose(LockedInfoFile);  // only locked, never written
}

// The byte lock on the MSGINFO.BBS that stands there now.
void TakeReaderLock() {
  ReleaseReaderLock();
  std::string path = InBase(FileSetNames[MsgInfoFile].Bbs);
  if (!RecordOpen(LockedInfoFile, path, MsgInfoRecordSize)) return;
  switch (DosLockByte(LockedInfoFile, ReaderLockOffset)) {
    case ByteLockResult::Taken:
      return;
    case ByteLockResult::HeldByOther:
      RecordClose(LockedInfoFile);  // only locked, never written
      RefuseBaseInUse(InUseMessage);
    case ByteLockResult::Unsupported:
      RecordClose(LockedInfoFile);  // nothing to hold
      return;
  }
}

}  // namespace

void LockMessageBase() {
  TakeRunLock();
  TakeReaderLock();
  RefuseOtherHolders();
  if (!KeptIdentity) KeepBaseIdentity();
}

void ReleaseMessageBase() {
  ReleaseReaderLock();
  DosUnlockRunDirectory();
  KeptIdentity = false;
}

void KeepBaseIdentity() {
  for (int kind = 0; kind < FileSetKinds; ++kind) BaseIdentity[kind] = DosIdentityOf(InBase(FileSetNames[kind].Bbs));
  KeptIdentity = true;
}

bool BaseChangedMeanwhile() {
  if (DosRecordViewLost()) return true;
  if (!KeptIdentity) return false;
  for (int kind = 0; kind < FileSetKinds; ++kind)
    if (!(DosIdentityOf(InBase(FileSetNames[kind].Bbs)) == BaseIdentity[kind])) return true;
  return false;
}

void RefuseChangedBase() {
  // The old base is whole, only changed: what this run wrote goes, the other program's work stays.
  NewFiles.Disposable = true;
  FatalErrorWithLine(ChangedMessage, ChangedLine);
}
