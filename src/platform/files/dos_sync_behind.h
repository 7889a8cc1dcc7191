// Write-back behind the writer: RecordStartWriteBack hands a file being written to one helper
// thread, which starts the write-back of what has been written so far (sync_file_range, no wait
// and no flush of the device's cache) while the program goes on, so that the RecordFlush at the
// end of a long write waits only for the last part. Nothing here makes a file durable.
//
// Invariants kept here: the thread touches nothing but the descriptors it is handed, and only
// between SyncBehind and the SettleSyncBehind of the same descriptor, which RecordFlush and
// RecordClose call first, so a descriptor is never touched after it has been closed (and perhaps
// reused). A start that fails is kept until the settle reports it. An error of the write-back
// itself is not consumed here: it stays with the file for the fsync of RecordFlush, which tells it.
#pragma once

// Queues a background start of fd's write-back; one already queued for fd covers this one too.
void SyncBehind(int fd);
// Waits until no background start of fd's write-back is queued or running. False when one has
// failed since the last settle of fd.
bool SettleSyncBehind(int fd);
