// The reader lock on MSGINFO.BBS; see reader_lock.h.
#include "msgbase/reader_lock.h"

#include <string>

#include "core/fatal.h"
#include "core/frontdoor_setup.h"
#include "msgbase/file_set_names.h"
#include "msgbase/new_files.h"
#include "msgbase/records.h"
#include "platform/dos_fs.h"
#include "platform/dos_lock.h"

namespace {

const char InUseMessage[] = "The QuickBBS message base is in use by another program";

// Beyond the 406-byte record, where no program reads or writes.
constexpr int64_t ReaderLockOffset = 407;

// Open for as long as the lock is held: the lock belongs to this descriptor.
RecordFile LockedInfoFile;

}  // namespace

bool TryLockMessageBase() {
  ReleaseMessageBase();
  std::string path = FrontDoorSetup.QuickBbsPath.Str() + "\\" + FileSetNames[MsgInfoFile].Bbs;
  if (!RecordOpen(LockedInfoFile, path, MsgInfoRecordSize)) return true;
  switch (DosLockByte(LockedInfoFile, ReaderLockOffset)) {
    case ByteLockResult::Taken:
      return true;
    case ByteLockResult::HeldByOther:
      RecordClose(LockedInfoFile);  // only locked, never written
      return false;
    case ByteLockResult::Unsupported:
      RecordClose(LockedInfoFile);  // nothing to hold
      return true;
  }
  return true;
}

void LockMessageBase() {
  if (TryLockMessageBase()) return;
  // The .NEW files beside a base in use may be another run's work in progress.
  NewFiles.Disposable = false;
  FatalError(InUseMessage);
}

void ReleaseMessageBase() {
  if (!RecordIsOpen(LockedInfoFile)) return;
  DosUnlockByte(LockedInfoFile, ReaderLockOffset);
  RecordClose(LockedInfoFile);  // only locked, never written
}

bool MessageBaseLocked() { return RecordIsOpen(LockedInfoFile); }
