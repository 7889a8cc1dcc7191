// Syncing behind the writer: RecordStartWriteBack hands a file being written to one helper thread,
// which puts what has been written so far on the disk (fdatasync) while the program goes on, so
// that the RecordFlush at the end of a long write waits only for the last part.
//
// Invariants kept here: the thread touches nothing but the descriptors it is handed, and only
// between SyncBehind and the SettleSyncBehind of the same descriptor, which RecordFlush and
// RecordClose call first, so a descriptor is never synced after it has been closed (and perhaps
// reused). A background sync that fails is kept until the settle reports it: the kernel reports a
// write-back error only once, to whichever sync asks first.
#pragma once

// Queues a background sync of fd; one already queued for fd covers this one too.
void SyncBehind(int fd);
// Waits until no background sync of fd is queued or running. False when one has failed since the
// last settle of fd.
bool SettleSyncBehind(int fd);
