// The faults' record of file operations (fault_fs.h): each operation does what the fault armed
// asks and hands the real work to the record it wraps.
#include "faultfs/fault_fs.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

#include "faultfs/power_cut_recorder.h"
#include "platform/files/dos_file_system.h"

namespace {

// Guards everything below. Held through every mutating operation and every sync, so that each is
// one step to the count-downs, the budget and the recorder, and a crash or cut taken under it
// leaves no other thread's change to land afterwards.
std::mutex Lock;
// Set by UseFaultFileSystem before the faults' record goes into use; the functions below call
// through it without a null check.
const DosFileSystem* Wrapped = nullptr;  // the record installed over
int64_t WriteBudget = -1;                // bytes that may still be written; negative: no fault
// The caller's vector, not owned: it must outlive the trace, which ends when nullptr is set.
std::vector<int64_t>* WriteTrace = nullptr;
// Grows in Spend even when no trace is set; TraceWritesForTest puts it back to 0.
int64_t TracedBytes = 0;
int64_t OperationsLeft = 0;        // before the crash; 0: none armed
int64_t OperationsBeforeHold = 0;  // before the hold; 0: none armed
bool SyncBehindFails = false;
std::set<int> FailedBehind;  // descriptors with a failed write-back not yet told by a sync
bool ViewsRefused = false;
int64_t GivenFree = -1;
// Keeps a second recording from registering the exit handler again.
bool CutAtExitArmed = false;

// Called with Lock held first by every mutating operation: the hold and the crash point.
void PassMutatingOperation() {
  // With 3 armed, two operations leave 2 and 1, and the third reaches 0 and stops the process.
  // raise returns after SIGCONT, and the operation goes on from here, still under Lock. The count
  // stays at 0, so the hold comes once.
  if (OperationsBeforeHold > 0 && --OperationsBeforeHold == 0) raise(SIGSTOP);
  // The test for 0 comes first, so an unarmed count is not decremented. With 2 armed, the first
  // operation leaves 1 and returns; the second reaches 0 and falls through to the crash.
  if (OperationsLeft == 0 || --OperationsLeft != 0) return;
  // Not CutPower, which would lock Lock a second time on this thread. Without a recording this
  // does nothing, and the crash leaves the disk as it stands.
  CutPowerNow();
  // _exit runs no atexit handlers, so CutPowerAtExit cannot wait here for the Lock this thread
  // holds, and no stdio buffer is flushed.
  _exit(CrashExitCode);
}

// The host path of an open descriptor, for the recorder's first sight of a file.
std::string PathOf(int fd) {
  char path[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = readlink(link.c_str(), path, sizeof path - 1);
  // readlink writes no terminating NUL, so the length it returned bounds the string. On failure
  // the link itself serves as the path.
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : link;
}

// What a write of wanted bytes may take of the budget; the trace notes where it starts.
size_t Allowed(size_t wanted) {
  // Noted before the budget is looked at, so a refused write is traced as well. Writes of 10, 20
  // and 5 bytes that succeed in full give 0, 10 and 30.
  if (WriteTrace != nullptr) WriteTrace->push_back(TracedBytes);
  if (WriteBudget < 0) return wanted;
  // The budget is not negative here, so the unsigned cast keeps its value. With 100 left, a write
  // of 30 gets 30 and leaves 70; a write of 200 gets 100 and leaves 0.
  const size_t allowed = static_cast<uint64_t>(WriteBudget) >= wanted ? wanted : static_cast<size_t>(WriteBudget);
  WriteBudget -= static_cast<int64_t>(allowed);
  return allowed;
}

// What the write took; what it did not goes back to the budget.
void Spend(size_t allowed, size_t written) {
  TracedBytes += static_cast<int64_t>(written);
  // With a budget of 100, a write allowed 30 that takes 20 left 70 in Allowed; the 10 returned
  // here make it 80.
  if (WriteBudget >= 0) WriteBudget += static_cast<int64_t>(allowed - written);
}

// Forwarded without the lock and without being counted, as the reads are: none of the faults
// applies to it.
int FaultOpen(const char* path, int flags) { return Wrapped->Open(path, flags); }

int FaultCreate(const char* path, int access, bool* created) {
  std::lock_guard<std::mutex> hold(Lock);
  PassMutatingOperation();
  // Must come before the create, which may empty an existing file whose content the recorder still
  // has to read.
  PowerCutBeforeCreate(path);
  const int fd = Wrapped->Create(path, access, created);
  if (fd >= 0) PowerCutAfterCreate(fd, path);
  return fd;
}

int FaultOpenToAppend(const char* path, int flags) {
  std::lock_guard<std::mutex> hold(Lock);
  PassMutatingOperation();
  const int fd = Wrapped->OpenToAppend(path, flags);
  // The recorder needs a descriptor, so it is told after the open but before any text is appended.
  // FaultWriteText makes no recorder call of its own.
  if (fd >= 0) PowerCutBeforeWrite(fd, path);
  return fd;
}

int FaultClose(int fd) {
  {
    std::lock_guard<std::mutex> hold(Lock);
    // Forgotten before the close: afterwards the system may give the same number to another file,
    // whose sync would then report this failure.
    FailedBehind.erase(fd);
  }
  return Wrapped->Close(fd);
}

ssize_t FaultRead(int fd, void* bytes, size_t count) { return Wrapped->Read(fd, bytes, count); }
ssize_t FaultReadAt(int fd, void* bytes, size_t count, off_t at) { return Wrapped->ReadAt(fd, bytes, count, at); }

ssize_t FaultWrite(int fd, const void* bytes, size_t count) {
  std::lock_guard<std::mutex> hold(Lock);
  PassMutatingOperation();
  // The content is captured before the write below changes it. The test spares the path lookup
  // while nothing is recorded.
  if (PowerCutRecording()) PowerCutBeforeWrite(fd, PathOf(fd));
  const size_t allowed = Allowed(count);
  // Nothing allowed is a full disk: a write that takes nothing.
  const ssize_t written = allowed > 0 ? Wrapped->Write(fd, bytes, allowed) : 0;
  Spend(allowed, written > 0 ? static_cast<size_t>(written) : 0);
  return written;
}

size_t FaultWriteText(FILE* stream, const void* bytes, size_t count) {
  std::lock_guard<std::mutex> hold(Lock);
  PassMutatingOperation();
  const size_t allowed = Allowed(count);
  const size_t written = allowed > 0 ? Wrapped->WriteText(stream, bytes, allowed) : 0;
  Spend(allowed, written);
  // Set after the wrapped call so that its own errno does not replace it. A partly allowed write
  // reports ENOSPC too, along with its short count.
  if (allowed < count) errno = ENOSPC;
  return written;
}

int FaultSync(int fd) {
  std::lock_guard<std::mutex> hold(Lock);
  int error = Wrapped->Sync(fd);
  // The erase runs first, so the mark goes even when the real sync failed, and that error is the
  // one returned. One failed write-back is told once.
  if (FailedBehind.erase(fd) > 0 && error == 0) error = EIO;
  // After an injected EIO the recorder is not told, so a cut still goes back to the sync before.
  if (error == 0) PowerCutAfterSync(fd);
  return error;
}

void FaultWriteBehind(int fd) {
  {
    std::lock_guard<std::mutex> hold(Lock);
    // FaultWriteBehind returns nothing, so the failure shows at the next FaultSync of this
    // descriptor. The real write-back is started all the same.
    if (SyncBehindFails) FailedBehind.insert(fd);
  }
  Wrapped->WriteBehind(fd);
}

// Counts towards the crash and the hold, but gives no bytes back to the write budget.
int FaultTruncate(int fd, off_t bytes) {
  std::lock_guard<std::mutex> hold(Lock);
  PassMutatingOperation();
  if (PowerCutRecording()) PowerCutBeforeWrite(fd, PathOf(fd));
  return Wrapped->Truncate(fd, bytes);
}

int FaultStatusOf(int fd, struct stat* status) { return Wrapped->StatusOf(fd, status); }
int FaultStatusAt(const char* path, struct stat* status, bool follow) {
  return Wrapped->StatusAt(path, status, follow);
}

int FaultRename(const char* from, const char* to) {
  std::lock_guard<std::mutex> hold(Lock);
  PassMutatingOperation();
  // Both names are looked at while they still exist, since the rename may replace the file at the
  // target.
  PowerCutBeforeRename(from, to);
  const int result = Wrapped->Rename(from, to);
  // After a failed rename the recorder must keep the old path.
  if (result == 0) PowerCutAfterRename(to);
  return result;
}

int FaultRenameNoReplace(const char* from, const char* to) {
  std::lock_guard<std::mutex> hold(Lock);
  PassMutatingOperation();
  PowerCutBeforeRename(from, to);
  const int result = Wrapped->RenameNoReplace(from, to);
  if (result == 0) PowerCutAfterRename(to);
  return result;
}

int FaultDelete(const char* path) {
  std::lock_guard<std::mutex> hold(Lock);
  PassMutatingOperation();
  // The content has to be read while the name exists; a cut may have to write the file anew.
  PowerCutBeforeRemove(path);
  return Wrapped->Delete(path);
}

bool FaultList(const char* directory, std::vector<std::string>* names) { return Wrapped->List(directory, names); }
int FaultLock(int fd, int command, struct flock* range) { return Wrapped->Lock(fd, command, range); }

int FaultSyncDirectory(const char* directory) {
  std::lock_guard<std::mutex> hold(Lock);
  const int error = Wrapped->SyncDirectory(directory);
  // A failed sync leaves the name changes open, to be taken back by a cut. Syncs do not count
  // towards the crash or the hold.
  if (error == 0) PowerCutAfterDirectorySync(directory);
  return error;
}

const void* FaultView(int fd, size_t bytes) {
  {
    std::lock_guard<std::mutex> hold(Lock);
    if (ViewsRefused) return nullptr;
  }
  return Wrapped->View(fd, bytes);
}

int64_t FaultFreeBytes(const char* path, const char* fallback) {
  {
    std::lock_guard<std::mutex> hold(Lock);
    // A given 0 is a real answer, a full disk; a negative value asks the wrapped record.
    if (GivenFree >= 0) return GivenFree;
  }
  return Wrapped->FreeBytes(path, fallback);
}

off_t FaultSeek(int fd, off_t offset, int whence) { return Wrapped->Seek(fd, offset, whence); }
int FaultPassCache(int fd, bool on) { return Wrapped->PassCache(fd, on); }
int FaultUnview(const void* view, size_t bytes) { return Wrapped->Unview(view, bytes); }
int FaultAccessCheck(const char* path, int mode) { return Wrapped->AccessCheck(path, mode); }
bool FaultOverlooksWriteRefusal(const char* path, int error) { return Wrapped->OverlooksWriteRefusal(path, error); }
bool FaultSetOwnerAndMode(const char* path, const struct stat* model) { return Wrapped->SetOwnerAndMode(path, model); }
int FaultLockDirectory(int fd) { return Wrapped->LockDirectory(fd); }
int FaultReadTextByte(FILE* stream) { return Wrapped->ReadTextByte(stream); }
int FaultSeekText(FILE* stream, long offset, int whence) { return Wrapped->SeekText(stream, offset, whence); }
int FaultCloseText(FILE* stream) { return Wrapped->CloseText(stream); }
FileLayer FaultHeld(const char* path, int64_t* size) { return Wrapped->Held(path, size); }
LayerListing FaultHeldIn(const char* directory) { return Wrapped->HeldIn(directory); }

// Designated initializers must follow the declaration order of DosFileSystem. An operation added
// there needs a function and an entry here, or it will not be forwarded.
const DosFileSystem Faults = {
    .Open = FaultOpen,
    .Create = FaultCreate,
    .OpenToAppend = FaultOpenToAppend,
    .Close = FaultClose,
    .Read = FaultRead,
    .ReadAt = FaultReadAt,
    .Write = FaultWrite,
    .WriteText = FaultWriteText,
    .Sync = FaultSync,
    .WriteBehind = FaultWriteBehind,
    .Truncate = FaultTruncate,
    .StatusOf = FaultStatusOf,
    .StatusAt = FaultStatusAt,
    .Rename = FaultRename,
    .RenameNoReplace = FaultRenameNoReplace,
    .Delete = FaultDelete,
    .List = FaultList,
    .Lock = FaultLock,
    .SyncDirectory = FaultSyncDirectory,
    .View = FaultView,
    .FreeBytes = FaultFreeBytes,
    .Seek = FaultSeek,
    .PassCache = FaultPassCache,
    .Unview = FaultUnview,
    .AccessCheck = FaultAccessCheck,
    .OverlooksWriteRefusal = FaultOverlooksWriteRefusal,
    .SetOwnerAndMode = FaultSetOwnerAndMode,
    .LockDirectory = FaultLockDirectory,
    .ReadTextByte = FaultReadTextByte,
    .SeekText = FaultSeekText,
    .CloseText = FaultCloseText,
    .Held = FaultHeld,
    .HeldIn = FaultHeldIn,
};

// Registered with atexit. It finds nothing to do when a cut has already ended the recording.
void CutPowerAtExit() { CutPower(); }

}  // namespace

void UseFaultFileSystem() {
  // Wrapping the faults' own record would make every operation call itself without end.
  if (&Fs() == &Faults) return;
  Wrapped = &Fs();
  UseFileSystem(&Faults);
}

void SetWriteFaultAfterBytes(int64_t bytes) {
  UseFaultFileSystem();
  std::lock_guard<std::mutex> hold(Lock);
  // With 0 the very next write takes nothing.
  WriteBudget = bytes < 0 ? -1 : bytes;
}

void TraceWritesForTest(std::vector<int64_t>* starts) {
  UseFaultFileSystem();
  std::lock_guard<std::mutex> hold(Lock);
  WriteTrace = starts;
  TracedBytes = 0;
}

void SetCrashAfterOperations(int64_t n) {
  UseFaultFileSystem();
  std::lock_guard<std::mutex> hold(Lock);
  // Replaces whatever was left of an earlier count, so n counts from this call.
  OperationsLeft = n > 0 ? n : 0;
}

void SetHoldAtOperation(int64_t n) {
  UseFaultFileSystem();
  std::lock_guard<std::mutex> hold(Lock);
  OperationsBeforeHold = n > 0 ? n : 0;
}

void SetBackgroundSyncFaultForTest(bool failing) {
  UseFaultFileSystem();
  std::lock_guard<std::mutex> hold(Lock);
  SyncBehindFails = failing;
}

void RefuseRecordViewsForTest(bool refused) {
  UseFaultFileSystem();
  std::lock_guard<std::mutex> hold(Lock);
  ViewsRefused = refused;
}

void SetDiskFreeForTest(int64_t bytes) {
  UseFaultFileSystem();
  std::lock_guard<std::mutex> hold(Lock);
  GivenFree = bytes < 0 ? -1 : bytes;
}

void RecordForPowerCut() {
  UseFaultFileSystem();
  std::lock_guard<std::mutex> hold(Lock);
  StartPowerCutRecording();
  // The handler stays registered for the life of the process. If atexit fails, the flag stays
  // false and the next recording tries again.
  if (!CutAtExitArmed && std::atexit(CutPowerAtExit) == 0) CutAtExitArmed = true;
}

void CutPower() {
  // Waits for an operation in progress, so the cut falls between two operations.
  std::lock_guard<std::mutex> hold(Lock);
  CutPowerNow();
}
