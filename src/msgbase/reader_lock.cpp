// The reader lock on MSGINFO.BBS; see reader_lock.h.
#include "msgbase/reader_lock.h"

#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/frontdoor_setup.h"
#include "msgbase/file_set_names.h"
#include "msgbase/new_files.h"
#include "msgbase/records.h"
#include "platform/dos_fs.h"
#include "platform/dos_lock.h"
#include "platform/host_open_files.h"
#include "support/text_utils.h"

namespace {

const char InUseMessage[] = "The QuickBBS message base is in use by another program";

// Beyond the 406-byte record, where no program reads or writes.
constexpr int64_t ReaderLockOffset = 407;

// Open for as long as the lock is held: the lock belongs to this descriptor.
RecordFile LockedInfoFile;

[[noreturn]] void RefuseBaseInUse(const std::string& message) {
  ReleaseMessageBase();
  // The .NEW files beside a base in use may be another run's work in progress.
  NewFiles.Disposable = false;
  FatalError(message);
}

// A reader keeps the files of the base open the whole time a board is on screen and takes the
// lock only while it scans or writes: sorted under it, the base would no longer be the files it
// has open, and what it writes later (a reply, its pointers) would go to the old ones. True, with
// the holder, when another process has one of the base's .BBS files open.
bool OtherHolderOf(OpenFileHolder& holder) {
  std::vector<std::string> files;
  for (const FileSetNamesRecord& names : FileSetNames) files.push_back(InBase(names.Bbs));
  return FindOtherHolder(files, holder, &LockedInfoFile);
}

void RefuseOtherHolders() {
  OpenFileHolder holder;
  if (!OtherHolderOf(holder)) return;
  std::string who = holder.Program.empty() ? "" : holder.Program + " ";
  RefuseBaseInUse(std::string(InUseMessage) + ": " + who + "(pid " + std::to_string(holder.Pid) + ") has " +
                  DisplayPath(holder.DosPath).Str() + " open");
}

// The lock alone: false, with nothing held, when another program holds it.
bool TakeReaderLock() {
  ReleaseMessageBase();
  std::string path = InBase(FileSetNames[MsgInfoFile].Bbs);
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

}  // namespace

bool TryLockMessageBase() {
  if (!TakeReaderLock()) return false;
  OpenFileHolder holder;
  if (!OtherHolderOf(holder)) return true;
  ReleaseMessageBase();
  return false;
}

void LockMessageBase() {
  if (!TakeReaderLock()) RefuseBaseInUse(InUseMessage);
  RefuseOtherHolders();
}

void ReleaseMessageBase() {
  if (!RecordIsOpen(LockedInfoFile)) return;
  DosUnlockByte(LockedInfoFile, ReaderLockOffset);
  RecordClose(LockedInfoFile);  // only locked, never written
}

bool MessageBaseLocked() { return RecordIsOpen(LockedInfoFile); }
